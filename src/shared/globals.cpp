#include "shared/globals.h"

namespace zarnith {

std::string GameFolder(const std::string& quake3Exe) {
    constexpr std::size_t kExeNameLength = 10;  // "quake3.exe"
    if (quake3Exe.size() < kExeNameLength) return {};
    return quake3Exe.substr(0, quake3Exe.size() - kExeNameLength);
}

}  // namespace zarnith
