#include "launch/launch_command.h"

#include "shared/globals.h"

namespace zarnith {
namespace {

// The engine runs at most this many "+" commands of its command line; a later "+" becomes
// part of the last command's words.
constexpr int kEngineCommands = 31;

// A name the engine would cut is quoted; other names go bare, as they always have.
CommandPart BotWord(const std::string& name) {
    return {EngineSplits(name) ? CommandPart::Form::Quoted : CommandPart::Form::Bare, name};
}

// The "+" commands of a composed line after its quoted program.
int CommandsIn(const std::string& command) {
    int count = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '"') quoted = !quoted;
        if (!quoted && command[i] == '+' && i > 0 && command[i - 1] == ' ') ++count;
    }
    return count;
}

}  // namespace

CommandLine LaunchLine(const LaunchValue& launch, const std::string& quake3Exe,
                       const std::string& mapName, const std::string& dataFolder) {
    CommandLine line;
    if (!launch.runGame) return line;
    // The game's own g_gametype numbers: 0 free for all, 1 tournament, 3 team deathmatch,
    // 4 capture the flag (2 would start a single-player game).
    static constexpr int kGameTypes[] = {0, 1, 3, 4};
    line.joinedByEngine = true;
    line.Quoted(quake3Exe);
    // Read before the engine opens its data, wherever they stand on the line.
    if (!launch.basePath.empty()) line.Bare("+set").Bare("fs_basepath").Quoted(launch.basePath);
    if (!launch.homePath.empty()) line.Bare("+set").Bare("fs_homepath").Quoted(launch.homePath);
    // The game reads its base data by itself; a mod's must be named before the map.
    if (IsModFolder(dataFolder))
        line.Bare("+set").Bare("fs_game").parts.push_back(FolderWord(dataFolder));
    line.Bare("+set").Bare("sv_pure").Bare("0");
    if (launch.gameType)
        line.Bare("+set").Bare("g_gametype").Bare(std::to_string(kGameTypes[*launch.gameType]));
    line.Bare(launch.devMap ? "+devmap" : "+spdevmap").Quoted(mapName);
    if (launch.includeBots) {
        // No skill chosen gives skill 0.
        const std::string skill = std::to_string(launch.botSkill ? *launch.botSkill + 1 : 0);
        // Bots past the engine's last command join it after a ";", which its command buffer
        // runs as commands of their own, rather than be lost.
        const int room = kEngineCommands - CommandsIn(WindowsCommandLine(line));
        int used = 0;
        for (const std::string& bot : launch.botsIn) {
            if (used < room) {
                line.Bare("+addbot");
                ++used;
            } else {
                line.parts.back().text += ";addbot";
            }
            line.parts.push_back(BotWord(bot));
            line.Bare(skill);
        }
    }
    return line;
}

std::string LaunchCommand(const LaunchValue& launch, const std::string& quake3Exe,
                          const std::string& mapName, const std::string& dataFolder) {
    return WindowsCommandLine(LaunchLine(launch, quake3Exe, mapName, dataFolder));
}

std::size_t EngineLineLength(const std::string& command, const std::string& quake3Exe) {
    // The quoted program and the blank after it.
    const std::size_t program = quake3Exe.size() + 3;
    return command.size() > program ? command.size() - program : 0;
}

std::size_t BotsTheGameReads(const LaunchValue& launch, const std::string& quake3Exe,
                             const std::string& mapName, const std::string& dataFolder) {
    const auto fits = [&](std::size_t bots) {
        LaunchValue first = launch;
        first.botsIn.resize(bots);
        return EngineLineLength(LaunchCommand(first, quake3Exe, mapName, dataFolder), quake3Exe) <=
               kEngineLineLimit;
    };
    if (!launch.includeBots || fits(launch.botsIn.size())) return launch.botsIn.size();
    std::size_t bots = 0;
    while (fits(bots + 1)) ++bots;
    return bots;
}

}  // namespace zarnith
