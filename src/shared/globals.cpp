#include "shared/globals.h"

namespace zarnith {

std::string GameFolder(const std::string& quake3Exe) {
    const std::size_t slash = quake3Exe.rfind('\\');
    return slash == std::string::npos ? std::string() : quake3Exe.substr(0, slash + 1);
}

}  // namespace zarnith
