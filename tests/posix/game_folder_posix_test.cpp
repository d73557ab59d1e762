// The game folder as a setting of its own on Linux: proposed at the first run, stored, and
// the maps, the bots and the command lines taking it, with the system's own files.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

#include "game_data_fixtures.h"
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

// Answers the dialogs from a queue; a message box but a first start's greeting fails the test
// unless boxes are expected, when it is kept and answered No.
class ScriptedHost : public DesktopHost {
  public:
    void DoEvents() override {}
    MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons buttons,
                        const std::string&) override {
        if (text == modRegistryAccess::kFirstStartText) {
            greeted = true;
            return MsgBoxResult::OK;
        }
        if (!boxesExpected) ADD_FAILURE() << "message box: " << text;
        boxes.push_back(text);
        return buttons == MsgBoxButtons::OK ? MsgBoxResult::OK : MsgBoxResult::No;
    }
    bool boxesExpected = false, greeted = false;
    std::vector<std::string> boxes;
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

void StorePrograms(const std::string& game, const std::string& tools) {
    PosixPlatform platform;
    for (auto [name, path] :
         {std::pair{"quake3", game}, {"q3map", tools + "/q3map2"}, {"bspc", tools + "/bspc"}}) {
        if (!fs::exists(path)) MakeFile(path);
        ASSERT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                                      kProgramLocationsKey, name, path));
    }
}

std::string Stored(const std::string& value) {
    PosixPlatform platform;
    return modRegistryAccess::RegReadString(platform, kHkeyCurrentUser, kProgramLocationsKey,
                                            value);
}

void Store(const std::string& value, const std::string& text) {
    PosixPlatform platform;
    ASSERT_TRUE(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, kProgramLocationsKey,
                                                  value, text));
}

std::vector<std::string> Items(const ListBox& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.ListCount(); ++i) items.push_back(list.List(i));
    return items;
}

// A launcher script, as Debian's /usr/games/openarena is.
void MakeScript(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\nexec /usr/lib/ioquake3/ioquake3 \"$@\"\n";
}

// An archive of one bots file, as the game's data hold them.
void MakeBotsArchive(const std::string& path, const std::vector<std::string>& bots) {
    std::string text;
    for (const std::string& bot : bots) text += "{\nname\t\t" + bot + "\n}\n";
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << fixtures::MakeZip({{"scripts/bots.txt", text}}).bytes;
}

// A machine whose system folders are the test's own tree, never the machine's /usr.
class Machine : public PosixPlatform {
  public:
    explicit Machine(const std::string& root = {}) {
        SetDesktopHost(&host);
        if (!root.empty()) SetGameInstallFolders({root + "/usr/lib", root + "/usr/share/games"});
        SetProgramSearchFolders(root.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{root + "/usr/bin"});
    }
    ScriptedHost host;
};

// The engine's own paths for the program: its own folder where it holds the game's data; a
// launcher script's game installed by its name in the system's folders; a Flatpak's files;
// else the engine's own folder. The home path by the engine's name.
TEST(GameFolderPosix, TheProposalIsWhereTheEngineReads) {
    struct Case {
        std::string program;            // below the root
        std::vector<std::string> made;  // folders below the root ("file:" a file)
        bool script;
        std::string base;  // "." the root, "~" the home folder
        std::string home;
    };
    const std::string flatpak = "/flatpak/app/ws.openarena.OpenArena/current/active/files";
    const std::vector<Case> cases = {
        {"/game/ioquake3", {"/game/baseq3"}, false, "./game", "~/.q3a"},
        {"/oa/openarena.x86_64", {"/oa/baseoa"}, false, "./oa", "~/.openarena"},
        {"/usr/games/openarena",
         {"/usr/lib/openarena/baseoa"},
         true,
         "./usr/lib/openarena",
         "~/.openarena"},
        {"/usr/games/openarena-server",
         {"/usr/lib/openarena/baseoa", "/usr/lib/openarena-server/baseoa"},
         true,
         "./usr/lib/openarena-server",
         "~/.openarena"},
        {"/usr/games/openarena.sh",
         {"/usr/share/games/openarena/baseoa"},
         true,
         "./usr/share/games/openarena",
         "~/.openarena"},
        {"/usr/lib/ioquake3/ioquake3",
         {"/usr/lib/ioquake3/baseq3"},
         false,
         "./usr/lib/ioquake3",
         "~/.q3a"},
        // An engine reads below its own folder, whatever the system installed elsewhere.
        {"/usr/local/bin/ioquake3",
         {"/usr/lib/ioquake3/baseq3"},
         false,
         "./usr/local/bin",
         "~/.q3a"},
        {"/usr/games/quake3", {}, true, "./usr/games", "~/.q3a"},
        {"/file/ioquake3", {"file:/file/baseq3"}, false, "./file", "~/.q3a"},
        {"/flatpak/exports/bin/ws.openarena.OpenArena",
         {flatpak + "/baseoa"},
         true,
         "." + flatpak,
         "~/.var/app/ws.openarena.OpenArena/.openarena"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        OwnHome home;
        Machine platform(home.Root());
        const std::string program = home.Root() + c.program;
        if (c.script)
            MakeScript(program);
        else
            MakeFile(program);
        for (const std::string& made : c.made) {
            if (made.rfind("file:", 0) == 0)
                MakeFile(home.Root() + made.substr(5));
            else
                fs::create_directories(home.Root() + made);
        }
        auto path = [&](const std::string& text) {
            return (text[0] == '~' ? home.Home() : home.Root()) + text.substr(1);
        };
        const GamePaths proposed = modRegistryAccess::ProposedGamePaths(platform, program);
        EXPECT_EQ(proposed.base, path(c.base));
        EXPECT_EQ(proposed.home, path(c.home));
    }
}

// Debian's OpenArena at the first run: the base path its launcher gives, the home path the
// engine makes, both stored and shown; the maps folder made in the home path and named on
// the page; the bots of both paths' data folders; the game's line naming neither path while
// they are the engine's own, and naming the one chosen elsewhere once it is.
TEST(GameFolderPosix, TheFirstRunProposesBothPathsAndTheMapsAndBotsFollowThem) {
    OwnHome home;
    const std::string root = home.Root();
    const std::string system = root + "/usr/lib/openarena";
    const std::string user = home.Home() + "/.openarena";
    MakeScript(root + "/usr/games/openarena");
    MakeBotsArchive(system + "/baseoa/pak6-patch088.pk3", {"Angelyss", "Kyonshi"});
    MakeFile(root + "/tools/q3map2");
    MakeFile(root + "/tools/bspc");
    Machine machine(root);
    for (const char* file : {"/usr/games/openarena", "/tools/q3map2", "/tools/bspc"})
        machine.host.Choose(root + file);
    frmMain form(machine);
    form.Load();
    EXPECT_TRUE(machine.host.greeted);
    ASSERT_EQ(machine.host.opened.size(), 3u);
    EXPECT_EQ(machine.host.opened[0].dialogTitle, "Please Find the game program");
    // The compiler's first filter shows q3map2 and a plain q3map.
    const std::string& filter = machine.host.opened[1].filter;
    const std::size_t patterns = filter.find('|') + 1;
    const std::string first = filter.substr(patterns, filter.find('|', patterns) - patterns);
    for (const char* name : {"q3map2", "q3map", "q3map2.x86_64"})
        EXPECT_EQ(::fnmatch(first.c_str(), name, 0), 0) << first << " hides " << name;
    // Each opens where the program before it was found; the first in a folder that is
    // there, not wherever the test was started.
    EXPECT_TRUE(fs::is_directory(machine.host.opened[0].initDir)) << machine.host.opened[0].initDir;
    EXPECT_EQ(machine.host.opened[1].initDir, root + "/usr/games/openarena");
    EXPECT_EQ(machine.host.opened[2].initDir, root + "/tools/q3map2");
    EXPECT_EQ(Stored(modRegistryAccess::kGameBasePathValue), system);
    EXPECT_EQ(Stored(modRegistryAccess::kGameHomePathValue), user);
    EXPECT_EQ(form.lblBasePath->Caption(), system);
    EXPECT_EQ(form.lblHomePath->Caption(), user);
    EXPECT_EQ(form.g.DataFolder, "baseoa");
    EXPECT_TRUE(fs::is_directory(user + "/baseoa/maps"));
    EXPECT_EQ(form.lblMapsPlace->Caption(), "Put your maps in ~/.openarena/baseoa/maps/");
    EXPECT_EQ(form.lblMapsPlace->ToolTipText(), user + "/baseoa/maps/");
    EXPECT_EQ(Items(form.lstBots(kExcludeList)), (std::vector<std::string>{"Angelyss", "Kyonshi"}));

    // A bot of the user's own, and a map.
    MakeFile(user + "/baseoa/maps/zroom.map");
    fs::create_directories(user + "/baseoa/scripts");
    std::ofstream(user + "/baseoa/scripts/mine.bot") << "{\nname\t\tMinebot\n}\n";
    form.window.UserActivate();
    form.RefreshBotRoster();
    EXPECT_EQ(Items(form.lstBots(kExcludeList)),
              (std::vector<std::string>{"Angelyss", "Kyonshi", "Minebot"}));
    ASSERT_EQ(Items(*form.lstMap), std::vector<std::string>{"zroom"});
    ASSERT_TRUE(form.lstMap->UserSelect(0));
    form.chkLaunch(kRunGame).SetValue(1);
    BuildPlan plan = PlanBuild(form.ReadBuildRequest());
    EXPECT_EQ(plan.gameFolder, user + "/");
    EXPECT_EQ(plan.stageFolder, user + "/baseoa/maps/");
    std::vector<std::string> bsp = plan.stages.front().words;
    // q3map2 reaches the user's folder from its base path and from ~/.q3a alike.
    ASSERT_EQ(bsp.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(bsp.begin() + 1, bsp.begin() + 6),
              (std::vector<std::string>{"-fs_basepath", system, "-fs_game", "baseoa", "-fs_game"}));
    for (const std::string& from : {system, home.Home() + "/.q3a"})
        EXPECT_EQ(fs::weakly_canonical(from + "/" + bsp[6]), fs::weakly_canonical(user + "/baseoa"))
            << bsp[6];
    EXPECT_EQ(bsp.back(), user + "/baseoa/maps/zroom.map");
    const std::vector<std::string> game = CommandWords(plan.gameLine);
    EXPECT_EQ(std::count(game.begin(), game.end(), "+set"), 2) << plan.gameCommand;

    // A home path chosen elsewhere is named to the game; the base path stays the engine's.
    const std::string elsewhere = root + "/maps project";
    MakeFile(elsewhere + "/baseoa/maps/tower.map");
    form.tabZarnith->SelectKey("Settings");
    machine.host.Choose(elsewhere);
    ASSERT_TRUE(form.cmdHomePath->UserClick());
    ASSERT_EQ(machine.host.folders.size(), 1u);
    EXPECT_EQ(machine.host.folders[0].initDir, user + "/");
    EXPECT_EQ(Stored(modRegistryAccess::kGameHomePathValue), elsewhere);
    EXPECT_EQ(Items(*form.lstMap), std::vector<std::string>{"tower"});
    ASSERT_TRUE(form.lstMap->UserSelect(0));
    plan = PlanBuild(form.ReadBuildRequest());
    const std::vector<std::string> named = CommandWords(plan.gameLine);
    const auto set = std::find(named.begin(), named.end(), "fs_homepath");
    ASSERT_NE(set, named.end()) << plan.gameCommand;
    EXPECT_EQ(*(set + 1), elsewhere);
    EXPECT_EQ(std::find(named.begin(), named.end(), "fs_basepath"), named.end());
    form.Unload();

    // The next run takes both as stored, asking nothing.
    Machine again(root);
    frmMain next(again);
    next.Load();
    EXPECT_TRUE(again.host.opened.empty());
    EXPECT_EQ(next.lblBasePath->Caption(), system);
    EXPECT_EQ(next.lblHomePath->Caption(), elsewhere);
}

// A first start takes the compilers it finds beside the game or on the PATH, the first of
// their names found, without a dialog each, and says which it took; one it does not find it
// asks for; a later start takes none in place of one stored.
TEST(GameFolderPosix, AFirstStartTakesTheCompilersItFinds) {
    OwnHome home;
    const std::string root = home.Root();
    MakeScript(root + "/usr/games/openarena");
    MakeFile(root + "/usr/games/bspc");
    MakeFile(root + "/usr/bin/q3map");
    MakeFile(root + "/usr/bin/q3map2");
    {
        Machine machine(root);
        machine.host.boxesExpected = true;
        machine.host.Choose(root + "/usr/games/openarena");
        frmMain form(machine);
        form.Load();
        EXPECT_TRUE(machine.host.greeted);
        EXPECT_EQ(machine.host.opened.size(), 1u);
        EXPECT_EQ(form.g.Q3MapExe, root + "/usr/bin/q3map2");
        EXPECT_EQ(form.g.BspcExe, root + "/usr/games/bspc");
        EXPECT_EQ(Stored("q3map"), root + "/usr/bin/q3map2");
        EXPECT_EQ(Stored("bspc"), root + "/usr/games/bspc");
        ASSERT_EQ(machine.host.boxes.size(), 1u);
        EXPECT_EQ(machine.host.boxes[0],
                  "Zarnith uses the compilers it found:\r\n" + root + "/usr/bin/q3map2\r\n" + root +
                      "/usr/games/bspc\r\n\r\nYou can change them on the Settings page.");
    }
    // Without bspc's store and file, the next start asks for it alone, with no greeting.
    fs::remove(root + "/usr/games/bspc");
    Store("bspc", "");
    MakeFile(root + "/tools/bspc");
    Machine machine(root);
    machine.host.Choose(root + "/tools/bspc");
    frmMain form(machine);
    form.Load();
    EXPECT_FALSE(machine.host.greeted);
    ASSERT_EQ(machine.host.opened.size(), 1u);
    EXPECT_EQ(machine.host.opened[0].dialogTitle, "Please Find bspc");
    EXPECT_EQ(form.g.Q3MapExe, root + "/usr/bin/q3map2");
}

// Debian's ioquake3, with the user's pak0.pk3 copied into its own folder: the engine's base
// path is that folder, its home ~/.q3a, which q3map2 searches by itself; the user's maps are
// in ~/.q3a/baseq3/maps and build there.
TEST(GameFolderPosix, DebiansIoquake3TakesTheUsersMapsFromTheHomePath) {
    OwnHome home;
    const std::string root = home.Root();
    const std::string system = root + "/usr/lib/ioquake3";
    const std::string user = home.Home() + "/.q3a";
    MakeFile(system + "/ioquake3");
    fs::create_directories(system + "/baseq3");
    std::ofstream(system + "/baseq3/pak0.pk3", std::ios::binary)
        << fixtures::MakeZip({{"scripts/shaderlist.txt", "base_wall\n"}}).bytes;
    MakeFile(root + "/tools/q3map2");
    MakeFile(root + "/tools/bspc");
    Machine machine(root);
    for (const char* file : {"/usr/lib/ioquake3/ioquake3", "/tools/q3map2", "/tools/bspc"})
        machine.host.Choose(root + file);
    frmMain form(machine);
    form.Load();
    EXPECT_EQ(Stored(modRegistryAccess::kGameBasePathValue), system);
    EXPECT_EQ(Stored(modRegistryAccess::kGameHomePathValue), user);
    EXPECT_EQ(form.g.DataFolder, "baseq3");
    EXPECT_TRUE(fs::is_directory(user + "/baseq3/maps"));
    EXPECT_EQ(form.lblMapsPlace->Caption(), "Put your maps in ~/.q3a/baseq3/maps/");
    MakeFile(user + "/baseq3/maps/mine.map");
    form.window.UserActivate();
    ASSERT_EQ(Items(*form.lstMap), std::vector<std::string>{"mine"});
    ASSERT_TRUE(form.lstMap->UserSelect(0));
    const BuildPlan plan = PlanBuild(form.ReadBuildRequest());
    EXPECT_EQ(plan.stageFolder, user + "/baseq3/maps/");
    // The base path alone: q3map2 adds ~/.q3a of its own.
    EXPECT_EQ(plan.stages.front().words,
              (std::vector<std::string>{root + "/tools/q3map2", "-fs_basepath", system,
                                        user + "/baseq3/maps/mine.map"}));
    form.Unload();
}

// q3map2's output, read on Linux as always: a build whose compiler found none of the game's
// shaders, or not a shader's image, tells it with where to look, and the game still starts;
// one that found them all tells nothing.
TEST(GameFolderPosix, ABuildThatMissedTheGamesDataSaysSoAndTheGameStarts) {
    OwnHome home;
    const std::string game = home.Root() + "/game";
    fs::create_directories(game + "/baseq3/maps");
    for (auto [standIn, name] :
         {std::pair{"q3map", "q3map2"}, {"bspc", "bspc"}, {"quake3", "ioquake3"}})
        fs::copy_file(fs::path(ZARNITH_STANDINS_DIR) / standIn, game + "/" + name);
    std::ofstream(game + "/bspc.cfg") << "ms=0\n";
    std::ofstream(game + "/ioquake3.cfg") << "ms=0\nlog=game.log\n";
    MakeFile(game + "/baseq3/maps/room.map");
    StorePrograms(game + "/ioquake3", game);
    Machine machine;
    machine.host.boxesExpected = true;
    frmMain form(machine);
    form.Load();
    ASSERT_TRUE(form.lstMap->UserSelect(0));
    form.chkLaunch(kRunGame).SetValue(1);
    const struct {
        const char* output;
        const char* told;  // nullptr: nothing
    } cases[] = {
        {"--- LoadShaderInfo ---\n        0 shaderInfo\n"
         "WARNING: Couldn't find image for shader textures/base_wall/concrete\n"
         "WARNING: Couldn't find image for shader textures/zarnith/wall\n",
         "q3map2 found no shaders, nor the images of 2 shaders, textures/base_wall/concrete "
         "first\r\n"},
        {"      866 shaderInfo\nWARNING: Couldn't find image for shader textures/zarnith/wall\n",
         "q3map2 could not find the image of textures/zarnith/wall\r\n"},
        {"      867 shaderInfo\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::ofstream(game + "/q3map2.out", std::ios::binary) << c.output;
        std::ofstream(game + "/q3map2.cfg") << "ms=0\nstdout=q3map2.out\n";
        fs::remove(game + "/game.log");
        machine.host.boxes.clear();
        ASSERT_TRUE(form.cmdZarnith(kBuildButton).UserClick());
        // The game is started detached: its start line comes when it has run.
        for (int i = 0; i < 500 && posix_test::FileText(game + "/game.log").empty(); ++i)
            ::usleep(10000);
        EXPECT_NE(posix_test::FileText(game + "/game.log").find("+devmap"), std::string::npos);
        if (!c.told) {
            EXPECT_TRUE(machine.host.boxes.empty());
            continue;
        }
        ASSERT_EQ(machine.host.boxes.size(), 1u);
        const std::string& box = machine.host.boxes[0];
        EXPECT_EQ(box.rfind("The map was built, but without all of the game's data:\r\n", 0), 0u)
            << box;
        // Bsp and Light both read the shaders.
        for (const char* stage : {"Bsp: ", "Light: "})
            EXPECT_NE(box.find(stage + std::string(c.told)), std::string::npos) << box;
        EXPECT_NE(box.find("Check the base path and the game data folder on the Settings page."),
                  std::string::npos)
            << box;
        EXPECT_EQ(box.find("Start the game anyway"), std::string::npos) << box;
    }
    form.Unload();
}

// An older Zarnith's one game folder loads: the home path where it is the one proposed, else
// both paths, the maps and the commands as before; the two are stored under their own names.
TEST(GameFolderPosix, AnOlderGameFolderStillLoads) {
    OwnHome home;
    const std::string root = home.Root();
    StorePrograms(root + "/usr/games/ioquake3", root + "/usr/bin");
    const std::string project = root + "/maps project";
    MakeFile(project + "/baseq3/maps/arena.map");
    MakeFile(project + "/baseq3/maps/tower.map");
    Store(kGameFolderValue, project);
    {
        Machine machine(root);
        frmMain form(machine);
        form.Load();
        EXPECT_EQ(form.lblBasePath->Caption(), project);
        EXPECT_EQ(form.lblHomePath->Caption(), project);
        EXPECT_EQ(form.g.MapsFolder, project + "/baseq3/maps/");
        EXPECT_EQ(Items(*form.lstMap), (std::vector<std::string>{"arena", "tower"}));
        ASSERT_TRUE(form.lstMap->UserSelect(0));
        const BuildPlan plan = PlanBuild(form.ReadBuildRequest());
        EXPECT_EQ(plan.gameFolder, project + "/");
        const std::vector<std::string>& bsp = plan.stages.front().words;
        ASSERT_EQ(bsp.size(), 4u);
        EXPECT_EQ(bsp[1], "-fs_basepath");
        EXPECT_EQ(bsp[2], project);
        EXPECT_EQ(bsp.back(), project + "/baseq3/maps/arena.map");
        EXPECT_EQ(Stored(modRegistryAccess::kGameBasePathValue), project);
        EXPECT_EQ(Stored(modRegistryAccess::kGameHomePathValue), project);
        form.Unload();
    }
    // The older proposal, ~/.q3a: the user's; the engine's own folder the base path.
    const std::string q3a = home.Home() + "/.q3a";
    MakeFile(q3a + "/baseq3/maps/mine.map");
    Store(modRegistryAccess::kGameBasePathValue, "");
    Store(modRegistryAccess::kGameHomePathValue, "");
    Store(kGameFolderValue, q3a);
    Machine machine(root);
    frmMain form(machine);
    form.Load();
    EXPECT_EQ(form.lblBasePath->Caption(), root + "/usr/games");
    EXPECT_EQ(form.lblHomePath->Caption(), q3a);
    EXPECT_EQ(Items(*form.lstMap), std::vector<std::string>{"mine"});
    // Still there for an older Zarnith.
    EXPECT_EQ(Stored(kGameFolderValue), q3a);
}

// The maps of the base path's data folder are listed too where it is writable (a game
// unpacked in the user's folder), the user's first; each map builds in its own folder. A data
// folder that appears while Zarnith runs is taken at the next activation.
TEST(GameFolderPosix, TheMapListReadsBothPathsAndTheRefreshSeesANewDataFolder) {
    OwnHome home;
    const std::string root = home.Root();
    const std::string game = root + "/games/oa";
    StorePrograms(game + "/openarena.x86_64", root + "/tools");
    const std::string user = home.Home() + "/.openarena";
    Machine machine(root);
    frmMain form(machine);
    form.Load();
    EXPECT_EQ(form.g.DataFolder, "baseq3");
    EXPECT_FALSE(fs::exists(user + "/baseq3")) << "made for a data folder the game lacks";
    EXPECT_TRUE(Items(*form.lstMap).empty());

    MakeFile(game + "/baseoa/maps/both.map");
    MakeFile(game + "/baseoa/maps/shipped.map");
    MakeFile(user + "/baseoa/maps/both.map");
    MakeBotsArchive(game + "/baseoa/pak0.pk3", {"Sarge"});
    form.window.UserActivate();
    EXPECT_EQ(form.g.DataFolder, "baseoa");
    EXPECT_EQ(Items(*form.lstMap), (std::vector<std::string>{"both", "shipped"}));
    EXPECT_EQ(Items(form.lstBots(kExcludeList)), std::vector<std::string>{"Sarge"});
    EXPECT_EQ(Items(*form.lstDataFolder),
              (std::vector<std::string>{"(automatic: baseoa)", "baseoa"}));
    ASSERT_TRUE(form.lstMap->UserSelect(0));
    EXPECT_EQ(PlanBuild(form.ReadBuildRequest()).stageFolder, user + "/baseoa/maps/");
    ASSERT_TRUE(form.lstMap->UserSelect(1));
    const BuildPlan plan = PlanBuild(form.ReadBuildRequest());
    EXPECT_EQ(plan.stageFolder, game + "/baseoa/maps/");
    EXPECT_EQ(plan.stages.front().words.back(), game + "/baseoa/maps/shipped.map");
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
