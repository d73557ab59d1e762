// The game's command line as a function of what the Launch Options page shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shared/command_line.h"

namespace zarnith {

struct LaunchValue {
    bool runGame = false;
    bool includeBots = false;
    bool devMap = false;              // DevMap chosen (else SPDevMap)
    std::optional<int> gameType;      // the chosen game type button's Index
    std::optional<int> botSkill;      // the chosen skill button's Index
    std::vector<std::string> botsIn;  // the Include list, in its order
    // The game's paths where the user chose others than the engine's own, each named to the
    // engine; empty for the engine's own (and on Windows, where the program's folder is both).
    std::string basePath = {};
    std::string homePath = {};
};

// Empty when the game is not to run. A mod's data folder is named to the game.
CommandLine LaunchLine(const LaunchValue& launch, const std::string& quake3Exe,
                       const std::string& mapName, const std::string& dataFolder = {});
// The same as Windows starts it.
std::string LaunchCommand(const LaunchValue& launch, const std::string& quake3Exe,
                          const std::string& mapName, const std::string& dataFolder = {});

// The engine reads at most this many characters of its command line after the program,
// and cuts the rest off unseen.
inline constexpr std::size_t kEngineLineLimit = 1023;

// The length of what the engine reads of a composed line: all of it after the program.
std::size_t EngineLineLength(const std::string& command, const std::string& quake3Exe);

// How many of the Include list's bots, from its first, the engine reads of the line.
std::size_t BotsTheGameReads(const LaunchValue& launch, const std::string& quake3Exe,
                             const std::string& mapName, const std::string& dataFolder = {});

}  // namespace zarnith
