// The settings file on Linux: the registry's layout as INI groups, each type read back as
// written, a damaged file kept aside and a failed write told.
#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/posix_platform.h"
#include "posix_fixture.h"
#include "settings/registry_access.h"

namespace zarnith {
namespace {

namespace fs = std::filesystem;
using modRegistryAccess::ReadOutcome;

const std::string kKey = "Software\\Zarnith\\Program Locations";

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsFilePosix, AKeyIsAGroupOfTheSameNamesAndTexts) {
    posix_test::OwnConfigHome home;
    {
        PosixPlatform platform;
        ASSERT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey,
                                                      "game folder", "/usr/games/my game"));
        ASSERT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                                      "Software\\Zarnith", "", "top"));
    }
    const std::string file = home.Config() + "/Zarnith/Zarnith.conf";
    EXPECT_EQ(PosixPlatform::SettingsFile("Zarnith"), file);
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Program Locations/game folder").toString().toStdString(),
              "/usr/games/my game");
    EXPECT_EQ(settings.childGroups(), QStringList{"Program Locations"});
    EXPECT_NE(Contents(file).find("/usr/games/my game"), std::string::npos) << Contents(file);
}

TEST(SettingsFilePosix, EveryTypeReadsBackAsWritten) {
    posix_test::OwnConfigHome home;
    struct Value {
        std::string name;
        std::uint32_t type;
        std::string bytes;
    };
    const std::vector<Value> values = {
        {"text", kRegSz, std::string("caf\xE9, \"x\" ;y\0", 14)},
        {"@at", kRegSz, std::string("@ByteArray(1:x)\0", 16)},
        {"no nul", kRegSz, "abc"},
        {"dword", kRegDword, std::string("\x2B\x1A\0\0", 4)},
        {"expand", kRegExpandSz, std::string("%PATH%\0", 7)},
        {"binary", kRegBinary, std::string("\0\1\xFF\n=[", 6)},
    };
    {
        PosixPlatform platform;
        Handle key = 0;
        ASSERT_EQ(platform.RegCreateKeyExA(kHkeyCurrentUser, kKey, kKeyAccess, key), 0);
        for (const Value& value : values) {
            const std::vector<std::uint8_t> bytes(value.bytes.begin(), value.bytes.end());
            EXPECT_EQ(platform.RegSetValueExA(key, value.name, value.type, bytes), 0);
        }
        platform.RegCloseKey(key);
    }
    PosixPlatform platform;
    Handle key = 0;
    ASSERT_EQ(platform.RegOpenKeyExA(kHkeyCurrentUser, kKey, kKeyAccess, key), 0);
    for (const Value& value : values) {
        SCOPED_TRACE(value.name);
        std::vector<std::uint8_t> buffer(64);
        std::uint32_t size = 64, type = 0;
        ASSERT_EQ(platform.RegQueryValueExA(key, value.name, type, buffer, size), 0);
        EXPECT_EQ(type, value.type);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), value.bytes);
    }
    platform.RegCloseKey(key);
}

TEST(SettingsFilePosix, ADamagedFileIsKeptAsideAndReadsAsAFailedLoad) {
    posix_test::OwnConfigHome home;
    const std::string file = home.Config() + "/Zarnith/Zarnith.conf";
    fs::create_directories(fs::path(file).parent_path());
    for (const std::string& aside : {file + ".bad", file + ".bad.2"}) {
        SCOPED_TRACE(aside);
        const std::string damage =
            "[Program Locations]\ngame folder=/usr/games\n\xFF\xFE\0junk" + aside;
        std::ofstream(file, std::ios::binary) << damage;
        PosixPlatform platform;
        const modRegistryAccess::StoredRead read =
            modRegistryAccess::RegReadValue(platform, kHkeyCurrentUser, kKey, "game folder");
        EXPECT_EQ(read.outcome, ReadOutcome::Unreadable);
        EXPECT_EQ(read.text, "");
        EXPECT_EQ(Contents(aside), damage);
        EXPECT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey,
                                                      "game folder", "/opt/game"));
        EXPECT_EQ(modRegistryAccess::RegReadString(platform, kHkeyCurrentUser, kKey, "game folder"),
                  "/opt/game");
        EXPECT_EQ(Contents(aside), damage);
    }
    EXPECT_NE(Contents(file + ".bad"), Contents(file + ".bad.2"));
}

// What cannot be read cannot be known to be damaged: it is read as a failed load and left
// as it is, never written over.
TEST(SettingsFilePosix, AFileThatCannotBeReadIsNeverWrittenOver) {
    posix_test::OwnConfigHome home;
    const std::string file = home.Config() + "/Zarnith/Zarnith.conf";
    fs::create_directories(file + "/inside");
    PosixPlatform platform;
    EXPECT_EQ(
        modRegistryAccess::RegReadValue(platform, kHkeyCurrentUser, kKey, "game folder").outcome,
        ReadOutcome::Unreadable);
    EXPECT_FALSE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey, "game folder",
                                                   "/opt/game"));
    EXPECT_TRUE(fs::is_directory(file + "/inside"));
    EXPECT_FALSE(fs::exists(file + ".bad"));
}

TEST(SettingsFilePosix, AWriteThatFailsIsAnError) {
    posix_test::OwnConfigHome home;
    // The settings' folder cannot be made: a file has its name.
    fs::create_directories(home.Config());
    std::ofstream(home.Config() + "/Zarnith") << "x";
    PosixPlatform platform;
    Handle key = 0;
    ASSERT_EQ(platform.RegCreateKeyExA(kHkeyCurrentUser, kKey, kKeyAccess, key), 0);
    const std::uint8_t text[] = {'x', 0};
    EXPECT_NE(platform.RegSetValueExA(key, "game folder", kRegSz, text), 0);
    platform.RegCloseKey(key);
    EXPECT_FALSE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey, "v", "x"));
}

}  // namespace
}  // namespace zarnith
