// The zip archives a scenario makes, as a game's .pk3 files are made.
#pragma once

#include <string>
#include <vector>

namespace zarnith::scenario {

struct ArchiveEntry {
    std::string path;  // inside the archive, '/' between folders
    std::string bytes;
};

// A zip archive of the entries in their order, each stored or each deflated.
std::string MakeZipArchive(const std::vector<ArchiveEntry>& entries, bool deflated);

}  // namespace zarnith::scenario
