#include "launch/launch_command.h"

namespace zarnith {

std::string LaunchCommand(const LaunchValue& launch, const std::string& quake3Exe,
                          const std::string& mapName) {
    if (!launch.runGame) return {};
    // The game's own g_gametype numbers: 0 free for all, 1 tournament, 3 team deathmatch,
    // 4 capture the flag (2 would start a single-player game).
    static constexpr int kGameTypes[] = {0, 1, 3, 4};
    std::string command = "\"" + quake3Exe + "\" +set sv_pure 0";
    if (launch.gameType)
        command += " +set g_gametype " + std::to_string(kGameTypes[*launch.gameType]);
    command += launch.devMap ? " +devmap " : " +spdevmap ";
    command += "\"" + mapName + "\"";
    if (launch.includeBots) {
        // No skill chosen gives skill 0.
        const int skill = launch.botSkill ? *launch.botSkill + 1 : 0;
        for (const std::string& bot : launch.botsIn)
            command += " +addbot " + bot + " " + std::to_string(skill);
    }
    return command;
}

}  // namespace zarnith
