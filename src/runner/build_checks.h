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

}  // namespace zarnith
