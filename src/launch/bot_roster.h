// The bots that the game's data define, found where the engine finds them, with the names
// the program has always listed when the data define none.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/zip_archive.h"

namespace zarnith {

// The game's data folders as the caller's machine holds them.
class GameData {
  public:
    virtual ~GameData() = default;
    // The names of the files (not folders) directly in folder; empty when it cannot be
    // listed or does not exist.
    virtual std::vector<std::string> Files(const std::string& folder) = 0;
    // The path of name inside folder.
    virtual std::string Child(const std::string& folder, const std::string& name) = 0;
    // Null when the file cannot be opened.
    virtual std::unique_ptr<RandomAccessFile> Open(const std::string& path) = 0;
};

// The engine's bounds: it skips a bots file of 8192 bytes or more and stops at 1024 bots.
inline constexpr std::size_t kMaxBotsFileSize = 8191;
inline constexpr int kMaxBots = 1024;
// It lists at most 4096 files of a folder, so no more .bot files are kept: the first by
// path, those the roster reads first.
inline constexpr std::size_t kMaxBotsFiles = 4096;

struct BotsFileNames {
    std::vector<std::string> names;  // in the file's order, one per block that names a bot
    int blocks = 0;                  // the blocks the engine counts as bots, named or not
    std::vector<std::string> problems;
};

// The names that one bots file's `{ ... }` blocks give their `name` key, read as the
// engine reads them; at most maxBlocks blocks.
BotsFileNames ParseBotsFile(std::string_view text, int maxBlocks = kMaxBots);

struct BotRosterResult {
    std::vector<std::string> names;     // each once, in the order the engine defines them
    bool fromData = false;              // false: the data define none, names are the defaults
    std::vector<std::string> problems;  // what was left out, and why, one line each
};

// The bots of scripts/bots.txt and scripts/*.bot in folders (the base data folder first,
// then a mod folder): in each folder the .pk3 archives in alphabetical order, then its
// loose files, a later one's file replacing an earlier one's of the same path. When none
// of them names a bot, the defaults.
BotRosterResult BotRoster(GameData& data, const std::vector<std::string>& folders,
                          const std::vector<std::string>& defaults);

}  // namespace zarnith
