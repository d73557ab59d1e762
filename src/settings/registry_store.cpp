// The only way into and out of the registry: one text value at a time, silently. Values go
// through the wide-character calls, so that a letter the ANSI code page lacks is kept; the
// keys, whose names are the program's own, through the A calls.
#include <algorithm>
#include <cstdio>
#include <string>

#include "settings/registry_access.h"

namespace zarnith::modRegistryAccess {

namespace {

constexpr long kErrorFileNotFound = 2;
constexpr long kErrorMoreData = 234;

long WriteString(Platform& platform, Handle root, const std::string& keyPath,
                 const std::string& valueName, const std::string& text, bool onlyWhenMissing) {
    Handle key = 0;
    if (long error = platform.RegCreateKeyExA(root, platform.ToAnsi(keyPath), kKeyAccess, key))
        return error;
    std::uint32_t type = 0, size = 0;
    long result = 0;
    if (!onlyWhenMissing ||
        platform.RegQueryValueExW(key, valueName, type, {}, size) == kErrorFileNotFound) {
        const std::string stored = text.empty() ? std::string(" ") : text;
        std::vector<std::uint8_t> data(stored.begin(), stored.end());
        data.push_back(0);
        result = platform.RegSetValueExW(key, valueName, kRegSz, data);
    }
    // A store that writes its values when its last key closes tells a failed write there.
    const long closed = platform.RegCloseKey(key);
    return result ? result : closed;
}

}  // namespace

long RegWriteStringResult(Platform& platform, Handle root, const std::string& keyPath,
                          const std::string& valueName, const std::string& text) {
    return WriteString(platform, root, keyPath, valueName, text, false);
}

long RegAddStringResult(Platform& platform, Handle root, const std::string& keyPath,
                        const std::string& valueName, const std::string& text) {
    return WriteString(platform, root, keyPath, valueName, text, true);
}

bool RegWriteString(Platform& platform, Handle root, const std::string& keyPath,
                    const std::string& valueName, const std::string& text) {
    return RegWriteStringResult(platform, root, keyPath, valueName, text) == 0;
}

// The phrases go inside the brackets of ReportFailures' message, hence no capital and no full
// stop.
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

long ReadReported(Platform& platform, Handle key, const std::string& name, std::uint32_t& type,
                  std::vector<std::uint8_t>& data) {
    // Another program may lengthen the value between the two calls; then ask again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::uint32_t size = 0;
        if (long asked = platform.RegQueryValueExW(key, name, type, {}, size)) return asked;
        data.assign(size, 0);
        long result = platform.RegQueryValueExW(key, name, type, data, size);
        if (result == kErrorMoreData) continue;
        if (result == 0) data.resize(size);
        return result;
    }
    return kErrorMoreData;
}

// The fixed buffer held the value as the A call gives it, in ANSI: that size still decides,
// so that what was read before is read now, and what was too long still is. ANSI never takes
// more bytes than UTF-8, nor fewer than a third of them but for letters it lacks.
long ReadFixed(Platform& platform, Handle key, const std::string& name, std::uint32_t& type,
               std::vector<std::uint8_t>& data) {
    data.assign(3 * kReadBufferSize, 0);
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    long result = platform.RegQueryValueExW(key, name, type, data, size);
    if (result == kErrorMoreData)
        result = ReadReported(platform, key, name, type, data);
    else if (result == 0)
        data.resize(size);
    if (result != 0 || data.size() <= kReadBufferSize) return result;
    if (!IsRegText(type)) return kErrorMoreData;
    const std::string ansi = platform.ToAnsi(std::string(data.begin(), data.end()));
    return ansi.size() > kReadBufferSize ? kErrorMoreData : 0;
}

std::string TextOf(std::uint32_t type, const std::vector<std::uint8_t>& data) {
    switch (type) {
        case kRegSz:
        case kRegExpandSz: {
            auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
            return std::string(data.begin(), end);
        }
        case kRegDword: {
            std::uint32_t number = 0;
            for (std::size_t i = std::min<std::size_t>(data.size(), 4); i-- > 0;)
                number = (number << 8) | data[i];
            char text[16];
            std::snprintf(text, sizeof text, "&h%X", static_cast<unsigned>(number));
            return text;
        }
        default:
            return std::string();
    }
}

}  // namespace

// Missing and unreadable both come back as empty text; a caller that must tell them apart uses
// RegReadValue.
std::string RegReadString(Platform& platform, Handle root, const std::string& keyPath,
                          const std::string& valueName) {
    return RegReadValue(platform, root, keyPath, valueName).text;
}

StoredRead RegReadValue(Platform& platform, Handle root, const std::string& keyPath,
                        const std::string& valueName, ReadSize size) {
    Handle key = 0;
    long opened = platform.RegOpenKeyExA(root, platform.ToAnsi(keyPath), kKeyRead, key);
    if (opened == kErrorFileNotFound) return {ReadOutcome::Missing, {}};
    if (opened != 0) return {ReadOutcome::Unreadable, {}};
    const OwnedKey owned(platform, key);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    long result = size == ReadSize::Fixed ? ReadFixed(platform, key, valueName, type, data)
                                          : ReadReported(platform, key, valueName, type, data);
    if (result == kErrorFileNotFound) return {ReadOutcome::Missing, {}};
    if (result != 0) return {ReadOutcome::Unreadable, {}};
    return {ReadOutcome::Read, TextOf(type, data)};
}

}  // namespace zarnith::modRegistryAccess
