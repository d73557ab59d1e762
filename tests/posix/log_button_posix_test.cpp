// The Log button on the Linux machine, where the desktop's opener is a program of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/posix_platform.h"
#include "posix_fixture.h"
#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith {
namespace {

namespace fs = std::filesystem;

class TellingHost : public DesktopHost {
  public:
    void DoEvents() override {}
    MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons, const std::string&) override {
        told.push_back(text);
        return MsgBoxResult::OK;
    }
    OpenFileResult ShowOpen(const OpenFileRequest&) override { return {}; }
    OpenFileResult ShowFolder(const FolderRequest&) override { return {}; }
    std::vector<std::string> told;
};

// A game with one map and its log, the program told where the tools are, and no xdg-open on
// the PATH; the window loaded with the map selected, over `host`.
class NoOpener {
  public:
    explicit NoOpener(DesktopHost& host) {
        fs::create_directories(game + "/baseq3/maps");
        fs::create_directories(folder.path() + "/empty");
        std::ofstream(game + "/baseq3/maps/arena.map").put('\n');
        std::ofstream(log) << "Bsp: exit status 0\n";
        {
            PosixPlatform seeding;
            for (const char* name : {"quake3", "q3map", "bspc"}) {
                const std::string path = game + "/" + name;
                std::ofstream(path).put('\n');
                EXPECT_TRUE(modRegistryAccess::RegWriteString(
                    seeding, kHkeyCurrentUser, modRegistryAccess::kProgramLocationsKey, name,
                    path));
            }
        }
        platform.SetDesktopHost(&host);
        form.Load();
        EXPECT_EQ(form.lstMap->ListCount(), 1);
        form.lstMap->UserSelect(0);
        EXPECT_TRUE(form.cmdOpenLog->Enabled());
    }

    posix_test::OwnConfigHome config;
    posix_test::TempFolder folder;
    const std::string game = folder.path() + "/game";
    const std::string log = game + "/baseq3/maps/arena.log";
    posix_test::ScopedEnv path{"PATH", folder.path() + "/empty"};
    PosixPlatform platform;
    frmMain form{platform};
};

// Without xdg-open, and a host with no view of its own, the message names what is missing,
// and no Windows error number.
TEST(LogButtonPosix, AMissingOpenerIsNamedWithoutANumber) {
    TellingHost host;
    NoOpener setup(host);
    setup.form.cmdOpenLog->UserClick();
    ASSERT_EQ(host.told.size(), 1u);
    const std::string& text = host.told.front();
    EXPECT_NE(text.find("xdg-open"), std::string::npos) << text;
    EXPECT_NE(text.find("xdg-utils"), std::string::npos) << text;
    EXPECT_EQ(text.find('('), std::string::npos) << text;
    EXPECT_EQ(text.find("no program is set"), std::string::npos) << text;
}

// Without xdg-open, Zarnith's own view shows the log, titled with its path: no box.
TEST(LogButtonPosix, WithoutAnOpenerTheOwnViewShowsTheLog) {
    class ViewingHost : public TellingHost {
      public:
        bool ShowText(const std::string& title, const std::string& text) override {
            shown.emplace_back(title, text);
            return true;
        }
        std::vector<std::pair<std::string, std::string>> shown;
    } host;
    NoOpener setup(host);
    setup.form.cmdOpenLog->UserClick();
    EXPECT_TRUE(host.told.empty()) << host.told.front();
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown.front().first, setup.log);
    EXPECT_EQ(host.shown.front().second, "Bsp: exit status 0\n");
}

}  // namespace
}  // namespace zarnith
