// The shared strings and flags of the program, owned by the window so that every run
// (and every test) starts clean.
#pragma once

#include <cstdint>
#include <string>

namespace zarnith {

constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;

struct modGlobals {
    std::string Quake3Exe;
    std::string Q3MapExe;
    std::string BspcExe;
    std::string MapsFolder;
    std::string MapName;
    std::string BspCommand;
    std::string VisCommand;
    std::string LightCommand;
    std::string BspcCommand;
    std::string LaunchCommand;
    std::int16_t CancelBuild = kFalse;
};

// The game folder: the game program's folder, its path up to and including the last
// backslash, whatever the program is called. Empty for a path without a folder.
std::string GameFolder(const std::string& quake3Exe);

}  // namespace zarnith
