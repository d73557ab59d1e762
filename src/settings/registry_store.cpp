// The only way into and out of the registry: one text value at a time, silently.
#include <array>
#include <cstdio>
#include <string>

#include "settings/registry_access.h"

namespace zarnith::modRegistryAccess {

long RegWriteStringResult(Platform& platform, Handle root, const std::string& keyPath,
                          const std::string& valueName, const std::string& text) {
    Handle key = 0;
    if (long opened = platform.RegCreateKeyExA(root, platform.ToAnsi(keyPath), kKeyAccess, key))
        return opened;
    std::string ansi = platform.ToAnsi(text.empty() ? std::string(" ") : text);
    std::vector<std::uint8_t> data(ansi.begin(), ansi.end());
    data.push_back(0);
    long result = platform.RegSetValueExA(key, platform.ToAnsi(valueName), kRegSz, data);
    platform.RegCloseKey(key);
    return result;
}

bool RegWriteString(Platform& platform, Handle root, const std::string& keyPath,
                    const std::string& valueName, const std::string& text) {
    return RegWriteStringResult(platform, root, keyPath, valueName, text) == 0;
}

std::string RegistryErrorText(long error) {
    switch (error) {
        case 5:
            return "access is denied";
        case 1018:  // ERROR_KEY_DELETED
            return "the key was deleted";
        case 1013:  // ERROR_CANTWRITE
        case 1009:  // ERROR_BADDB
            return "the registry could not be written";
        default:
            return "system error " + std::to_string(error);
    }
}

namespace {
constexpr long kErrorFileNotFound = 2;
}

std::string RegReadString(Platform& platform, Handle root, const std::string& keyPath,
                          const std::string& valueName) {
    return RegReadStoredString(platform, root, keyPath, valueName).value_or(std::string());
}

std::optional<std::string> RegReadStoredString(Platform& platform, Handle root,
                                               const std::string& keyPath,
                                               const std::string& valueName) {
    Handle key = 0;
    long opened = platform.RegOpenKeyExA(root, platform.ToAnsi(keyPath), kKeyAccess, key);
    if (opened == kErrorFileNotFound) return std::nullopt;
    if (opened != 0) return std::string();
    std::array<std::uint8_t, kReadBufferSize> buffer{};
    std::uint32_t size = kReadBufferSize;
    std::uint32_t type = 0;
    long result = platform.RegQueryValueExA(key, platform.ToAnsi(valueName), type, buffer, size);
    platform.RegCloseKey(key);
    if (result == kErrorFileNotFound) return std::nullopt;
    if (result != 0) return std::string();

    std::size_t length = 0;
    while (length < buffer.size() && buffer[length] != 0) ++length;
    switch (type) {
        case kRegSz:
        case kRegExpandSz:
            return platform.FromAnsi(std::string(buffer.begin(), buffer.begin() + length));
        case kRegDword: {
            std::uint32_t number = 0;
            for (int i = 3; i >= 0; --i)
                number = (number << 8) | buffer[static_cast<std::size_t>(i)];
            char text[16];
            std::snprintf(text, sizeof text, "&h%X", static_cast<unsigned>(number));
            return text;
        }
        default:
            return std::string();
    }
}

}  // namespace zarnith::modRegistryAccess
