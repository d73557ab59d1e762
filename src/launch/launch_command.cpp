#include "launch/launch_command.h"

#include "shared/globals.h"

namespace zarnith {
namespace {

// The engine runs at most this many "+" commands of its command line; a later "+" becomes
// part of the last command's words.
constexpr int kEngineCommands = 31;

// Outside quotes the engine ends a word at a blank, a command at ";" or "+", and reads "//"
// as the start of a comment; other names go bare, as they always have.
std::string BotWord(const std::string& name) {
    const bool needsQuotes =
        name.find_first_of(" \t;+") != std::string::npos || name.find("//") != std::string::npos;
    return needsQuotes ? "\"" + name + "\"" : name;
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

std::string LaunchCommand(const LaunchValue& launch, const std::string& quake3Exe,
                          const std::string& mapName, const std::string& dataFolder) {
    if (!launch.runGame) return {};
    // The game's own g_gametype numbers: 0 free for all, 1 tournament, 3 team deathmatch,
    // 4 capture the flag (2 would start a single-player game).
    static constexpr int kGameTypes[] = {0, 1, 3, 4};
    std::string command = "\"" + quake3Exe + "\"";
    // The game reads its base data by itself; a mod's must be named before the map.
    if (IsModFolder(dataFolder)) command += " +set fs_game " + FolderWord(dataFolder);
    command += " +set sv_pure 0";
    if (launch.gameType)
        command += " +set g_gametype " + std::to_string(kGameTypes[*launch.gameType]);
    command += launch.devMap ? " +devmap " : " +spdevmap ";
    command += "\"" + mapName + "\"";
    if (launch.includeBots) {
        // No skill chosen gives skill 0.
        const std::string skill = std::to_string(launch.botSkill ? *launch.botSkill + 1 : 0);
        // Bots past the engine's last command join it after a ";", which its command buffer
        // runs as commands of their own, rather than be lost.
        const int room = kEngineCommands - CommandsIn(command);
        int used = 0;
        for (const std::string& bot : launch.botsIn) {
            const std::string words = "addbot " + BotWord(bot) + " " + skill;
            if (used < room) {
                command += " +" + words;
                ++used;
            } else {
                command += ";" + words;
            }
        }
    }
    return command;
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
