// The game folder as a setting of its own on Linux: proposed at the first run, stored, and
// the maps, the bots and the command lines taking it, with the system's own files.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

#include "platform/posix/posix_platform.h"
#include "posix_fixture.h"
#include "runner/build_plan.h"
#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith {
namespace {

namespace fs = std::filesystem;
using modRegistryAccess::kGameFolderValue;
using modRegistryAccess::kProgramLocationsKey;

// HOME and XDG_CONFIG_HOME inside a temporary folder for the fixture's life.
class OwnHome {
  public:
    OwnHome() { fs::create_directories(Home()); }
    std::string Home() const { return config_.Config() + "/../home"; }
    std::string Root() const { return fs::weakly_canonical(config_.Config() + "/..").string(); }

  private:
    posix_test::OwnConfigHome config_;
    posix_test::ScopedEnv home_{"HOME", Home()};
};

void MakeFile(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path).put('\n');
}

// Answers the dialogs from a queue; a message box fails the test.
class ScriptedHost : public DesktopHost {
  public:
    void DoEvents() override {}
    MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons, const std::string&) override {
        ADD_FAILURE() << "message box: " << text;
        return MsgBoxResult::No;
    }
    OpenFileResult ShowOpen(const OpenFileRequest& request) override {
        opened.push_back(request);
        return Next();
    }
    OpenFileResult ShowFolder(const FolderRequest& request) override {
        folders.push_back(request);
        return Next();
    }
    void Choose(const std::string& path) {
        OpenFileResult chosen;
        chosen.kind = OpenFileResult::Kind::Chosen;
        chosen.fileName = path;
        answers.push_back(chosen);
    }
    std::deque<OpenFileResult> answers;
    std::vector<OpenFileRequest> opened;
    std::vector<FolderRequest> folders;

  private:
    OpenFileResult Next() {
        if (answers.empty()) {
            ADD_FAILURE() << "a dialog with no answer";
            return {};
        }
        OpenFileResult next = answers.front();
        answers.pop_front();
        return next;
    }
};

class Machine : public PosixPlatform {
  public:
    Machine() { SetDesktopHost(&host); }
    ScriptedHost host;
};

void StorePrograms(const std::string& game, const std::string& tools) {
    PosixPlatform platform;
    for (auto [name, path] :
         {std::pair{"quake3", game}, {"q3map", tools + "/q3map2"}, {"bspc", tools + "/bspc"}}) {
        MakeFile(path);
        ASSERT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                                      kProgramLocationsKey, name, path));
    }
}

std::string StoredGameFolder() {
    PosixPlatform platform;
    return modRegistryAccess::RegReadString(platform, kHkeyCurrentUser, kProgramLocationsKey,
                                            kGameFolderValue);
}

std::vector<std::string> Items(const ListBox& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.ListCount(); ++i) items.push_back(list.List(i));
    return items;
}

// The game program's own folder where it holds the game's data, else the engine's folder in
// the home folder by the program's name.
TEST(GameFolderPosix, TheProposalFollowsTheProgramAndItsData) {
    struct Case {
        std::string program;     // below the root
        std::string dataFolder;  // made beside the program; "" for none
        std::string expected;    // "~" the home folder, "." the root
    };
    const std::vector<Case> cases = {
        {"/game/ioquake3", "baseq3", "./game"},
        {"/oa/openarena.x86_64", "baseoa", "./oa"},
        {"/both/ioq3ded", "baseoa", "./both"},
        {"/usr/games/ioquake3", "", "~/.q3a"},
        {"/usr/games/openarena", "", "~/.openarena"},
        {"/usr/games/OpenArena-server", "", "~/.openarena"},
        {"/usr/lib/ioquake3/ioq3ded", "", "~/.q3a"},
        {"/usr/games/quake3", "", "~/.q3a"},
        // Only a folder of that name holds data.
        {"/file/ioquake3", "baseq3 as a file", "~/.q3a"},
    };
    OwnHome home;
    PosixPlatform platform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string program = home.Root() + c.program;
        MakeFile(program);
        const std::string beside = fs::path(program).parent_path().string();
        if (c.dataFolder == "baseq3 as a file") {
            MakeFile(beside + "/baseq3");
        } else if (!c.dataFolder.empty()) {
            fs::create_directories(beside + "/" + c.dataFolder);
        }
        const std::string expected = c.expected[0] == '~' ? home.Home() + c.expected.substr(1)
                                                          : home.Root() + c.expected.substr(1);
        EXPECT_EQ(modRegistryAccess::ProposedGameFolder(platform, program), expected);
    }
}

// The first run asks for the programs by their Linux names and stores the proposed game
// folder at once; a stored one is kept, even where the proposal would differ.
TEST(GameFolderPosix, TheFirstRunStoresTheProposalAndLaterRunsKeepTheSetting) {
    OwnHome home;
    const std::string game = home.Root() + "/game";
    MakeFile(game + "/ioquake3");
    MakeFile(game + "/baseq3/maps/first.map");
    MakeFile(game + "/tools/q3map2");
    MakeFile(game + "/tools/bspc");
    {
        Machine machine;
        for (const char* file : {"/ioquake3", "/tools/q3map2", "/tools/bspc"})
            machine.host.Choose(game + file);
        frmMain form(machine);
        form.Load();
        ASSERT_EQ(machine.host.opened.size(), 3u);
        EXPECT_EQ(machine.host.opened[0].dialogTitle, "Please Find the game program");
        EXPECT_NE(machine.host.opened[0].filter.find("ioquake3*;openarena*"), std::string::npos);
        EXPECT_NE(machine.host.opened[2].filter.find("bspc*"), std::string::npos);
        // The compiler's first filter shows q3map2 and a plain q3map.
        const std::string& filter = machine.host.opened[1].filter;
        const std::size_t patterns = filter.find('|') + 1;
        const std::string first = filter.substr(patterns, filter.find('|', patterns) - patterns);
        for (const char* name : {"q3map2", "q3map", "q3map2.x86_64"})
            EXPECT_EQ(::fnmatch(first.c_str(), name, 0), 0) << first << " hides " << name;
        // Each opens where the program before it was found; the first in a folder that is
        // there, not wherever the test was started.
        EXPECT_TRUE(fs::is_directory(machine.host.opened[0].initDir))
            << machine.host.opened[0].initDir;
        EXPECT_EQ(machine.host.opened[1].initDir, game + "/ioquake3");
        EXPECT_EQ(machine.host.opened[2].initDir, game + "/tools/q3map2");
        EXPECT_EQ(StoredGameFolder(), game);
        EXPECT_EQ(form.lblGameFolder->Caption(), game);
        EXPECT_EQ(Items(*form.lstMap), std::vector<std::string>{"first"});
    }
    // Chosen elsewhere: the next run takes the setting, asking nothing.
    const std::string elsewhere = home.Home() + "/.q3a";
    MakeFile(elsewhere + "/baseq3/maps/second.map");
    {
        PosixPlatform platform;
        ASSERT_TRUE(modRegistryAccess::RegWriteString(
            platform, kHkeyCurrentUser, kProgramLocationsKey, kGameFolderValue, elsewhere));
    }
    Machine machine;
    frmMain form(machine);
    form.Load();
    EXPECT_TRUE(machine.host.opened.empty());
    EXPECT_EQ(form.lblGameFolder->Caption(), elsewhere);
    EXPECT_EQ(Items(*form.lstMap), std::vector<std::string>{"second"});
}

// The game folder stored apart from the game program gives the maps folder, the data
// folders, the bots, the stages' paths and folder; a folder chosen on the Settings page
// takes over at once and is what the next run loads.
TEST(GameFolderPosix, TheStoredGameFolderDrivesTheMapsTheBotsAndTheCommands) {
    OwnHome home;
    const std::string root = home.Root();
    StorePrograms(root + "/usr/games/ioquake3", root + "/usr/bin");
    const std::string project = root + "/maps project";
    MakeFile(project + "/baseq3/maps/arena.map");
    MakeFile(project + "/baseq3/maps/tower.map");
    {
        PosixPlatform platform;
        ASSERT_TRUE(modRegistryAccess::RegWriteString(
            platform, kHkeyCurrentUser, kProgramLocationsKey, kGameFolderValue, project));
    }
    Machine machine;
    frmMain form(machine);
    form.Load();
    EXPECT_EQ(form.g.MapsFolder, project + "/baseq3/maps/");
    EXPECT_EQ(Items(*form.lstMap), (std::vector<std::string>{"arena", "tower"}));
    ASSERT_TRUE(form.lstMap->UserSelect(0));

    const BuildPlan plan = PlanBuild(form.ReadBuildRequest());
    EXPECT_EQ(plan.gameFolder, project + "/");
    EXPECT_EQ(plan.stageFolder, project + "/baseq3/maps/");
    const std::vector<std::string>& bsp = plan.stages.front().words;
    ASSERT_GE(bsp.size(), 4u);
    EXPECT_EQ(bsp[0], root + "/usr/bin/q3map2");
    EXPECT_EQ(bsp[1], "-fs_basepath");
    EXPECT_EQ(bsp[2], project);
    EXPECT_EQ(bsp.back(), project + "/baseq3/maps/arena.map");
    for (const PlannedStage& stage : plan.stages)
        for (const std::string& word : stage.words)
            EXPECT_EQ(word.find(root + "/usr/games"), std::string::npos) << word;

    // Another folder, OpenArena's data with a bot of its own.
    const std::string other = root + "/oa";
    MakeFile(other + "/baseoa/maps/oa_test.map");
    MakeFile(other + "/baseoa/scripts/bots.txt");
    std::ofstream(other + "/baseoa/scripts/bots.txt") << "{\nname\t\tGhostbot\n}\n";
    form.tabZarnith->SelectKey("Settings");
    machine.host.Choose(other);
    ASSERT_TRUE(form.cmdGameFolder->UserClick());
    ASSERT_EQ(machine.host.folders.size(), 1u);
    EXPECT_EQ(machine.host.folders[0].initDir, project + "/");
    EXPECT_EQ(form.lblGameFolder->Caption(), other);
    EXPECT_EQ(StoredGameFolder(), other);
    EXPECT_EQ(form.g.DataFolder, "baseoa");
    EXPECT_EQ(Items(*form.lstMap), std::vector<std::string>{"oa_test"});
    EXPECT_EQ(Items(form.lstBots(kExcludeList)), std::vector<std::string>{"Ghostbot"});
    EXPECT_EQ(PlanBuild(form.ReadBuildRequest()).gameFolder, other + "/");

    // A cancelled dialog changes nothing.
    machine.host.answers.push_back({});
    ASSERT_TRUE(form.cmdGameFolder->UserClick());
    EXPECT_EQ(StoredGameFolder(), other);
    form.Unload();

    Machine again;
    frmMain next(again);
    next.Load();
    EXPECT_EQ(next.lblGameFolder->Caption(), other);
    EXPECT_EQ(next.g.MapsFolder, other + "/baseoa/maps/");
    EXPECT_EQ(Items(next.lstBots(kExcludeList)), std::vector<std::string>{"Ghostbot"});
}

}  // namespace
}  // namespace zarnith

namespace zarnith {
namespace {

// The store is held through a build, so that its stage times make one write of the file; the
// hold is let go when the build is over, so they are in the file then, not only at the close.
// (Another QSettings of this process would read them from the shared cache: the bytes tell.)
// The map's name has letters outside Windows-1252: Linux's code page is UTF-8, so the name
// reaches the tool, the stored times and the file whole, and nothing refuses it.
TEST(GameFolderPosix, ABuildsStageTimesAreInTheFileWhenTheBuildIsOver) {
    OwnHome home;
    const std::string game = home.Root() + "/game";
    const std::string map = "\xD0\xB0\xD1\x80\xD0\xB5\xD0\xBD\xD0\xB0 \xCE\xA9";  // "арена Ω"
    for (const char* tool : {"q3map", "bspc", "quake3"}) {
        fs::create_directories(game);
        fs::copy_file(fs::path(ZARNITH_STANDINS_DIR) / tool, game + "/" + tool);
        std::ofstream(game + "/" + tool + ".cfg") << "ms=0\nargs=" << tool << ".args\n";
    }
    MakeFile(game + "/baseq3/maps/" + map + ".map");
    {
        PosixPlatform platform;
        for (const char* tool : {"q3map", "bspc", "quake3"})
            ASSERT_TRUE(modRegistryAccess::RegWriteString(
                platform, kHkeyCurrentUser, kProgramLocationsKey, tool, game + "/" + tool));
    }
    const std::string file = home.Root() + "/config/Zarnith/Zarnith.conf";
    Machine machine;
    frmMain form(machine);
    form.Load();
    ASSERT_NE(posix_test::FileText(file).find(game), std::string::npos)
        << "no settings file at " << file;
    ASSERT_EQ(Items(*form.lstMap), std::vector<std::string>{map});
    ASSERT_TRUE(form.lstMap->UserSelect(0));
    ASSERT_TRUE(form.cmdZarnith(kBuildButton).UserClick());
    const std::string text = posix_test::FileText(file);
    EXPECT_NE(text.find("[Times]"), std::string::npos) << text;
    // The file escapes the name its own way; read back, it is whole.
    EXPECT_NE(text.find("Bspc="), std::string::npos) << text;
    EXPECT_FALSE(modRegistryAccess::RegReadString(machine, kHkeyCurrentUser,
                                                  "Software\\Zarnith\\Times", map + " Bspc")
                     .empty());
    // q3map's last run (Light) and bspc were handed the map's files by their UTF-8 names.
    const std::string q3mapArgs = posix_test::FileText(game + "/q3map.args");
    EXPECT_NE(q3mapArgs.find("\n" + game + "/baseq3/maps/" + map + ".bsp\n"), std::string::npos)
        << q3mapArgs;
    const std::string bspcArgs = posix_test::FileText(game + "/bspc.args");
    EXPECT_NE(bspcArgs.find("\n" + game + "/baseq3/maps/" + map + ".bsp\n"), std::string::npos)
        << bspcArgs;
    form.Unload();
}

}  // namespace
}  // namespace zarnith
