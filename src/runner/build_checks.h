// What a build refuses before it starts anything, and how a command is quoted to the user.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zarnith {

// A message box quotes at most this much of a command; a longer one is cut with "…".
inline constexpr std::size_t kQuotedCommandLength = 300;
std::string QuotedCommand(const std::string& command);

// "C:\..." rather than a network folder ("\\server\share\...").
bool HasDriveLetter(const std::string& folder);

// The characters of UTF-8 text, each as its own UTF-8 string.
std::vector<std::string> Utf8Characters(const std::string& text);

// A command line of the build, by what it is for ("Bsp", ..., the game), with its length
// in the bytes the system receives.
struct BuildLine {
    std::string stage;  // empty for the game's line
    std::size_t length;
};

// The message for the first line longer than the limit, or nothing when all fit.
// `limitOf` names who cannot take more ("Windows can start", ...).
std::optional<std::string> TooLongMessage(const std::vector<BuildLine>& lines, std::size_t limit,
                                          const std::string& limitOf);

// A folder as the current-folder limit counts it: its UTF-16 units without its last
// separators.
std::size_t CurrentFolderLength(const std::string& folder);

// The message for a folder that the build would make current but the system would not take
// (`what`: "maps folder", ...; `shorten`: what the user can do), or nothing when it fits.
std::optional<std::string> LongFolderMessage(const std::string& what, const std::string& folder,
                                             std::size_t limit, const std::string& shorten);

}  // namespace zarnith
