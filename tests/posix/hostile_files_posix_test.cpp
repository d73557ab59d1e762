// What is not a regular file where Zarnith reads or writes one: a FIFO, a socket, a device
// (or a link to one), a settings file with no end, and no home to keep the settings in.
// Each case runs in a child that an alarm ends, so that an open that blocks fails the test
// instead of hanging it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/posix/posix_platform.h"
#include "posix_fixture.h"
#include "runner/build_log.h"
#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith {
namespace {

namespace fs = std::filesystem;
using modRegistryAccess::kProgramLocationsKey;
using modRegistryAccess::ReadOutcome;

constexpr long kAccessDenied = 5;

void MakeFifo(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// A bound socket, as a program that serves on it leaves it.
void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

void MakeLink(const std::string& target, const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink(target, path);
}

struct Kind {
    const char* name;
    std::function<void(const std::string&)> make;
};

// Every kind of thing that is not a regular file where one belongs; the folder is what the
// others are refused as.
const std::vector<Kind>& NotFiles() {
    static const std::vector<Kind> kinds = {
        {"a folder", [](const std::string& p) { fs::create_directories(p); }},
        {"a FIFO", MakeFifo},
        {"a socket", MakeSocket},
        {"a link to /dev/zero", [](const std::string& p) { MakeLink("/dev/zero", p); }},
        {"a link to /dev/null", [](const std::string& p) { MakeLink("/dev/null", p); }},
    };
    return kinds;
}

TEST(HostileFilesPosix, NothingButARegularFileIsListedOrOpenedAsAFile) {
    posix_test::TempFolder folder;
    const std::string root = folder.path();
    std::ofstream(root + "/plain.pk3") << "x";
    MakeLink(root + "/plain.pk3", root + "/link.pk3");
    for (std::size_t i = 0; i < NotFiles().size(); ++i)
        NotFiles()[i].make(root + "/" + std::to_string(i) + ".pk3");
    // A FIFO with a reader takes a writer at once; it is refused all the same.
    MakeFifo(root + "/read.log");
    const int reader = ::open((root + "/read.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    posix_test::Bounded([&] {
        PosixPlatform platform;
        std::vector<std::string> files =
            platform.FolderFiles(root).value_or(std::vector<std::string>{});
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"link.pk3", "plain.pk3"}));
        std::vector<std::string> places = {root + "/read.log"};
        for (std::size_t i = 0; i < NotFiles().size(); ++i)
            places.push_back(root + "/" + std::to_string(i) + ".pk3");
        for (const std::string& path : places) {
            SCOPED_TRACE(path);
            EXPECT_FALSE(platform.FileExists(path));
            long error = 0;
            EXPECT_EQ(platform.OpenFileForReading(path, error), 0u);
            EXPECT_EQ(error, kAccessDenied);
            error = 0;
            EXPECT_EQ(platform.CreateFileA(path, error), 0u);
            EXPECT_EQ(error, kAccessDenied);
            try {
                platform.WriteBinaryFile(path, "echo\n");
                ADD_FAILURE() << "written";
            } catch (const RuntimeError& refused) {
                EXPECT_EQ(refused.number(), 75);
                EXPECT_STREQ(refused.what(), "access is denied");
            }
        }
        long error = 0;
        const Handle plain = platform.OpenFileForReading(root + "/link.pk3", error);
        EXPECT_NE(plain, 0u) << error;
        platform.CloseHandle(plain);
    });
    ::close(reader);
    EXPECT_EQ(posix_test::FileText(root + "/plain.pk3"), "x");
}

// The build log's box for each is the box for a folder in its place.
TEST(HostileFilesPosix, ABuildLogWhereNoFileCanBeIsToldAsAFolderThereIs) {
    posix_test::TempFolder folder;
    posix_test::Bounded([&] {
        PosixPlatform platform;
        std::string asFolder;
        for (std::size_t i = 0; i < NotFiles().size(); ++i) {
            SCOPED_TRACE(NotFiles()[i].name);
            const std::string path = folder.path() + "/" + std::to_string(i) + "/m.log";
            fs::create_directories(fs::path(path).parent_path());
            NotFiles()[i].make(path);
            const BuildLog log(platform, true, path);
            std::string problem = log.Problem();
            for (std::size_t at; (at = problem.find(path)) != std::string::npos;)
                problem.replace(at, path.size(), "LOG");
            if (asFolder.empty()) asFolder = problem;
            EXPECT_EQ(problem, asFolder);
            EXPECT_NE(problem.find("could not be made"), std::string::npos) << problem;
            EXPECT_NE(problem.find("\r\nLOG\r\n"), std::string::npos) << problem;
        }
    });
}

// The settings file made as the kind says: the store keeps it aside, as it was, reads as a
// failed load, and writes a file of its own in its place.
void CheckKeptAside(const Kind& kind) {
    posix_test::OwnConfigHome home;
    const std::string file = home.Config() + "/Zarnith/Zarnith.conf";
    kind.make(file);
    struct stat before {};
    ASSERT_EQ(::lstat(file.c_str(), &before), 0);
    posix_test::Bounded([&] {
        PosixPlatform platform;
        const modRegistryAccess::StoredRead read = modRegistryAccess::RegReadValue(
            platform, kHkeyCurrentUser, kProgramLocationsKey, "quake3");
        EXPECT_EQ(read.outcome, ReadOutcome::Unreadable);
        EXPECT_EQ(read.text, "");
        EXPECT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                                      kProgramLocationsKey, "quake3", "/g"));
    });
    struct stat aside {};
    ASSERT_EQ(::lstat((file + ".bad").c_str(), &aside), 0);
    EXPECT_EQ(aside.st_ino, before.st_ino);
    // Read only once it is a file: a FIFO left in its place would block the reading.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_NE(posix_test::FileText(file).find("quake3=/g"), std::string::npos);
}

// A settings file that is no file of ours (a FIFO, a device, far too large) is kept aside as a
// damaged file is, as it was, and the settings begin anew.
TEST(HostileFilesPosix, ASettingsFileThatIsNoFileOfOursIsKeptAsideAndTheSettingsBeginAnew) {
    const std::vector<Kind> kinds = {
        {"a FIFO", MakeFifo},
        {"a link to /dev/zero", [](const std::string& p) { MakeLink("/dev/zero", p); }},
        {"a link to /dev/full", [](const std::string& p) { MakeLink("/dev/full", p); }},
        {"17 MiB of settings",
         [](const std::string& p) {
             fs::create_directories(fs::path(p).parent_path());
             std::ofstream out(p);
             out << "[Program Locations]\nquake3=/usr/games/ioquake3\n[Times]\n";
             for (int i = 0; out.tellp() < (17 << 20); ++i) out << "m" << i << "=12\n";
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        CheckKeptAside(kind);
    }
}

// The window's start and a mod chosen on the Settings page read the game's archives and bot
// files: FIFOs among them are passed over, and the bots of the regular files are listed.
TEST(HostileFilesPosix, FifosAmongTheGamesDataLeaveTheWindowAnswering) {
    posix_test::OwnConfigHome home;
    posix_test::TempFolder game;
    const std::string root = game.path();
    for (const char* name : {"ioquake3", "q3map2", "bspc"}) std::ofstream(root + "/" + name) << "";
    {
        PosixPlatform seeding;
        for (auto [value, name] :
             {std::pair{"quake3", "ioquake3"}, {"q3map", "q3map2"}, {"bspc", "bspc"}})
            ASSERT_TRUE(modRegistryAccess::RegWriteString(
                seeding, kHkeyCurrentUser, kProgramLocationsKey, value, root + "/" + name));
    }
    for (const char* data : {"baseq3", "mymod"}) {
        const std::string folder = root + "/" + data;
        MakeFifo(folder + "/zz.pk3");
        MakeFifo(folder + "/scripts/bots.txt");
        MakeFifo(folder + "/maps/m.map");
        std::ofstream(folder + "/maps/real.map") << "";
        std::ofstream(folder + "/scripts/" + data + ".bot")
            << "{\nname\t\t" << (data == std::string("mymod") ? "Modbot" : "Basebot") << "\n}\n";
    }
    posix_test::Bounded([&] {
        PosixPlatform platform;
        frmMain form(platform);
        form.Load();
        std::vector<std::string> maps;
        for (int i = 0; i < form.lstMap->ListCount(); ++i) maps.push_back(form.lstMap->List(i));
        EXPECT_EQ(maps, std::vector<std::string>{"real"});
        form.tabZarnith->SelectKey("Settings");
        int mod = -1;
        for (int i = 0; i < form.lstDataFolder->ListCount(); ++i)
            if (form.lstDataFolder->List(i) == "mymod") mod = i;
        ASSERT_GE(mod, 0);
        ASSERT_TRUE(form.lstDataFolder->UserSelect(mod));
        EXPECT_EQ(form.g.DataFolder, "mymod");
        std::vector<std::string> bots;
        const ListBox& list = form.lstBots(kExcludeList);
        for (int i = 0; i < list.ListCount(); ++i) bots.push_back(list.List(i));
        EXPECT_EQ(bots, (std::vector<std::string>{"Basebot", "Modbot"}));
        form.Unload();
    });
}

// Without HOME and XDG_CONFIG_HOME the settings go below the account's own home, never into
// the root folder; an account with no home at all stores nothing, and its writes fail.
TEST(HostileFilesPosix, WithoutHomeTheSettingsGoToTheAccountsHomeOrNowhere) {
    posix_test::ScopedEnv config("XDG_CONFIG_HOME", "");
    posix_test::ScopedEnv home("HOME", "");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(PosixPlatform::SettingsFile("Zarnith"),
              std::string(entry->pw_dir) + "/.config/Zarnith/Zarnith.conf");
    if (::geteuid() != 0) GTEST_SKIP() << "only root can become an account with no home";
    // An account the password file does not know.
    uid_t stranger = 54321;
    while (::getpwuid(stranger)) ++stranger;
    posix_test::Bounded([&] {
        ASSERT_EQ(::setgid(stranger), 0);
        ASSERT_EQ(::setuid(stranger), 0);
        EXPECT_EQ(PosixPlatform::SettingsFile("Zarnith"), "");
        PosixPlatform platform;
        EXPECT_EQ(platform.HomeFolder(), "");
        EXPECT_EQ(modRegistryAccess::RegReadValue(platform, kHkeyCurrentUser, kProgramLocationsKey,
                                                  "quake3")
                      .outcome,
                  ReadOutcome::Missing);
        EXPECT_EQ(modRegistryAccess::RegWriteStringResult(platform, kHkeyCurrentUser,
                                                          kProgramLocationsKey, "quake3", "/g"),
                  kAccessDenied);
    });
}

}  // namespace
}  // namespace zarnith
