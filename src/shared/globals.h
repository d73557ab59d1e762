// The shared strings and flags of the program, owned by the window so that every run
// (and every test) starts clean.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/command_line.h"
#include "shared/paths.h"

namespace zarnith {

constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;

struct modGlobals {
    std::string Quake3Exe;
    std::string Q3MapExe;
    std::string BspcExe;
    std::string MapsFolder;
    // The game folder's folder of maps and data in use (baseq3, baseoa, a mod's), set with
    // MapsFolder, and the user's choice of it as stored ("" for automatic).
    std::string DataFolder;
    std::string DataFolderChoice;
    // Where the game paths are settings of their own, as stored; see GamePathsInUse.
    std::string BasePathSetting;
    std::string HomePathSetting;
    // The folders of the user's maps after MapsFolder (the home path's): the base path's,
    // where it is apart and writable.
    std::vector<std::string> OtherMapsFolders;
    std::string MapName;
    std::string BspCommand;
    std::string VisCommand;
    std::string LightCommand;
    std::string BspcCommand;
    std::string LaunchCommand;
    std::int16_t CancelBuild = kFalse;
};

// The game folder: the game program's folder, its path up to and including the last
// separator, whatever the program is called. Empty for a path without a folder.
std::string GameFolder(const std::string& quake3Exe, PathStyle style);

// Where the engine reads a game: its base path (the installed data, perhaps read only) and
// its home path (the user's own, searched first), each with its last separator.
struct GamePaths {
    std::string base;
    std::string home;
    bool operator==(const GamePaths&) const = default;
    // One folder that is both, as a game on Windows is.
    static GamePaths Both(const std::string& folder) { return {folder, folder}; }
};

// The paths the maps, the bots and the command lines take: the settings, each with its last
// separator, where they are settings (on a POSIX system the game program and its data live
// apart: /usr/games, /usr/lib/openarena and ~/.openarena); else the game program's folder
// for both, as on Windows.
GamePaths GamePathsInUse(const modGlobals& g, PathStyle style, bool gameFolderIsASetting);

// Any data folder but the games' own baseq3 and baseoa (in any letter case) is a mod's.
bool IsModFolder(const std::string& dataFolder);

// A data folder's name as one word of a command line: bare when it is made of letters,
// digits, '_', '-' and '.', else quoted, so that a blank does not split it and the command
// interpreter of a batch file reads nothing in it ('&', '^').
CommandPart FolderWord(const std::string& folder);

}  // namespace zarnith
