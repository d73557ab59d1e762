// Paths as the platform spells them: the rules need only its separator.
#pragma once

#include <string>

namespace zarnith {

struct PathStyle {
    char separator;
    bool operator==(const PathStyle&) const = default;
};
inline constexpr PathStyle kWindowsPaths{'\\'};
inline constexpr PathStyle kPosixPaths{'/'};

// A file's folder: its path up to and including the last separator; empty for a path
// without a folder.
std::string FolderOf(const std::string& path, PathStyle style);

// A name inside a folder, with one separator between them.
std::string ChildPath(const std::string& folder, const std::string& name, PathStyle style);

// The maps folder of a data folder inside the game folder, with its last separator.
std::string MapsFolderIn(const std::string& gameFolder, const std::string& dataFolder,
                         PathStyle style);

// A folder as a word of a command line: without its last separators, which a tool could
// take for part of a name, but a root keeps its own ("/", "D:\").
std::string FolderWithoutEnd(const std::string& folder, PathStyle style);

}  // namespace zarnith
