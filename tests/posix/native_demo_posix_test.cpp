// The native demo's settings, as scripts/native-demo.sh seeds them: what the Linux machine
// reads from them, and a second seeding leaving the demo's other settings as they were.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/posix_platform.h"
#include "posix_fixture.h"
#include "settings/registry_access.h"

namespace zarnith {
namespace {

namespace fs = std::filesystem;
using modRegistryAccess::kProgramLocationsKey;
using modRegistryAccess::RegReadString;

// Runs the demo's seeding script twice on one folder and reads the settings back through the Linux
// platform. The first run must name the demo's programs, game folder and maps; the test then
// stores values of its own, and the second run must put back the program's location while keeping
// the rest. The script and the platform meet only in the settings file, which both find through
// XDG_CONFIG_HOME, so that variable has to point into the demo folder before the first seeding.
const std::string kLastMapKey = "Software\\Zarnith\\Settings";

void Seed(const std::string& demo) {
    ::setenv("ZARNITH_DEMO_HOME", demo.c_str(), 1);
    // The demo folder travels in the environment, not in this line, so its quotes and backslash
    // need no escaping for the shell.
    const std::string command = std::string("'") + ZARNITH_SOURCE_DIR +
                                "/scripts/native-demo.sh' '" + ZARNITH_BINARY_DIR +
                                "' --seed >/dev/null";
    const int status = std::system(command.c_str());
    ::unsetenv("ZARNITH_DEMO_HOME");
    // A failed assertion here leaves only Seed; the calling test goes on to its own checks.
    ASSERT_EQ(status, 0) << command;
}

TEST(NativeDemoPosix, TheSeededSettingsNameTheDemoGameAndKeepTheDemosOwn) {
    // Only its end matters: it puts XDG_CONFIG_HOME back as it was, undoing the setenv below as
    // well.
    posix_test::OwnConfigHome unused;
    posix_test::TempFolder folder;
    // Blanks, quotes and a backslash, as a home folder may hold them.
    const std::string demo = folder.path() + "/a \"demo\" home\\x";
    const std::string game = demo + "/Quake3";
    ::setenv("XDG_CONFIG_HOME", (demo + "/config").c_str(), 1);
    Seed(demo);
    {
        // This platform lives in a block of its own, so it is gone before the script writes the
        // settings again.
        PosixPlatform platform;
        for (const char* exe : {"quake3", "q3map", "bspc"}) {
            SCOPED_TRACE(exe);
            const std::string path =
                RegReadString(platform, kHkeyCurrentUser, kProgramLocationsKey, exe);
            EXPECT_EQ(path, game + "/" + exe);
            struct stat info {};
            EXPECT_TRUE(::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR));
        }
        EXPECT_EQ(RegReadString(platform, kHkeyCurrentUser, kProgramLocationsKey, "game folder"),
                  game);
        std::vector<std::string> maps =
            platform.FolderFiles(game + "/baseq3/maps").value_or(std::vector<std::string>());
        // A folder is listed in no promised order, so the names are sorted before they are
        // compared.
        std::sort(maps.begin(), maps.end());
        EXPECT_EQ(maps, (std::vector<std::string>{"demo1.map", "demo2.map"}));
        // What the demo's own runs store, and a location changed in one of them.
        ASSERT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kLastMapKey,
                                                      "Last map", "demo2"));
        // The second seeding must overwrite this one, while "Last map" and "game data" have to
        // survive it.
        ASSERT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                                      kProgramLocationsKey, "q3map", "/elsewhere"));
        ASSERT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                                      kProgramLocationsKey, "game data", "mymod"));
    }
    Seed(demo);
    PosixPlatform platform;
    EXPECT_EQ(RegReadString(platform, kHkeyCurrentUser, kLastMapKey, "Last map"), "demo2");
    EXPECT_EQ(RegReadString(platform, kHkeyCurrentUser, kProgramLocationsKey, "game data"),
              "mymod");
    EXPECT_EQ(RegReadString(platform, kHkeyCurrentUser, kProgramLocationsKey, "q3map"),
              game + "/q3map");
    EXPECT_FALSE(fs::exists(demo + "/config/Zarnith/Zarnith.conf.bad"));
}

// The demo's game shows a window when it starts, as the real one does: a build that ends with
// the game does not seem to stop there.
TEST(NativeDemoPosix, TheGameShowsAWindow) {
    posix_test::OwnConfigHome config;
    posix_test::TempFolder folder;
    const std::string demo = folder.path() + "/demo";
    Seed(demo);
    const std::string game = demo + "/Quake3";
    std::ofstream(game + "/quake3.cfg") << "log=standins.log\nms=200\n";
    posix_test::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    posix_test::ScopedEnv runtime("XDG_RUNTIME_DIR", folder.path());
    const std::string command = "'" + game + "/quake3' +map demo1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string log = posix_test::FileText(game + "/standins.log");
    EXPECT_NE(log.find("start\t" + game + "/quake3 +map demo1\t"), std::string::npos) << log;
    EXPECT_NE(log.find("\nshown\tQuake 3\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nend\tQuake 3\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace zarnith
