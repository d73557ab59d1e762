// The settings file on Linux: the registry's layout as INI groups, each type read back as
// written, a damaged file kept aside, a failed write told, and the values a held store
// takes reaching the file however the program goes on.
#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/posix_platform.h"
#include "posix_fixture.h"
#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith {
namespace {

namespace fs = std::filesystem;
using modRegistryAccess::ReadOutcome;

// In the settings file the last part of this key is the group "Program Locations", as the paths
// with a slash below show.
const std::string kKey = "Software\\Zarnith\\Program Locations";

TEST(SettingsFilePosix, AKeyIsAGroupOfTheSameNamesAndTexts) {
    posix_test::OwnConfigHome home;
    {
        // The platform goes out of scope before the file is looked at, so the checks see what it
        // left behind.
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
    // Only the subkey becomes a group: the value written straight to Software\Zarnith must not add
    // a second one.
    EXPECT_EQ(settings.childGroups(), QStringList{"Program Locations"});
    // The raw text is searched as well, because QSettings would undo any escaping: the path has to
    // stand in the file as a person would type it.
    EXPECT_NE(posix_test::FileText(file).find("/usr/games/my game"), std::string::npos)
        << posix_test::FileText(file);
}

TEST(SettingsFilePosix, EveryTypeReadsBackAsWritten) {
    posix_test::OwnConfigHome home;
    struct Value {
        std::string name;
        std::uint32_t type;
        std::string bytes;
    };
    // The lengths are given because a plain literal would stop at its first zero byte. "%PATH%" is
    // six characters and a zero, so 7 bytes, while "no nul" must come back as 3 bytes with no zero
    // added. The dword bytes 2B 1A 00 00 are 0x1A2B, or 6699, low byte first. Text starting with
    // "@ByteArray(" is what QSettings itself writes for a byte array, so it must not be taken for
    // one when read.
    const std::vector<Value> values = {
        {"text", kRegSz, std::string("caf\xE9, \"x\" ;y\0", 14)},
        {"@at", kRegSz, std::string("@ByteArray(1:x)\0", 16)},
        {"no nul", kRegSz, "abc"},
        {"dword", kRegDword, std::string("\x2B\x1A\0\0", 4)},
        {"expand", kRegExpandSz, std::string("%PATH%\0", 7)},
        {"binary", kRegBinary, std::string("\0\1\xFF\n=[", 6)},
    };
    {
        // The values are written by one platform and read by another, so they have to survive the
        // trip through the file, not just stay in memory.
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
        // The size goes in as the room in the buffer and comes back as the bytes used, so it is
        // set to 64 again for each value.
        std::uint32_t size = 64, type = 0;
        ASSERT_EQ(platform.RegQueryValueExA(key, value.name, type, buffer, size), 0);
        EXPECT_EQ(type, value.type);
        // Only the first size bytes count; the rest of the 64 is still the buffer's own zeros.
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), value.bytes);
    }
    platform.RegCloseKey(key);
}

TEST(SettingsFilePosix, ADamagedFileIsKeptAsideAndReadsAsAFailedLoad) {
    posix_test::OwnConfigHome home;
    const std::string file = home.Config() + "/Zarnith/Zarnith.conf";
    fs::create_directories(fs::path(file).parent_path());
    // The first round sets the damaged file aside as ".bad". The second finds that name taken and
    // has to use ".bad.2".
    for (const std::string& aside : {file + ".bad", file + ".bad.2"}) {
        SCOPED_TRACE(aside);
        // Adding the aside name makes the two damaged texts differ, so the last check can tell
        // that the second did not replace the first.
        const std::string damage =
            "[Program Locations]\ngame folder=/usr/games\n\xFF\xFE\0junk" + aside;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the platform reads it. Opening it also clears what the previous round
        // wrote.
        std::ofstream(file, std::ios::binary) << damage;
        PosixPlatform platform;
        const modRegistryAccess::StoredRead read =
            modRegistryAccess::RegReadValue(platform, kHkeyCurrentUser, kKey, "game folder");
        EXPECT_EQ(read.outcome, ReadOutcome::Unreadable);
        EXPECT_EQ(read.text, "");
        // Nothing has been written through the platform yet, so it is the read alone that sets the
        // file aside.
        EXPECT_EQ(posix_test::FileText(aside), damage);
        // Once the damaged file is out of the way the store is usable again, and the same platform
        // can write and read the value.
        EXPECT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey,
                                                      "game folder", "/opt/game"));
        EXPECT_EQ(modRegistryAccess::RegReadString(platform, kHkeyCurrentUser, kKey, "game folder"),
                  "/opt/game");
        EXPECT_EQ(posix_test::FileText(aside), damage);
    }
    EXPECT_NE(posix_test::FileText(file + ".bad"), posix_test::FileText(file + ".bad.2"));
}

// What cannot be read cannot be known to be damaged: it is read as a failed load and left
// as it is, never written over.
TEST(SettingsFilePosix, AFileThatCannotBeReadIsNeverWrittenOver) {
    posix_test::OwnConfigHome home;
    const std::string file = home.Config() + "/Zarnith/Zarnith.conf";
    // A folder under the file's name cannot be read as a file even by root, which permission bits
    // would not guarantee. The folder inside keeps it from being removed as an empty one.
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
    // Making the key succeeds even here, since no value has to reach the file yet.
    ASSERT_EQ(platform.RegCreateKeyExA(kHkeyCurrentUser, kKey, kKeyAccess, key), 0);
    const std::uint8_t text[] = {'x', 0};
    // With this as the only open handle, the failure comes from setting the value and is not put
    // off until the close.
    EXPECT_NE(platform.RegSetValueExA(key, "game folder", kRegSz, text), 0);
    platform.RegCloseKey(key);
    EXPECT_FALSE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey, "v", "x"));
}

// Reads a value without going through PosixPlatform, so a test sees the file and not what the
// store holds in memory. The key is group and name joined by a slash, and a missing value reads as
// empty text.
std::string Stored(const std::string& file, const char* key) {
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    return settings.value(key).toString().toStdString();
}

// The file, put out of reach after the store has read it: the value is still taken, and
// only writing the file can fail.
void BlockFile(const std::string& file) {
    // The file has to go first, as a folder cannot be made where a file has the name. The inner
    // folder keeps the outer from being empty, so undoing this takes remove_all.
    fs::remove(file);
    fs::create_directories(file + "/in the way");
}

TEST(SettingsFilePosix, WhatAHeldStoreTakesReachesTheFileAtItsLastCloseOrAtEnd) {
    posix_test::OwnConfigHome home;
    const std::string file = home.Config() + "/Zarnith/Zarnith.conf";
    PosixPlatform platform;
    Handle hold = 0;
    // The handle is on the parent key and stays open while values are written to two different
    // subkeys: it holds the whole store, not one group.
    ASSERT_EQ(platform.RegCreateKeyExA(kHkeyCurrentUser, "Software\\Zarnith", kKeyAccess, hold), 0);
    ASSERT_TRUE(
        modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey, "quake3", "/a"));
    ASSERT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                                  "Software\\Zarnith\\Times", "m Bsp", "12"));
    // A held value can be read back at once, before the close that must bring it to the file.
    EXPECT_EQ(modRegistryAccess::RegReadString(platform, kHkeyCurrentUser, kKey, "quake3"), "/a");
    EXPECT_EQ(platform.RegCloseKey(hold), 0);
    EXPECT_EQ(Stored(file, "Program Locations/quake3"), "/a");
    EXPECT_EQ(Stored(file, "Times/m Bsp"), "12");

    // Ended while it holds the store, the program still leaves the value in the file.
    EXPECT_EXIT(
        {
            PosixPlatform ending;
            Handle held = 0;
            ending.RegCreateKeyExA(kHkeyCurrentUser, "Software\\Zarnith", kKeyAccess, held);
            modRegistryAccess::RegWriteString(ending, kHkeyCurrentUser, kKey, "bspc", "/b");
            ending.End();
        },
        ::testing::ExitedWithCode(0), "");
    // The block above ran in a child process, so the file is the only way its value can get here.
    // Its handle was never closed, which leaves End() to do the writing, and End() also has to
    // exit with code 0, since a block that merely returns fails the check.
    EXPECT_EQ(Stored(file, "Program Locations/bspc"), "/b");
}

TEST(SettingsFilePosix, AFileThatCannotBeWrittenAtTheCloseIsAnErrorAndTheValuesAreKept) {
    posix_test::OwnConfigHome home;
    const std::string file = home.Config() + "/Zarnith/Zarnith.conf";
    PosixPlatform platform;
    // This write makes the store read the file while it is still sound. Blocked any earlier, the
    // load itself would fail and every write would be refused.
    ASSERT_TRUE(
        modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey, "quake3", "/a"));
    BlockFile(file);
    Handle hold = 0;
    ASSERT_EQ(platform.RegCreateKeyExA(kHkeyCurrentUser, "Software\\Zarnith", kKeyAccess, hold), 0);
    // While hold is open the value is only taken into the store, so this succeeds although the
    // file is blocked. The close on the next line is where the error shows.
    EXPECT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey, "q3map", "/m"));
    EXPECT_NE(platform.RegCloseKey(hold), 0);
    // Alone, a write that does not reach the file fails as it is made.
    EXPECT_FALSE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey, "bspc", "/b"));
    // With the way clear, one ordinary write has to bring along the earlier values: q3map, which
    // failed at the close, and bspc, which was reported as failed when made.
    fs::remove_all(file);
    EXPECT_TRUE(
        modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey, "game folder", "/g"));
    for (const auto& [name, text] :
         {std::pair{"q3map", "/m"}, {"bspc", "/b"}, {"game folder", "/g"}})
        EXPECT_EQ(Stored(file, ("Program Locations/" + std::string(name)).c_str()), text) << name;
}

// How often a text was told: without a desktop, the machine tells its message boxes on
// standard error.
// The three programs, empty files in folder, stored where the window finds them.
void StorePrograms(PosixPlatform& platform, const std::string& folder) {
    for (const char* exe : {"quake3", "q3map", "bspc"}) {
        std::ofstream(folder + "/" + exe) << "";
        ASSERT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kKey, exe,
                                                      folder + "/" + exe));
    }
}

// How often a text was told: without a desktop, the machine tells its message boxes on
// standard error.
std::size_t Told(const std::string& told, const std::string& text) {
    std::size_t count = 0;
    // The search goes on one character past the last match, so overlapping matches count too: "aa"
    // is told twice in "aaa".
    for (std::size_t at = told.find(text); at != std::string::npos; at = told.find(text, at + 1))
        ++count;
    return count;
}

// The window's save holds the store: a file that cannot be written then is told once, at
// the close, as a failed write of the registry is.
TEST(SettingsFilePosix, TheWindowTellsOnceAtItsCloseThatTheFileCouldNotBeWritten) {
    posix_test::OwnConfigHome home;
    posix_test::TempFolder game;
    const std::string file = home.Config() + "/Zarnith/Zarnith.conf";
    {
        PosixPlatform seeding;
        ASSERT_NO_FATAL_FAILURE(StorePrograms(seeding, game.path()));
    }
    PosixPlatform platform;
    frmMain form(platform);
    const std::string text = "Zarnith could not save all of its settings";
    ::testing::internal::CaptureStderr();
    form.Load();
    EXPECT_EQ(Told(::testing::internal::GetCapturedStderr(), text), 0u);
    BlockFile(file);
    ::testing::internal::CaptureStderr();
    form.Unload();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Told(told, text), 1u) << told;
    EXPECT_EQ(Told(told, "(the registry could not be written)"), 1u) << told;
}

// What the window shows: each box's text and each dialog's title, every dialog cancelled.
class Recorder : public DesktopHost {
  public:
    void DoEvents() override {}
    MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons, const std::string&) override {
        shown.push_back(text);
        return MsgBoxResult::OK;
    }
    OpenFileResult ShowOpen(const OpenFileRequest& request) override {
        shown.push_back(request.dialogTitle);
        return {};
    }
    OpenFileResult ShowFolder(const FolderRequest& request) override {
        shown.push_back(request.dialogTitle);
        return {};
    }
    std::vector<std::string> shown;
};

// A file that can be read but not written is read, as the registry's key that refuses
// writing is: the window starts on the stored settings (no first run's dialogs, which end
// the program unanswered), and the save at its close is told once.
TEST(SettingsFilePosix, AFileThatCanBeReadButNotWrittenIsReadAndItsSaveIsToldOnceAtTheClose) {
    posix_test::OwnConfigHome home;
    posix_test::TempFolder game;
    const std::string file = home.Config() + "/Zarnith/Zarnith.conf";
    {
        PosixPlatform seeding;
        ASSERT_NO_FATAL_FAILURE(StorePrograms(seeding, game.path()));
        ASSERT_TRUE(modRegistryAccess::RegWriteString(seeding, kHkeyCurrentUser,
                                                      "Software\\Zarnith\\Vis", "-fast", "1"));
    }
    const std::string stored = posix_test::FileText(file);
    const posix_test::ReadOnlyFile readOnly(file);
    if (readOnly.Writable()) GTEST_SKIP() << "the settings file cannot be made read-only";
    posix_test::Bounded([&] {
        PosixPlatform platform;
        Recorder desktop;
        platform.SetDesktopHost(&desktop);
        frmMain form(platform);
        form.Load();
        EXPECT_EQ(desktop.shown, std::vector<std::string>{});
        EXPECT_EQ(form.g.Quake3Exe, game.path() + "/quake3");
        // Custom shows the ticks as read (Normal shows what it passes).
        form.optVis(kModeCustom).SetValue(true);
        EXPECT_EQ(form.chkVis(0).Value(), 1);
        form.Unload();
        ASSERT_EQ(desktop.shown.size(), 1u);
        EXPECT_EQ(Told(desktop.shown[0], "Zarnith could not save all of its settings"), 1u);
        EXPECT_EQ(Told(desktop.shown[0], "(access is denied)"), 1u) << desktop.shown[0];
    });
    EXPECT_EQ(posix_test::FileText(file), stored);
}

}  // namespace
}  // namespace zarnith
