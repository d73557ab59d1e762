// A command in its two forms, the Windows line and the words, and the path rules with
// either separator.
#include <gtest/gtest.h>

#include "platform/memory/memory_machine.h"
#include "runner/build_log.h"
#include "runner/build_plan.h"
#include "settings/registry_access.h"

namespace zarnith {
namespace {

TEST(Paths, TheRulesTakeTheirSeparatorFromTheStyle) {
    struct Case {
        PathStyle style;
        const char* path;
        const char* folder;        // FolderOf
        const char* withoutEnd;    // FolderWithoutEnd of the folder
        const char* baseq3Maps;    // MapsFolderIn(folder, "baseq3")
        const char* childScripts;  // ChildPath(folder without its end, "scripts")
    };
    const Case cases[] = {
        {kWindowsPaths, "C:\\Games\\Quake3\\quake3.exe", "C:\\Games\\Quake3\\", "C:\\Games\\Quake3",
         "C:\\Games\\Quake3\\baseq3\\maps\\", "C:\\Games\\Quake3\\scripts"},
        {kWindowsPaths, "D:\\quake3.exe", "D:\\", "D:\\", "D:\\baseq3\\maps\\", "D:\\scripts"},
        {kWindowsPaths, "\\\\server\\q3\\quake3.exe", "\\\\server\\q3\\", "\\\\server\\q3",
         "\\\\server\\q3\\baseq3\\maps\\", "\\\\server\\q3\\scripts"},
        {kPosixPaths, "/usr/games/ioquake3", "/usr/games/", "/usr/games", "/usr/games/baseq3/maps/",
         "/usr/games/scripts"},
        {kPosixPaths, "/home/u/.q3a/ioq3ded", "/home/u/.q3a/", "/home/u/.q3a",
         "/home/u/.q3a/baseq3/maps/", "/home/u/.q3a/scripts"},
        {kPosixPaths, "/ioquake3", "/", "/", "/baseq3/maps/", "/scripts"},
        // A backslash is a letter of a Linux name, a slash no Windows separator here.
        {kPosixPaths, "/home/u/a\\b/ioquake3", "/home/u/a\\b/", "/home/u/a\\b",
         "/home/u/a\\b/baseq3/maps/", "/home/u/a\\b/scripts"},
        {kWindowsPaths, "ioquake3", "", "", "baseq3\\maps\\", "scripts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string folder = FolderOf(c.path, c.style);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(GameFolder(c.path, c.style), c.folder);
        EXPECT_EQ(FolderWithoutEnd(folder, c.style), c.withoutEnd);
        EXPECT_EQ(MapsFolderIn(folder, "baseq3", c.style), c.baseq3Maps);
        EXPECT_EQ(ChildPath(FolderWithoutEnd(folder, c.style), "scripts", c.style), c.childScripts);
        EXPECT_EQ(ChildPath(folder, "scripts", c.style), c.childScripts);
    }
    EXPECT_EQ(FolderOf("C:\\Games\\quake3.exe", kPosixPaths), "");
}

// A game folder given without its last separator, as a folder chosen on its own comes,
// finds the same data folders as the game program's folder does.
TEST(Paths, AGameFolderFindsItsDataWithOrWithoutItsLastSeparator) {
    using namespace modRegistryAccess;
    MemoryMachine machine;
    machine.MakeFolder("C:\\Games\\OA\\baseoa\\maps");
    machine.MakeFile("C:\\Games\\OA\\my mod\\zz.pk3");
    machine.MakeFolder("C:\\Games\\OA\\empty");
    for (const char* folder : {"C:\\Games\\OA\\", "C:\\Games\\OA"}) {
        SCOPED_TRACE(folder);
        const GamePaths game = GamePaths::Both(folder);
        EXPECT_EQ(GameDataFolder(machine, game), "baseoa");
        EXPECT_EQ(DataFolderChoices(machine, game), (std::vector<std::string>{"baseoa", "my mod"}));
        EXPECT_EQ(RosterFolders(machine, game, "my mod"),
                  (std::vector<std::string>{"C:\\Games\\OA\\baseoa", "C:\\Games\\OA\\my mod"}));
        EXPECT_EQ(MapsFolderIn(folder, "baseoa", machine.Paths()), "C:\\Games\\OA\\baseoa\\maps\\");
    }
}

// Whatever a map is called, Windows gets the line it always had and every program the name
// as one word: the C run time splits the line into exactly the words a POSIX start passes.
TEST(CommandLine, AMapNameIsOneWordInBothForms) {
    const StagePageValue normal{kModeNormal, {}, {}};
    const StagePaths windows{"C:\\Games\\Quake3\\q3map.exe", "C:\\Games\\Quake3\\baseq3\\maps\\",
                             ""};
    const LaunchValue game{true, false, true, std::nullopt, std::nullopt, {}};
    struct Case {
        const char* name;
        const char* visLine;   // on Windows
        const char* gameLine;  // on Windows, after the program
    };
    const Case cases[] = {
        {"mymap",
         "\"C:\\Games\\Quake3\\q3map.exe\" -vis \"C:\\Games\\Quake3\\baseq3\\maps\\mymap.bsp\"",
         "+set sv_pure 0 +devmap \"mymap\""},
        {"my  map",
         "\"C:\\Games\\Quake3\\q3map.exe\" -vis \"C:\\Games\\Quake3\\baseq3\\maps\\my  map.bsp\"",
         "+set sv_pure 0 +devmap \"my  map\""},
        {"$HOME's map",
         "\"C:\\Games\\Quake3\\q3map.exe\" -vis \"C:\\Games\\Quake3\\baseq3\\maps\\$HOME's "
         "map.bsp\"",
         "+set sv_pure 0 +devmap \"$HOME's map\""},
        {"-map",
         "\"C:\\Games\\Quake3\\q3map.exe\" -vis \"C:\\Games\\Quake3\\baseq3\\maps\\-map.bsp\"",
         "+set sv_pure 0 +devmap \"-map\""},
        {"a\\b",
         "\"C:\\Games\\Quake3\\q3map.exe\" -vis \"C:\\Games\\Quake3\\baseq3\\maps\\a\\b.bsp\"",
         "+set sv_pure 0 +devmap \"a\\b\""},
        // No Windows name holds a quote, a Linux one can: escaped as the C run time reads it,
        // with the backslashes before it doubled.
        {"say \"hi\"",
         "\"C:\\Games\\Quake3\\q3map.exe\" -vis \"C:\\Games\\Quake3\\baseq3\\maps\\say "
         "\\\"hi\\\".bsp\"",
         "+set sv_pure 0 +devmap \"say \\\"hi\\\"\""},
        {"end\\",
         "\"C:\\Games\\Quake3\\q3map.exe\" -vis \"C:\\Games\\Quake3\\baseq3\\maps\\end\\.bsp\"",
         "+set sv_pure 0 +devmap \"end\\\\\""},
        {"q\\\"",
         "\"C:\\Games\\Quake3\\q3map.exe\" -vis \"C:\\Games\\Quake3\\baseq3\\maps\\q\\\\\\\".bsp\"",
         "+set sv_pure 0 +devmap \"q\\\\\\\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagePaths paths = windows;
        paths.mapName = c.name;
        const CommandLine vis = *StageLine(kStages[1], normal, paths);
        EXPECT_EQ(WindowsCommandLine(vis), c.visLine);
        const std::vector<std::string> visWords = {paths.program, "-vis",
                                                   paths.mapsFolder + c.name + ".bsp"};
        EXPECT_EQ(CommandWords(vis), visWords);
        EXPECT_EQ(CommandWords(WindowsCommandLine(vis)), visWords);

        const CommandLine launch = LaunchLine(game, "C:\\Q3\\quake3.exe", c.name);
        EXPECT_EQ(WindowsCommandLine(launch), std::string("\"C:\\Q3\\quake3.exe\" ") + c.gameLine);
        const std::vector<std::string> gameWords = {
            "C:\\Q3\\quake3.exe", "+set", "sv_pure", "0", "+devmap", c.name};
        EXPECT_EQ(CommandWords(launch), gameWords);
        EXPECT_EQ(CommandWords(WindowsCommandLine(launch)), gameWords);
    }
}

// The words of every part: the typed text and a number's box as the C run time splits them,
// so the same text means the same words on Linux; on Windows all goes in as it always has.
TEST(CommandLine, TypedTextKeepsItsBlanksOnWindowsAndSplitsIntoTheSameWordsEverywhere) {
    struct Case {
        const char* name;
        CommandLine line;
        const char* windows;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"switches bare, a number as typed, other switches as typed",
         CommandLine{}
             .Quoted("C:\\q3map.exe")
             .Bare("-threads")
             .Typed(" 3")
             .Typed("-meta  -samples 2\t")
             .Quoted("C:\\m.map"),
         "\"C:\\q3map.exe\" -threads  3 -meta  -samples 2\t \"C:\\m.map\"",
         {"C:\\q3map.exe", "-threads", "3", "-meta", "-samples", "2", "C:\\m.map"}},
        {"backslashes typed without a quote stay as they are",
         CommandLine{}.Quoted("/usr/bin/q3map2").Typed("-fs_path C:\\x\\ a\\\\b").Quoted("/m.map"),
         "\"/usr/bin/q3map2\" -fs_path C:\\x\\ a\\\\b \"/m.map\"",
         {"/usr/bin/q3map2", "-fs_path", "C:\\x\\", "a\\\\b", "/m.map"}},
        {"blank text is no word",
         CommandLine{}.Quoted("q").Typed(" \t ").Typed(""),
         "\"q\"",
         {"q"}},
        {"a drive's root keeps its backslash, doubled before the closing quote",
         CommandLine{}.Quoted("q3map2").Bare("-fs_basepath").Quoted("D:\\"),
         "\"q3map2\" -fs_basepath \"D:\\\\\"",
         {"q3map2", "-fs_basepath", "D:\\"}},
        {"an empty word stays a word",
         CommandLine{}.Quoted("q").Quoted(""),
         "\"q\" \"\"",
         {"q", ""}},
        {"a kept line is its text",
         CommandLine::FromText("\"C:\\a b\\q.exe\" -x \"m s.bsp\""),
         "\"C:\\a b\\q.exe\" -x \"m s.bsp\"",
         {"C:\\a b\\q.exe", "-x", "m s.bsp"}},
        {"no text, no line", CommandLine::FromText(""), "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowsCommandLine(c.line), c.windows);
        EXPECT_EQ(CommandWords(c.line), c.words);
        EXPECT_EQ(CommandWords(WindowsCommandLine(c.line)), c.words);
    }
}

// With the slash, a plan's paths, words and folders are Linux paths throughout.
TEST(BuildPlan, WithSlashesEveryPathOfThePlanIsALinuxPath) {
    const StagePageValue normal{kModeNormal, {}, {}};
    const ProgramLocations programs{{"/usr/games/ioquake3", "/usr/bin/q3map2", "/usr/bin/bspc"}};
    BuildRequest request{{normal, normal, normal, {kModeNormal, {}, std::string("-reach")}},
                         {"", "", "", ""},
                         LaunchValue{true, true, true, 3, 1, {"Sarge"}},
                         programs,
                         "/home/u/.q3a/baseq3/maps/",
                         "my map",
                         false,
                         false,
                         "baseq3",
                         kPosixPaths};
    const BuildPlan plan = PlanBuild(request);
    const std::string map = "/home/u/.q3a/baseq3/maps/my map";
    EXPECT_EQ(plan.stages[0].words, (std::vector<std::string>{"/usr/bin/q3map2", "-fs_basepath",
                                                              "/usr/games", map + ".map"}));
    EXPECT_EQ(plan.stages[3].words,
              (std::vector<std::string>{"/usr/bin/bspc", "-bsp2aas", map + ".bsp", "-noverbose"}));
    EXPECT_EQ(plan.stages[0].leakTrace, map + ".lin");
    EXPECT_EQ(plan.logPath, map + ".log");
    EXPECT_EQ(plan.gameFolder, "/usr/games/");
    EXPECT_EQ(plan.stageFolder, "/home/u/.q3a/baseq3/maps/");
    EXPECT_EQ(CommandWords(plan.gameLine),
              (std::vector<std::string>{"/usr/games/ioquake3", "+set", "sv_pure", "0", "+set",
                                        "g_gametype", "4", "+devmap", "my map", "+addbot", "Sarge",
                                        "2"}));
    for (const PlannedStage& stage : plan.stages) {
        EXPECT_EQ(stage.command, WindowsCommandLine(stage.line)) << stage.row->name;
        EXPECT_EQ(stage.words, CommandWords(stage.line)) << stage.row->name;
    }
    EXPECT_EQ(plan.gameCommand, WindowsCommandLine(plan.gameLine));
}

// A stage starts from its line: the machine receives the words, not a line to parse back.
TEST(CommandLine, AStageStartsFromItsLine) {
    MemoryMachine machine;
    machine.MakeFolder("C:\\maps");
    machine.AddProgram("C:\\Tools 2\\q3map.exe", 0, "");
    const CommandLine line =
        CommandLine{}.Quoted("C:\\Tools 2\\q3map.exe").Bare("-vis").Quoted("C:\\maps\\a \"b\".bsp");
    for (bool capture : {false, true}) {
        BuildLog log(machine, capture, "C:\\maps\\m.log");
        const std::unique_ptr<StageProcess> stage = machine.StartStage({line, "C:\\maps", capture});
        ASSERT_TRUE(stage);
        log.Started(kStages[1], line, *stage);
        EXPECT_EQ(machine.Started().back().commandLine, WindowsCommandLine(line));
        EXPECT_EQ(
            machine.Started().back().words,
            (std::vector<std::string>{"C:\\Tools 2\\q3map.exe", "-vis", "C:\\maps\\a \"b\".bsp"}));
        while (!log.Wait(*stage, 250)) {
        }
    }
}

}  // namespace
}  // namespace zarnith
