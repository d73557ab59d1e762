/*
 * Derives the game's base and home paths from the settings or from the game program's path, and
 * sorts a data folder's name into mod or stock, bare or quoted.
 */
#include "shared/globals.h"

#include <cctype>

namespace zarnith {

std::string GameFolder(const std::string& quake3Exe, PathStyle style) {
    return FolderOf(quake3Exe, style);
}

namespace {

std::string WithEnd(const std::string& folder, PathStyle style) {
    // An empty folder stays empty: adding a separator would turn a path that is not set into the
    // root on POSIX.
    if (folder.empty() || folder.back() == style.separator) return folder;
    return folder + style.separator;
}

}  // namespace

GamePaths GamePathsInUse(const modGlobals& g, PathStyle style, bool gameFolderIsASetting) {
    if (!gameFolderIsASetting) return GamePaths::Both(GameFolder(g.Quake3Exe, style));
    return {WithEnd(g.BasePathSetting, style), WithEnd(g.HomePathSetting, style)};
}

bool IsModFolder(const std::string& dataFolder) {
    std::string lower;
    for (char c : dataFolder)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !lower.empty() && lower != "baseq3" && lower != "baseoa";
}

CommandPart FolderWord(const std::string& folder) {
    for (char c : folder) {
        // std::isalnum needs an unsigned char's value; bytes from 0x80 up are quoted whatever the
        // locale says of them.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !(std::isalnum(u) || c == '_' || c == '-' || c == '.'))
            return {CommandPart::Form::Quoted, folder};
    }
    return {CommandPart::Form::Bare, folder};
}

}  // namespace zarnith
