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

// Without xdg-open the message names what is missing, and no Windows error number.
TEST(LogButtonPosix, AMissingOpenerIsNamedWithoutANumber) {
    posix_test::OwnConfigHome config;
    posix_test::TempFolder folder;
    const std::string game = folder.path() + "/game";
    fs::create_directories(game + "/baseq3/maps");
    fs::create_directories(folder.path() + "/empty");
    std::ofstream(game + "/baseq3/maps/arena.map").put('\n');
    std::ofstream(game + "/baseq3/maps/arena.log") << "Bsp: exit status 0\n";
    {
        PosixPlatform platform;
        for (const char* name : {"quake3", "q3map", "bspc"}) {
            const std::string path = game + "/" + name;
            std::ofstream(path).put('\n');
            ASSERT_TRUE(modRegistryAccess::RegWriteString(
                platform, kHkeyCurrentUser, modRegistryAccess::kProgramLocationsKey, name, path));
        }
    }
    posix_test::ScopedEnv path("PATH", folder.path() + "/empty");
    PosixPlatform platform;
    TellingHost host;
    platform.SetDesktopHost(&host);
    frmMain form(platform);
    form.Load();
    ASSERT_EQ(form.lstMap->ListCount(), 1);
    form.lstMap->UserSelect(0);
    ASSERT_TRUE(form.cmdOpenLog->Enabled());
    form.cmdOpenLog->UserClick();
    ASSERT_EQ(host.told.size(), 1u);
    const std::string& text = host.told.front();
    EXPECT_NE(text.find("xdg-open"), std::string::npos) << text;
    EXPECT_NE(text.find("xdg-utils"), std::string::npos) << text;
    EXPECT_EQ(text.find('('), std::string::npos) << text;
    EXPECT_EQ(text.find("no program is set"), std::string::npos) << text;
}

}  // namespace
}  // namespace zarnith
