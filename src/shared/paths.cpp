/*
 * Splits and joins paths purely as text, without asking the file system whether anything exists.
 */
#include "shared/paths.h"

namespace zarnith {

std::string FolderOf(const std::string& path, PathStyle style) {
    const std::size_t last = path.rfind(style.separator);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string ChildPath(const std::string& folder, const std::string& name, PathStyle style) {
    // An empty folder adds no separator, so the name stays relative.
    if (folder.empty() || folder.back() == style.separator) return folder + name;
    return folder + style.separator + name;
}

std::string MapsFolderIn(const std::string& gameFolder, const std::string& dataFolder,
                         PathStyle style) {
    return ChildPath(gameFolder, dataFolder, style) + style.separator + "maps" + style.separator;
}

std::string FolderWithoutEnd(const std::string& folder, PathStyle style) {
    std::string base = folder;
    while (base.size() > 1 && base.back() == style.separator) base.pop_back();
    // "D:\" loses its separator in the loop and regains it here, since "D:" alone means the
    // drive's current folder.
    if (base.size() == 2 && base[1] == ':') base += style.separator;
    return base;
}

}  // namespace zarnith
