// The stage and game command lines, composed from the window's state.
#include <gtest/gtest.h>

#include "launch/launch_command.h"
#include "options/numbers.h"
#include "options/stage_command.h"
#include "platform/memory/memory_machine.h"
#include "runner/batch_file.h"
#include "runner/build_plan.h"
#include "runner/stage_time.h"
#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith {
namespace {

// Pasted or typed text of every kind: only a plain decimal number that the tool takes as
// meant counts.
// A thread count as the tools read it with atoi, within their tables of 64 threads.
TEST(NumberTest, AThreadCountIsAWholeNumberTheToolsTakeAScaleIsAboveZero) {
    // A thread count must be whole and from 1 to 64, a scale any plain decimal above zero, so "2."
    // and "0.5" are scales only. "064" is 64 in decimal, not octal. Blanks around a number pass,
    // tabs and line breaks do not. An exponent is not plain, so "1e308" fails both. "4294967298"
    // is 2 to the 32nd plus 2 and would wrap to a valid 2 in 32 bits, so it must be refused as a
    // thread count by its real size.
    struct Case {
        std::string text;
        bool thread, scale;
    } cases[] = {{"2", true, true},
                 {"12", true, true},
                 {"0.6", false, true},
                 {"0.4", false, true},
                 {"0.5", false, true},
                 {".5", false, true},
                 {"0.0001", false, true},
                 {" 3", true, true},
                 {"3 ", true, true},
                 {"+2", true, true},
                 {"2.", false, true},
                 {"1.5", false, true},
                 {"2.5", false, true},
                 {"2.0", false, true},
                 {"1", true, true},
                 {"64", true, true},
                 {"064", true, true},
                 {"65", false, true},
                 {"100", false, true},
                 {"0", false, false},
                 {"-0", false, false},
                 {"0.000", false, false},
                 {"-3", false, false},
                 {"-0.4", false, false},
                 {"", false, false},
                 {"   ", false, false},
                 {"abc", false, false},
                 {"1e3", false, false},
                 {"1e308", false, false},
                 {"0x10", false, false},
                 {"2x", false, false},
                 {"--2", false, false},
                 {"++2", false, false},
                 {"1 2", false, false},
                 {"&h10", false, false},
                 {".", false, false},
                 {"+", false, false},
                 {"2\r\n", false, false},
                 {"\t2", false, false},
                 {"2\x01", false, false},
                 {"99999999999999999999", false, true},
                 {"4294967298", false, true},
                 {std::string(300, '9'), false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(CountsAsNumber(NumberKind::Threads, c.text), c.thread) << '"' << c.text << '"';
        EXPECT_EQ(CountsAsNumber(NumberKind::Scale, c.text), c.scale) << '"' << c.text << '"';
        // A switch of kind None takes no number, so even a good number such as "2" must not count
        // for it.
        EXPECT_FALSE(CountsAsNumber(NumberKind::None, c.text)) << '"' << c.text << '"';
    }
}

// A half goes to the even second: 500 ms gives 0, 1500 and 2500 both give 2, 3500 gives 4, while
// 501 is past the half and gives 1. Hours do not wrap at a day or at two digits: 360005000 ms is
// 360005 seconds, which is 100 hours and 5 seconds.
TEST(StageTime, SecondsRoundHalfToEvenAndHoursKeepTwoDigitsAtLeast) {
    struct Case {
        // The largest value of this type, 4294967295 ms, rounds to 4294967 seconds: 1193 hours
        // take 4294800, and the 167 left are 2:47.
        std::uint32_t ms;
        const char* caption;
    } cases[] = {{0, "Bsp 00:00:00"},          {499, "Bsp 00:00:00"},
                 {500, "Bsp 00:00:00"},        {501, "Bsp 00:00:01"},
                 {1500, "Bsp 00:00:02"},       {2500, "Bsp 00:00:02"},
                 {3500, "Bsp 00:00:04"},       {3723000, "Bsp 01:02:03"},
                 {360005000, "Bsp 100:00:05"}, {4294967295u, "Bsp 1193:02:47"}};
    for (const Case& c : cases) EXPECT_EQ(StageTimeCaption("Bsp ", c.ms), c.caption) << c.ms;
}

// The rules on plain values: where the mode, the operation and the switches' order go, and
// that only a live switch counts, with its number only when its box holds one.
TEST(StageCommand, ComposesFromThePagesValue) {
    // Program, maps folder and map name. The name and its extension are put straight after the
    // folder, which therefore ends in a backslash.
    const StagePaths paths{"C:\\q3map.exe", "C:\\maps\\", "m"};
    const StageRow& bsp = kStages[0];
    const StageRow& bspc = kStages[3];
    // The switches are picked by their place in the stage's table: 0 is -draw, 16 is -v and 18 is
    // -threads. Moving rows in kStages would change what the cases below tick.
    const SwitchRow& draw = bsp.switches[0];
    const SwitchRow& verbose = bsp.switches[16];
    const SwitchRow& threads = bsp.switches[18];
    struct Case {
        const char* name;
        const StageRow& stage;
        StagePageValue page;
        // Two kinds of nothing are kept apart: no value means that the old command stays, an empty
        // string means that the stage does not run.
        std::optional<std::string> expected;
    };
    // A switch value is its row, whether it is ticked, whether it is enabled, and its box's text.
    // It goes in only when ticked and enabled, and one that needs a number also needs a text that
    // counts, so -threads with "x" vanishes whole instead of leaving a bare -threads. Bsp has its
    // switches before the map; Bspc has the operation first, then the map, then the switches. The
    // operation counts only in Custom: "-reach" on a Normal page still gives -bsp2aas.
    const Case cases[] = {
        {"no mode keeps the old command", bsp, {std::nullopt, {}, {}}, std::nullopt},
        {"None", bsp, {kModeNone, {{&draw, true, true, ""}}, {}}, ""},
        {"live switches in order, the command text, a number that counts",
         bsp,
         {kModeCustom,
          {{&draw, true, true, ""}, {&verbose, true, true, ""}, {&threads, true, true, "3"}},
          {}},
         "\"C:\\q3map.exe\" -draw -v -threads 3 \"C:\\maps\\m.map\""},
        {"unchecked or disabled switches, and a switch whose box holds no number",
         bsp,
         {kModeCustom,
          {{&draw, false, true, ""}, {&verbose, true, false, ""}, {&threads, true, true, "x"}},
          {}},
         "\"C:\\q3map.exe\" \"C:\\maps\\m.map\""},
        {"Bspc Normal: fixed operation, the map, then -noverbose",
         bspc,
         {kModeNormal, {}, std::string("-reach")},
         "\"C:\\q3map.exe\" -bsp2aas \"C:\\maps\\m.bsp\" -noverbose"},
        {"Bspc Custom: the chosen operation, the map, then the switches",
         bspc,
         {kModeCustom, {{&bspc.switches[1], true, true, ""}}, std::string("-cluster")},
         "\"C:\\q3map.exe\" -cluster \"C:\\maps\\m.bsp\" -freetree"},
        {"Bspc Custom without an operation",
         bspc,
         {kModeCustom, {}, std::string()},
         "\"C:\\q3map.exe\" \"C:\\maps\\m.bsp\""},
        {"other switches trimmed, after the switches, before the map",
         bsp,
         {kModeCustom, {{&draw, true, true, ""}}, {}, "  -meta -samples 2\t "},
         "\"C:\\q3map.exe\" -draw -meta -samples 2 \"C:\\maps\\m.map\""},
        {"other switches outside Custom add nothing",
         bsp,
         {kModeNormal, {}, {}, "-meta"},
         "\"C:\\q3map.exe\" \"C:\\maps\\m.map\""},
        {"blank other switches add nothing",
         bsp,
         {kModeCustom, {}, {}, "   "},
         "\"C:\\q3map.exe\" \"C:\\maps\\m.map\""},
        {"Bspc: other switches after the operation's map and switches",
         bspc,
         {kModeCustom,
          {{&bspc.switches[1], true, true, ""}},
          std::string("-reach"),
          "-forcesidesvisible"},
         "\"C:\\q3map.exe\" -reach \"C:\\maps\\m.bsp\" -freetree -forcesidesvisible"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StageCommand(c.stage, c.page, paths), c.expected) << c.name;
}

// A whole build from plain values, with no window: each stage's command line and words, the
// game after it, where the runners run and which one.
TEST(BuildPlan, FollowsThePagesTheLaunchValueAndTheProgramLocations) {
    const SwitchRow& lightThreads = kStages[2].switches[8];
    // Names the four pages in the order of kStages, because a plan matches a page to its stage by
    // position alone.
    auto pages = [](StagePageValue bsp, StagePageValue vis, StagePageValue light,
                    StagePageValue bspc) {
        return std::vector<StagePageValue>{bsp, vis, light, bspc};
    };
    const StagePageValue normal{kModeNormal, {}, {}}, none{kModeNone, {}, {}};
    // The operation chosen here is not the one expected: in Normal, Bspc's command holds -bsp2aas
    // whatever the page has selected.
    const StagePageValue bspcNormal{kModeNormal, {}, std::string("-reach")};
    // The order is game, map compiler, bspc. The game's folder has a blank, so a path left without
    // quotes would fall into two words.
    const ProgramLocations programs{
        {"C:\\Games\\Quake 3\\quake3.exe", "C:\\Tools\\q3map.exe", "C:\\Tools\\bspc.exe"}};
    // The page's numbers are not the game's: game type 3 becomes g_gametype 4, and skill 1 becomes
    // the 2 after each bot. The third flag chooses +devmap; when it is false the line has
    // +spdevmap.
    LaunchValue game{true, true, true, 3, 1, {"Sarge", "Grunt"}};
    struct Case {
        const char* name;
        BuildRequest request;
        std::vector<std::string> commands;
        // In the second case Bsp is None, so the first stage that runs is Vis, and its kept
        // command "old vis" splits into two words.
        std::vector<std::string> firstWords;  // of the first stage that runs
        std::string gameCommand;
    };
    // Texts that no composition could produce, so finding one in a plan proves that it was kept.
    // Only the Vis page without a mode may show its own.
    const std::vector<std::string> previous = {"old bsp", "old vis", "old light", "old bspc"};
    const Case cases[] = {
        {"every stage Normal, a game with bots, the direct build",
         {pages(normal, normal, normal, bspcNormal), previous, game, programs,
          "C:\\Games\\Quake 3\\baseq3\\maps\\", "my map", false, false},
         {"\"C:\\Tools\\q3map.exe\" \"C:\\Games\\Quake 3\\baseq3\\maps\\my map.map\"",
          "\"C:\\Tools\\q3map.exe\" -vis \"C:\\Games\\Quake 3\\baseq3\\maps\\my map.bsp\"",
          "\"C:\\Tools\\q3map.exe\" -light \"C:\\Games\\Quake 3\\baseq3\\maps\\my map.bsp\"",
          "\"C:\\Tools\\bspc.exe\" -bsp2aas \"C:\\Games\\Quake 3\\baseq3\\maps\\my map.bsp\" "
          "-noverbose"},
         {"C:\\Tools\\q3map.exe", "C:\\Games\\Quake 3\\baseq3\\maps\\my map.map"},
         "\"C:\\Games\\Quake 3\\quake3.exe\" +set sv_pure 0 +set g_gametype 4 +devmap \"my map\" "
         "+addbot Sarge 2 +addbot Grunt 2"},
        {"None runs nothing, no mode keeps the old command, no game",
         {pages(none, {std::nullopt, {}, {}},
                {kModeCustom, {{&lightThreads, true, true, "4"}}, {}, "-fast"}, none),
          previous, LaunchValue{}, programs, "C:\\maps\\", "m", true, true},
         {"", "old vis", "\"C:\\Tools\\q3map.exe\" -light -threads 4 -fast \"C:\\maps\\m.bsp\"",
          ""},
         {"old", "vis"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuildPlan plan = PlanBuild(c.request);
        // An assertion, since the loop below indexes the plan's stages by the table's size.
        ASSERT_EQ(plan.stages.size(), kStages.size());
        for (std::size_t i = 0; i < kStages.size(); ++i) {
            // The addresses are compared: a planned stage must point at the row in kStages and not
            // at a copy of it.
            EXPECT_EQ(plan.stages[i].row, &kStages[i]);
            EXPECT_EQ(plan.stages[i].command, c.commands[i]) << kStages[i].name;
        }
        for (const PlannedStage& stage : plan.stages) {
            // An empty command marks a stage that does not run. It is passed over, and the loop
            // ends after the first one that does run.
            if (stage.command.empty()) continue;
            EXPECT_EQ(stage.words, c.firstWords);
            break;
        }
        EXPECT_EQ(plan.gameCommand, c.gameCommand);
        EXPECT_EQ(plan.gameFolder, GameFolder(c.request.programs[Program::Game], kWindowsPaths));
        // The log lies beside the map and takes its name, so "C:\\maps\\" and "m" give
        // C:\\maps\\m.log.
        EXPECT_EQ(plan.logPath, c.request.mapsFolder + c.request.mapName + ".log");
        EXPECT_EQ(plan.useBatch, c.request.useBatch);
        EXPECT_EQ(plan.showCompileWindow, c.request.showCompileWindow);
    }
    // Switches and their numbers are words of their own; quotes group and go.
    EXPECT_EQ(CommandWords("\"C:\\a b\\q3map.exe\" -light -threads 4  -fast \"C:\\m s\\m.bsp\""),
              (std::vector<std::string>{"C:\\a b\\q3map.exe", "-light", "-threads", "4", "-fast",
                                        "C:\\m s\\m.bsp"}));
    // A pair of quotes with nothing between them is still a word, an empty one, and must not be
    // dropped as a blank would be.
    EXPECT_EQ(CommandWords("\"\" x"), (std::vector<std::string>{"", "x"}));
    // A root folder's doubled backslash is one; an odd one before a quote makes it literal.
    EXPECT_EQ(CommandWords("q3map2 -fs_basepath \"D:\\\\\" a\\b \"c\\\"d\""),
              (std::vector<std::string>{"q3map2", "-fs_basepath", "D:\\", "a\\b", "c\"d"}));
}

// The text is placed in a command line as typed. A double quote would change where the later words
// begin and end, and a line break would split the line. A percent sign and single quotes are let
// through here; the batch file doubles the percent when it is written.
TEST(StageCommand, OtherSwitchesThatWouldChangeTheLineAreRefused) {
    for (const char* text : {"-a \"b\"", "\"", "-a\r\n-b", "-a\n", "-a\r"})
        EXPECT_FALSE(OtherSwitchesAllowed(text)) << text;
    for (const char* text : {"", "-meta -samples 2", "100%", "-a 'b'"}) {
        EXPECT_TRUE(OtherSwitchesAllowed(text)) << text;
        EXPECT_EQ(OtherSwitchesFound(text), "") << text;
    }
    // The refusal says which it found.
    EXPECT_EQ(OtherSwitchesFound("-a \"b\""), "It holds a double quote.");
    EXPECT_EQ(OtherSwitchesFound("-a\n"), "It holds a line break.");
    EXPECT_EQ(OtherSwitchesFound("-a\r"), "It holds a line break.");
    // A carriage return and a line feed together count as one finding, the same as either of them
    // alone, and a quote is named before it.
    EXPECT_EQ(OtherSwitchesFound("\"-a\r\n"), "It holds a double quote and a line break.");
}

// What Build's question says of a number left out, and of which switches.
TEST(NumberTest, ALeftOutNumberIsNamedWithWhyOnlyWhereItsSwitchIsLiveInAStageThatRuns) {
    EXPECT_EQ(NumberProblem(NumberKind::Scale, "abc"), "\"abc\" is not a number above 0");
    EXPECT_EQ(NumberProblem(NumberKind::Scale, "-0"), "\"-0\" is not a number above 0");
    EXPECT_EQ(NumberProblem(NumberKind::Threads, "0.4"),
              "\"0.4\" is not a whole number of threads from 1 to 64");
    // A box with only blanks is described as empty instead of being quoted, since quoted blanks
    // would tell the user little.
    EXPECT_EQ(NumberProblem(NumberKind::Threads, "  "), "the box is empty");
    EXPECT_EQ(NumberProblem(NumberKind::Scale, ""), "the box is empty");
    EXPECT_EQ(NumberProblem(NumberKind::Threads, "0.6"),
              "\"0.6\" is not a whole number of threads from 1 to 64");
    // An empty answer means no problem: 64 is still within the limit, and a switch without a
    // number has nothing to complain about.
    EXPECT_EQ(NumberProblem(NumberKind::Threads, "64"), "");
    EXPECT_EQ(NumberProblem(NumberKind::None, "abc"), "");

    const StageRow& bsp = kStages[0];
    // Builds a Bsp page where each switch has the same ticks and the text "x", which counts for no
    // kind of number. The outcome then depends only on the mode and the two flags.
    auto page = [&](std::optional<int> mode, bool checked, bool enabled) {
        StagePageValue value{mode, {}, std::nullopt, ""};
        for (const SwitchRow& row : bsp.switches)
            value.switches.push_back({&row, checked, enabled, "x"});
        return value;
    };
    std::vector<std::string> every;
    // The expected list is made from the table, in its order, so a number switch added to Bsp
    // later is covered without a change here. One entry reads: -threads: "x" is not a whole number
    // of threads from 1 to 64.
    for (const SwitchRow& row : bsp.switches)
        if (row.number != NumberKind::None)
            every.push_back(row.commandText + std::string(": ") + NumberProblem(row.number, "x"));
    // Without this, a table with no number switches would make both sides empty and the
    // comparisons below would prove nothing.
    ASSERT_FALSE(every.empty());
    EXPECT_EQ(DroppedNumbers(page(kModeCustom, true, true)), every);
    // Normal gives the same list as Custom. What leaves a switch out here is its enabled flag and
    // not the mode, so the caller must pass the flag as the page shows it.
    EXPECT_EQ(DroppedNumbers(page(kModeNormal, true, true)), every);
    // From here each line takes away one condition, the mode, the tick or the enabled flag, and
    // each alone must empty the list.
    EXPECT_TRUE(DroppedNumbers(page(kModeNone, true, true)).empty());
    EXPECT_TRUE(DroppedNumbers(page(std::nullopt, true, true)).empty());
    EXPECT_TRUE(DroppedNumbers(page(kModeCustom, false, true)).empty());
    EXPECT_TRUE(DroppedNumbers(page(kModeCustom, true, false)).empty());
}

TEST(LaunchCommand, ComposesFromThePagesValue) {
    // Type 3 is written as 4, skill 0 as 1, and the false third flag gives +spdevmap. Game type,
    // map and bots must follow in that order.
    LaunchValue launch{true, true, false, 3, 0, {"Sarge", "Doom"}};
    EXPECT_EQ(LaunchCommand(launch, "C:\\q3\\quake3.exe", "my map"),
              "\"C:\\q3\\quake3.exe\" +set sv_pure 0 +set g_gametype 4 +spdevmap \"my map\" "
              "+addbot Sarge 1 +addbot Doom 1");
    // The other values stay as they were, so the empty result comes from runGame alone.
    launch.runGame = false;
    EXPECT_EQ(LaunchCommand(launch, "C:\\q3\\quake3.exe", "m"), "");
}

TEST(LaunchCommand, QuotesABotNameOnlyWhereTheEngineWouldCutIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sarge", "Sarge"},
        {"Cyber-Garg", "Cyber-Garg"},
        {"S_Marine", "S_Marine"},
        {"Name With Blank", "\"Name With Blank\""},
        {"Tab\there", "\"Tab\there\""},
        {"A+B", "\"A+B\""},
        {"Semi;Colon", "\"Semi;Colon\""},
        {"Slash//Two", "\"Slash//Two\""},
        {"Star/*Bot", "\"Star/*Bot\""},
        {"One/Slash", "One/Slash"},
    };
    for (const auto& [name, word] : cases) {
        // With no game type the g_gametype setting is left out altogether. Skill 2 is written as
        // 3.
        LaunchValue launch{true, true, true, std::nullopt, 2, {name}};
        EXPECT_EQ(LaunchCommand(launch, "q.exe", "m"),
                  std::string("\"q.exe\" +set sv_pure 0 +devmap \"m\" +addbot ") + word + " 3");
    }
}

// The engine's POSIX builds join their argv again, quoting only a word with a blank: a word
// it would cut otherwise carries its quotes, so that the joined line reads as on Windows.
TEST(LaunchCommand, OnPosixAWordTheEngineWouldCutCarriesItsOwnQuotes) {
    const struct {
        // First what the user chose, then the words the program must receive. A null modWord means
        // that no fs_game words are expected, which is the case for an empty mod.
        const char *map, *mod, *bot, *mapWord, *modWord, *botWord;
        // False for the plain maps "oa_dm1" and "m": the Windows line quotes a map's name in any
        // case, while the engine's join would leave them bare, so the two texts differ although
        // they mean the same.
        bool cutOnly;  // every word the Windows line quotes is one the engine would cut
    } rows[] = {
        {"oa_dm1", "", "Sarge", "oa_dm1", nullptr, "Sarge", false},
        {"my map", "My Mod", "Name With Blank", "my map", "My Mod", "Name With Blank", true},
        {"oa_ctf2;sv_hostname", "Semi;Mod", "Semi;Colon", "\"oa_ctf2;sv_hostname\"", "\"Semi;Mod\"",
         "\"Semi;Colon\"", true},
        {"dm1+x", "Blank Semi;Mod", "Plus+Sign", "\"dm1+x\"", "Blank Semi;Mod", "\"Plus+Sign\"",
         true},
        {"m//x", "a/*b", "Dbl//Slash", "\"m//x\"", "\"a/*b\"", "\"Dbl//Slash\"", true},
        {"m", "", "Tab\tBot", "m", nullptr, "\"Tab\tBot\"", false},
    };
    // A word with a blank gets no quotes of its own, because the engine's join adds them. "Blank
    // Semi;Mod" therefore stays bare in spite of its semicolon: own quotes would be doubled by the
    // join. "Semi;Mod" has no blank, so it must bring its quotes along.
    for (const auto& row : rows) {
        const LaunchValue launch{true, true, true, std::nullopt, 0, {row.bot}};
        std::vector<std::string> expected{"/usr/games/q"};
        if (row.modWord) {
            expected.insert(expected.end(), {"+set", "fs_game", row.modWord});
        }
        expected.insert(expected.end(), {"+set", "sv_pure", "0", "+devmap", row.mapWord, "+addbot",
                                         row.botWord, "1"});
        // One line serves both systems: CommandWords gives the POSIX words, and WindowsCommandLine
        // gives the Windows text that they are compared with below.
        const CommandLine line = LaunchLine(launch, "/usr/games/q", row.map, row.mod);
        EXPECT_EQ(CommandWords(line), expected) << row.map;
        // What the engine makes of them: its join gives the Windows line after the program,
        // wherever the Windows line quotes a word the engine would cut.
        std::string joined;
        // Acts out the engine's join. It starts at 1, since the program is not part of what the
        // engine reads, quotes a word only for a blank, and puts a blank after each word, the last
        // one too.
        for (std::size_t i = 1; i < expected.size(); ++i) {
            const bool blank = expected[i].find(' ') != std::string::npos;
            joined += (blank ? "\"" + expected[i] + "\"" : expected[i]) + " ";
        }
        const std::string windows = WindowsCommandLine(line);
        if (row.cutOnly) {
            // Cutting at the first blank removes the program only because "/usr/games/q" has no
            // blank itself. The blank added at the end matches the one the join leaves after its
            // last word.
            EXPECT_EQ(joined, windows.substr(windows.find(' ') + 1) + " ") << row.map;
        }
    }
    // A tool's words are its argv as they are: only the engine joins its words again.
    const CommandLine tool = CommandLine{}.Quoted("/usr/bin/q3map2").Quoted("/m/a;b+c.map");
    EXPECT_EQ(CommandWords(tool), (std::vector<std::string>{"/usr/bin/q3map2", "/m/a;b+c.map"}));
}

TEST(LaunchCommand, TheGameReadsTheBotsWhoseLineKeepsWithinItsLimit) {
    // 41 characters besides the map's name: "+set sv_pure 0 +devmap "…" +addbot Sarge 0".
    const LaunchValue launch{true, true, true, std::nullopt, std::nullopt, {"Sarge"}};
    // Fills the line to the last permitted character. The 41 are 24 up to and including the
    // opening quote, 1 for the closing quote and 16 for " +addbot Sarge 0".
    const std::string fits(kEngineLineLimit - 41, 'm');
    EXPECT_EQ(EngineLineLength(LaunchCommand(launch, "q.exe", fits), "q.exe"), kEngineLineLimit);
    // The limit itself is still within bounds. With one letter more, in the next check, the only
    // bot is lost and the count falls to 0.
    EXPECT_EQ(BotsTheGameReads(launch, "q.exe", fits), 1u);
    EXPECT_EQ(BotsTheGameReads(launch, "q.exe", fits + "m"), 0u);
    LaunchValue noBots = launch;
    noBots.includeBots = false;
    // With bots not included there is nothing to lose, so the count is the whole list, 1, even for
    // the map name that is a letter too long.
    EXPECT_EQ(BotsTheGameReads(noBots, "q.exe", fits + "m"), 1u);
}

TEST(LaunchCommand, BotsPastTheEnginesLastCommandJoinIt) {
    // sv_pure, g_gametype and devmap leave 28 of the engine's 31 commands for bots.
    LaunchValue launch{true, true, true, 0, 0, {}};
    std::string expected = "\"q.exe\" +set sv_pure 0 +set g_gametype 0 +devmap \"m\"";
    // Bots 1 to 28 each take a command of their own with " +addbot". Numbers 29 and 30 are joined
    // by ";addbot" to the command of the bot before, so the line stays at 31 commands and still
    // names all 30.
    for (int i = 1; i <= 30; ++i) {
        launch.botsIn.push_back("B" + std::to_string(i));
        expected += (i <= 28 ? " +addbot B" : ";addbot B") + std::to_string(i) + " 1";
    }
    EXPECT_EQ(LaunchCommand(launch, "q.exe", "m"), expected);
    // A "+" inside quotes is no command: 28 bots still take a command each.
    launch.botsIn.resize(28);
    // Both the program's path and the map's name hold a plus sign within quotes. Were either
    // counted as a command, B28 would no longer fit and would be joined with a semicolon, and the
    // ending below would not match.
    const std::string line = LaunchCommand(launch, "C:\\Q3 +1\\q.exe", "a +b");
    EXPECT_TRUE(line.ends_with(" +addbot B27 1 +addbot B28 1")) << line;
}

TEST(LaunchCommand, AModsFolderIsNamedRightAfterTheProgramAndBaseFoldersAreNot) {
    // No bots and no skill, so the lines differ only in what the data folder adds.
    const LaunchValue launch{true, false, true, 0, std::nullopt, {}};
    const std::string tail = " +set sv_pure 0 +set g_gametype 0 +devmap \"m\"";
    const struct {
        const char* dataFolder;
        // What goes between the program and the first +set of the tail. An empty text means that
        // the folder is not named.
        const char* added;
    } rows[] = {
        {"", ""},
        {"baseq3", ""},
        {"BaseOA", ""},
        {"mymod", " +set fs_game mymod"},
        {"my-mod_2.1", " +set fs_game my-mod_2.1"},
        {"My Mod", " +set fs_game \"My Mod\""},
        {"a&b", " +set fs_game \"a&b\""},
        {"baseq3 ", " +set fs_game \"baseq3 \""},
    };
    // Base folders are recognised whatever their letter case, as "BaseOA" shows, but only by the
    // exact name: "baseq3 " with a blank at its end counts as a mod and is quoted to keep that
    // blank. "a&b" is quoted too, while letters, digits, hyphen, underscore and dot stay bare.
    for (const auto& row : rows)
        EXPECT_EQ(LaunchCommand(launch, "C:\\g\\q.exe", "m", row.dataFolder),
                  std::string("\"C:\\g\\q.exe\"") + row.added + tail)
            << row.dataFolder;
}

// Each stage that runs is followed by its stop: a status other than 0, and for Bsp its
// leak trace, jump to the lines that say so and pause; only a file that got past every
// stage starts the game. A trace of an earlier build is removed before Bsp runs.
TEST(BatchFile, EachStageStopsTheFileAtItsFailureAndTheGameComesLast) {
    // "if errorlevel 1" is true for 1 and above, so the second test is needed for negative
    // statuses. Vis has no command and leaves an empty line without checks. Percent signs are
    // doubled in commands, paths and messages, or the interpreter would read them as variables.
    // "exit /b 0" after the game keeps a good build from running on into the failure labels, which
    // share one ending at "stopped".
    EXPECT_EQ(BatchFileLines({{"Bsp", "\"q.exe\" \"C:\\m 100%.map\"", {"q.exe"}, "C:\\m 100%.lin"},
                              {"Vis", "", {}},
                              {"Bspc", "\"b.exe\" a&b", {"b.exe"}}},
                             "\"g.exe\" +devmap m"),
              (std::vector<std::string>{
                  "@echo off",
                  "if exist \"C:\\m 100%%.lin\" del \"C:\\m 100%%.lin\"",
                  "\"q.exe\" \"C:\\m 100%%.map\"",
                  "if errorlevel 1 goto Bsp_failed",
                  "if not errorlevel 0 goto Bsp_failed",
                  "if exist \"C:\\m 100%%.lin\" goto Bsp_leaked",
                  "",
                  "\"b.exe\" a^&b",
                  "if errorlevel 1 goto Bspc_failed",
                  "if not errorlevel 0 goto Bspc_failed",
                  "\"g.exe\" +devmap m",
                  "exit /b 0",
                  ":Bsp_failed",
                  "echo.",
                  "echo Bsp failed (exit status %errorlevel%), so the batch file stopped there.",
                  "goto stopped",
                  ":Bsp_leaked",
                  "echo.",
                  "echo The map leaked: its trace is \"C:\\m 100%%.lin\", so the batch file "
                  "stopped there.",
                  "goto stopped",
                  ":Bspc_failed",
                  "echo.",
                  "echo Bspc failed (exit status %errorlevel%), so the batch file stopped there.",
                  "goto stopped",
                  ":stopped",
                  "pause",
                  "exit /b 1",
              }));
    // The game alone has nothing to stop at.
    EXPECT_EQ(BatchFileLines({{"Bsp", "", {}}}, "\"g.exe\" 100%"),
              (std::vector<std::string>{"@echo off", "", "\"g.exe\" 100%%"}));
}

// Outside double quotes the command interpreter reads & | < > ^ as its own; inside them
// they are the tool's, as is every other character.
TEST(BatchFile, TheInterpretersCharactersOutsideQuotesAreEscaped) {
    struct Case {
        const char* command;
        const char* line;
    };
    // Quotes switch the escaping off and on along the line: the & in "m&^.map" stays, the one
    // after -y becomes ^&. "2>&1" turns into "2^>^&1", each character on its own. A percent sign
    // is doubled inside quotes as well, since the interpreter expands variables there too. A quote
    // that is not closed holds to the end of the line, so the & after "open stays bare.
    const Case cases[] = {
        {"\"a%b\"", "\"a%%b\""},
        {"100%%", "100%%%%"},
        {"\"q.exe\" -samples 2 & echo INJECTED> C:\\injected.txt & rem \"m.map\"",
         "\"q.exe\" -samples 2 ^& echo INJECTED^> C:\\injected.txt ^& rem \"m.map\""},
        {"\"q.exe\" a|b <c >d 2>&1 ^e ^", "\"q.exe\" a^|b ^<c ^>d 2^>^&1 ^^e ^^"},
        {"\"C:\\Q3 & <co> | ^1\\q.exe\" -x \"m&^.map\" -y&",
         "\"C:\\Q3 & <co> | ^1\\q.exe\" -x \"m&^.map\" -y^&"},
        {"\"q.exe\" -a (1) ) ( !x! 100%&", "\"q.exe\" -a (1) ) ( !x! 100%%^&"},
        {"\"q.exe\" \"open & -a", "\"q.exe\" \"open & -a"},
    };
    for (const Case& c : cases) EXPECT_EQ(BatchLine(c.command), c.line) << c.command;
}

// Between single quotes sh reads nothing of its own but the closing quote: blanks, double
// quotes, $, `, backslashes, a leading - and ; stay the word's; a quote is '\''. A stage
// that does not run is an empty line, as in the batch file; each that runs stops the
// script at its failure, Bsp at its leak trace too, and the pause waits only where a
// terminal can answer it.
TEST(ShellScript, EveryWordSingleQuotedEachStageStopsTheScriptAtItsFailure) {
    // The $? stands in the argument of stop, so the shell fills in the tool's status before the
    // function runs its own commands. In the leak message two quoted pieces touch, which makes
    // them one argument, $1. The old trace is removed before Bsp, or an earlier leak would stop a
    // good build. The game's empty last word is written as '' so that it still counts.
    EXPECT_EQ(ShellScript({{"Bsp",
                            "x",
                            {"/g/q3map", "-meta", "/g/maps/-my map's \"x\" $HOME \\a.map"},
                            "/g/maps/-my map's.lin"},
                           {"Vis", "", {}}},
                          {"/usr/games/ioquake3", "+devmap", "-it's `id`;$(id)", ""}),
              "#!/bin/sh\n"
              "stop() {\n"
              "    echo\n"
              "    echo \"$1, so the script stopped there.\"\n"
              "    if [ -t 0 ]; then printf 'Press Enter to close. '; read -r _; fi\n"
              "    exit 1\n"
              "}\n"
              "rm -f '/g/maps/-my map'\\''s.lin'\n"
              "'/g/q3map' '-meta' '/g/maps/-my map'\\''s \"x\" $HOME \\a.map' || stop \"Bsp failed "
              "(exit status $?)\"\n"
              "if [ -e '/g/maps/-my map'\\''s.lin' ]; then stop 'The map leaked: its trace is "
              "''/g/maps/-my map'\\''s.lin'; fi\n"
              "\n"
              "'/usr/games/ioquake3' '+devmap' '-it'\\''s `id`;$(id)' ''\n");
    // With no stages there is nothing that could call stop, so the function is left out, and no
    // game leaves an empty line.
    EXPECT_EQ(ShellScript({}, {}), "#!/bin/sh\n\n");
}

// A window with the factory state, the usual game paths and a map chosen.
class Composition : public ::testing::Test {
  protected:
    // The factory state is set first and the paths are written over it, so that each test starts
    // from known switches and known programs.
    Composition() : form(machine) {
        form.ResetSettings();
        form.g.Q3MapExe = "C:\\Games\\Quake3\\q3map.exe";
        form.g.BspcExe = "C:\\Games\\Quake3\\bspc.exe";
        form.g.Quake3Exe = "C:\\Games\\Quake3\\quake3.exe";
        form.g.MapsFolder = "C:\\Games\\Quake3\\baseq3\\maps\\";
        form.g.MapName = "mymap";
        // Factory state ticks these; the examples start from clear pages.
        form.chkLight(3).SetValue(0);
        form.chkBspc(5).SetValue(0);
        form.chkBspc(6).SetValue(0);
    }
    // Must stay above the form: members are built in the order they are declared, and the form's
    // constructor takes this machine.
    MemoryMachine machine;
    frmMain form;
};

TEST_F(Composition, StageCommandsFollowWhatThePagesShow) {
    const std::string q3map = "\"C:\\Games\\Quake3\\q3map.exe\"";
    const std::string bspc = "\"C:\\Games\\Quake3\\bspc.exe\"";
    // The map and bsp texts begin with a blank, so they can be appended directly to a program or
    // to its switches.
    const std::string map = " \"C:\\Games\\Quake3\\baseq3\\maps\\mymap.map\"";
    const std::string bsp = " \"C:\\Games\\Quake3\\baseq3\\maps\\mymap.bsp\"";
    struct Case {
        const char* name;
        std::function<void(frmMain&)> setUp;
        // A pointer to the member of the globals that holds the stage's command, so one loop can
        // check any of the four stages.
        const std::string modGlobals::*command;
        std::string expected;
    };
    // Several cases lean on the boxes' factory numbers: ticking switch 18 alone gives "-threads
    // 2", and -micro starts with 1. Normal keeps -threads live but not -micro or -extra, so those
    // two are ticked there and must stay out. A number goes in as typed, so " 3" leaves two blanks
    // after -threads.
    const Case cases[] = {
        {"Bsp None with switches checked",
         [](frmMain& f) { f.chkBsp(0).SetValue(1), f.optBsp(0).SetValue(true); },
         &modGlobals::BspCommand, ""},
        {"Bsp Normal", [](frmMain&) {}, &modGlobals::BspCommand, q3map + map},
        {"Bsp Normal, -threads 2", [](frmMain& f) { f.chkBsp(18).SetValue(1); },
         &modGlobals::BspCommand, q3map + " -threads 2" + map},
        {"Bsp Custom, -v (verbose)",
         [](frmMain& f) { f.optBsp(2).SetValue(true), f.chkBsp(16).SetValue(1); },
         &modGlobals::BspCommand, q3map + " -v" + map},
        {"Bsp Custom, -verboseentities unchanged",
         [](frmMain& f) { f.optBsp(2).SetValue(true), f.chkBsp(17).SetValue(1); },
         &modGlobals::BspCommand, q3map + " -verboseentities" + map},
        {"Bsp Normal, -threads with a blank before its number",
         [](frmMain& f) { f.chkBsp(18).SetValue(1), f.txtBsp(18).SetText(" 3"); },
         &modGlobals::BspCommand, q3map + " -threads  3" + map},
        {"Bsp Normal, -threads with a word is left out",
         [](frmMain& f) { f.chkBsp(18).SetValue(1), f.txtBsp(18).SetText("two & \"x\" %P%"); },
         &modGlobals::BspCommand, q3map + map},
        {"Bsp Normal, -threads with an empty box is left out",
         [](frmMain& f) { f.chkBsp(18).SetValue(1), f.txtBsp(18).SetText(""); },
         &modGlobals::BspCommand, q3map + map},
        {"Bsp Custom, -micro with its initial 1 and -threads 2",
         [](frmMain& f) {
             // The ticks alone are enough: both numbers come from the boxes as the factory fills
             // them.
             f.optBsp(2).SetValue(true), f.chkBsp(6).SetValue(1), f.chkBsp(18).SetValue(1);
         },
         &modGlobals::BspCommand, q3map + " -micro 1 -threads 2" + map},
        {"Bsp Custom, -micro 0.25",
         [](frmMain& f) {
             f.optBsp(2).SetValue(true), f.chkBsp(6).SetValue(1), f.txtBsp(6).SetText("0.25");
         },
         &modGlobals::BspCommand, q3map + " -micro 0.25" + map},
        {"Bsp Custom, -micro with 0 is left out",
         [](frmMain& f) {
             // A scale has to be above zero, so -micro is left out with its number, and the
             // command is that of a page with no switches.
             f.optBsp(2).SetValue(true), f.chkBsp(6).SetValue(1), f.txtBsp(6).SetText("0");
         },
         &modGlobals::BspCommand, q3map + map},
        {"Bsp Normal, -micro checked but disabled", [](frmMain& f) { f.chkBsp(6).SetValue(1); },
         &modGlobals::BspCommand, q3map + map},
        {"Vis Normal", [](frmMain&) {}, &modGlobals::VisCommand, q3map + " -vis" + bsp},
        {"Vis Custom, -fast",
         [](frmMain& f) { f.optVis(2).SetValue(true), f.chkVis(0).SetValue(1); },
         &modGlobals::VisCommand, q3map + " -vis -fast" + bsp},
        {"Light Normal, -extra disabled", [](frmMain& f) { f.chkLight(3).SetValue(1); },
         &modGlobals::LightCommand, q3map + " -light" + bsp},
        {"Light Custom, -extra and -threads 2",
         [](frmMain& f) {
             f.optLight(2).SetValue(true), f.chkLight(3).SetValue(1), f.chkLight(8).SetValue(1);
         },
         &modGlobals::LightCommand, q3map + " -light -extra -threads 2" + bsp},
        {"Light Custom, -point 0.4",
         [](frmMain& f) {
             f.optLight(2).SetValue(true), f.chkLight(7).SetValue(1), f.txtLight(7).SetText("0.4");
         },
         &modGlobals::LightCommand, q3map + " -light -point 0.4" + bsp},
        {"Light Custom, -area -0 and -point 1e308 are left out",
         [](frmMain& f) {
             // Two ways to fail at once: "-0" is not above zero, and "1e308" is not a plain
             // decimal. Neither switch may leave its name behind.
             f.optLight(2).SetValue(true), f.chkLight(0).SetValue(1), f.txtLight(0).SetText("-0"),
                 f.chkLight(7).SetValue(1), f.txtLight(7).SetText("1e308");
         },
         &modGlobals::LightCommand, q3map + " -light" + bsp},
        {"Light Custom, -area 1.5 goes in as typed",
         [](frmMain& f) {
             f.optLight(2).SetValue(true), f.chkLight(0).SetValue(1), f.txtLight(0).SetText("1.5");
         },
         &modGlobals::LightCommand, q3map + " -light -area 1.5" + bsp},
        {"Bspc Normal", [](frmMain&) {}, &modGlobals::BspcCommand,
         bspc + " -bsp2aas" + bsp + " -noverbose"},
        {"Bspc Normal, -threads 2", [](frmMain& f) { f.chkBspc(7).SetValue(1); },
         &modGlobals::BspcCommand, bspc + " -bsp2aas" + bsp + " -noverbose -threads 2"},
        {"Bspc Normal ignores the operation and the -noverbose switch",
         [](frmMain& f) { f.optBspcFlag(1).SetValue(true), f.chkBspc(5).SetValue(1); },
         &modGlobals::BspcCommand, bspc + " -bsp2aas" + bsp + " -noverbose"},
        {"Bspc Custom, -reach, -threads 4",
         [](frmMain& f) {
             // Switch 6, -optimize, is ticked here as well but is not expected: with -reach it
             // stays out, while the case with -bsp2aas further down has it in the command.
             f.optBspc(2).SetValue(true), f.optBspcFlag(1).SetValue(true), f.chkBspc(6).SetValue(1),
                 f.chkBspc(7).SetValue(1), f.txtBspc(7).SetText("4");
         },
         &modGlobals::BspcCommand, bspc + " -reach" + bsp + " -threads 4"},
        {"Bspc Custom, -breadthfirst",
         [](frmMain& f) { f.optBspc(2).SetValue(true), f.chkBspc(0).SetValue(1); },
         &modGlobals::BspcCommand, bspc + " -bsp2aas" + bsp + " -breadthfirst"},
        {"Bspc Custom, -bsp2aas, -optimize",
         [](frmMain& f) { f.optBspc(2).SetValue(true), f.chkBspc(6).SetValue(1); },
         &modGlobals::BspcCommand, bspc + " -bsp2aas" + bsp + " -optimize"},
        {"Bspc Custom, no operation",
         [](frmMain& f) { f.optBspc(2).SetValue(true), f.optBspcFlag(0).SetValue(false); },
         &modGlobals::BspcCommand, bspc + bsp},
    };
    for (const Case& c : cases) {
        MemoryMachine m;
        // A new form for each case, because setUp changes its controls. It is brought to the
        // fixture's state by the same steps: the factory state, then the paths, then the three
        // ticks cleared.
        frmMain f(m);
        f.ResetSettings();
        f.g = form.g;
        f.chkLight(3).SetValue(0);
        f.chkBspc(5).SetValue(0);
        f.chkBspc(6).SetValue(0);
        c.setUp(f);
        // The commands are texts in the globals, written only when composed, so this has to come
        // after the case's changes.
        f.ComposeStageCommands();
        EXPECT_EQ(f.g.*c.command, c.expected) << c.name;
    }
}

// Whatever a user types or pastes into any box: the switch goes in with that text, which
// counts as its number, or not at all; the text is stored and loaded back as it was.
TEST_F(Composition, AnyBoxTextGivesItsSwitchWithANumberOrNoSwitchAndIsKept) {
    // Texts chosen to differ by kind: "2" counts for threads and for scales, "0.4" and "+.5" only
    // for scales, and the number of twenty nines is a scale but far too many threads. The others,
    // among them control characters, a quote and a variable's name, count for neither.
    const char* const kTexts[] = {"2",
                                  "0.4",
                                  "",
                                  " ",
                                  "0",
                                  "-0",
                                  "1e308",
                                  "0x10",
                                  "2\r\n",
                                  "\t3",
                                  "\x01\x7f",
                                  "1,5",
                                  "99999999999999999999",
                                  "-2",
                                  "+.5",
                                  "3 4",
                                  "%TEMP%",
                                  "\"",
                                  "é"};
    const std::string quake3 = form.g.Quake3Exe, q3map = form.g.Q3MapExe, bspc = form.g.BspcExe;
    for (const StagePage& page : form.Stages()) {
        for (const SwitchRow& row : page.row->switches) {
            // Going through the table means that a number switch added to any stage is tried with
            // all these texts at once.
            if (row.number == NumberKind::None) continue;
            // q3map2's switches with q3map2, beside the 1999 q3map.
            const std::string compiler =
                row.compiler == Compiler::Q3Map2
                    ? q3map.substr(0, q3map.find_last_of('\\') + 1) + "q3map2.exe"
                    : q3map;
            for (const char* text : kTexts) {
                // A new machine for each text, so that settings stored for one text cannot be
                // loaded for the next.
                MemoryMachine m;
                // In the order of kPrograms, game, map compiler, bspc, because the loop pairs each
                // path with the value name at the same index.
                const std::string paths[] = {quake3, compiler, bspc};
                for (int i = 0; i < 3; ++i) {
                    m.MakeFile(paths[i]);
                    modRegistryAccess::RegWriteString(m, kHkeyCurrentUser,
                                                      modRegistryAccess::kProgramLocationsKey,
                                                      kPrograms[i].valueName, paths[i]);
                }
                frmMain f(m);
                f.ResetSettings();
                f.g = form.g;
                // Has to follow the copy of the globals above, which would otherwise bring back
                // the fixture's q3map and leave a q3map2 switch without its compiler.
                f.g.Q3MapExe = compiler;
                (*f.Stage(page.row->name)->modes)(kModeCustom).SetValue(true);
                (*f.Stage(page.row->name)->switches)(row.index).SetValue(1);
                (*f.Stage(page.row->name)->boxes)(row.index).SetText(text);
                f.ComposeStageCommands();
                // A blank after the last word, so that a switch at the end is found too.
                const std::string command = f.g.*page.row->command + " ";
                // The blank in front keeps the search from matching the end of a longer word.
                const std::string sw = std::string(" ") + row.commandText;
                const bool counts = CountsAsNumber(row.number, text);
                const std::string label =
                    std::string(page.row->name) + " " + row.caption + " \"" + text + "\"";
                // The typed text is looked for unchanged, blanks and signs included, so a number
                // that was tidied or rounded on its way would fail here.
                if (counts)
                    EXPECT_NE(command.find(sw + " " + text + " "), std::string::npos) << label;
                else  // the word after the switch would be read as its number
                    EXPECT_EQ(command.find(sw + " "), std::string::npos)
                        << label << ": " << command;
                // Build's question names exactly the switches the command leaves out.
                const std::vector<std::string> dropped =
                    DroppedNumbers(f.ReadStagePage(*f.Stage(page.row->name)));
                // The question and the command must agree: a number that went in is not asked
                // about, and one that was left out is the single entry, with its reason.
                if (counts)
                    EXPECT_TRUE(dropped.empty()) << label;
                else
                    EXPECT_EQ(dropped,
                              std::vector<std::string>{row.commandText + std::string(": ") +
                                                       NumberProblem(row.number, text)})
                        << label;

                modRegistryAccess::SaveSettings(f);
                // A second form on the same machine shares only what was stored there, so the text
                // it shows has made the whole way through the registry.
                frmMain again(m);
                modRegistryAccess::LoadSettings(again);
                // The one text that does not come back as it was is the empty one: it loads as a
                // single blank. Neither counts as a number, so the switch stays out either way.
                EXPECT_EQ((*again.Stage(page.row->name)->boxes)(row.index).Text(),
                          *text ? std::string(text) : std::string(" "))
                    << label;
            }
        }
    }
}

TEST_F(Composition, LaunchCommandFollowsTheValuesWithTheGamesOwnTypeNumbers) {
    // The part each launch begins with. The case with another program path has to spell out its
    // whole line.
    const std::string game = "\"C:\\Games\\Quake3\\quake3.exe\" +set sv_pure 0";
    struct Case {
        const char* name;
        std::function<void(frmMain&)> setUp;
        std::string expected;
    };
    // The option's index is not the engine's number: 0 and 1 stay, 2 becomes 3 and 3 becomes 4.
    // Skill index 3 becomes 4, since the page counts from 0. With no game type the setting is left
    // out, and with no launch mode the line falls back to +spdevmap.
    const Case cases[] = {
        {"bots with a skill, team deathmatch is 3",
         [](frmMain& f) {
             f.chkLaunch(1).SetValue(1), f.optGame(2).SetValue(true),
                 f.optBotSkill(3).SetValue(true);
             // Sarge is added first but Anarki comes first in the expected line: the bots are
             // taken in the list's sorted order and not in the order they were added.
             f.lstBots(0).AddItem("Sarge"), f.lstBots(0).AddItem("Anarki");
         },
         game + " +set g_gametype 3 +devmap \"mymap\" +addbot Anarki 4 +addbot Sarge 4"},
        {"free for all, SPDevMap, no bots",
         [](frmMain& f) { f.optLaunch(1).SetValue(true), f.lstBots(0).AddItem("Sarge"); },
         game + " +set g_gametype 0 +spdevmap \"mymap\""},
        {"1 on 1", [](frmMain& f) { f.optGame(1).SetValue(true); },
         game + " +set g_gametype 1 +devmap \"mymap\""},
        {"capture the flag is 4", [](frmMain& f) { f.optGame(3).SetValue(true); },
         game + " +set g_gametype 4 +devmap \"mymap\""},
        {"not ticked", [](frmMain& f) { f.chkLaunch(0).SetValue(0); }, ""},
        {"no skill selected gives skill 0",
         [](frmMain& f) {
             // Skill 2 is the one the factory state selects. Clearing it leaves none chosen, which
             // must give 0 and not drop the number from the bot's command.
             f.chkLaunch(1).SetValue(1), f.optBotSkill(2).SetValue(false),
                 f.lstBots(0).AddItem("Doom");
         },
         game + " +set g_gametype 0 +devmap \"mymap\" +addbot Doom 0"},
        {"no game type, no launch mode",
         [](frmMain& f) { f.optGame(0).SetValue(false), f.optLaunch(0).SetValue(false); },
         game + " +spdevmap \"mymap\""},
        {"bots ticked, empty Include list", [](frmMain& f) { f.chkLaunch(1).SetValue(1); },
         game + " +set g_gametype 0 +devmap \"mymap\""},
        {"values count, not the Enabled state",
         [](frmMain& f) {
             f.chkLaunch(1).SetValue(1), f.lstBots(0).AddItem("Doom"),
                 f.optBotSkill(4).SetValue(true);
             // The list and the game type are disabled after or before being filled, yet both are
             // expected in the line: unlike a stage's switches, launch values count even when
             // their control is greyed.
             f.lstBots(0).SetEnabled(false), f.optGame(1).SetEnabled(false),
                 f.optGame(1).SetValue(true);
         },
         game + " +set g_gametype 1 +devmap \"mymap\" +addbot Doom 5"},
        {"paths with blanks stay one argument",
         [](frmMain& f) {
             // The program and the map's name both hold a blank and must each come out within one
             // pair of quotes.
             f.g.Quake3Exe = "C:\\Program Files\\Quake 3\\quake3.exe", f.g.MapName = "my map";
         },
         "\"C:\\Program Files\\Quake 3\\quake3.exe\" +set sv_pure 0 +set g_gametype 0 +devmap \"my "
         "map\""},
    };
    for (const Case& c : cases) {
        MemoryMachine m;
        frmMain f(m);
        f.ResetSettings();
        f.g = form.g;
        c.setUp(f);
        // Composed twice on purpose: a composition that added to the old text or to a list of bots
        // would pass the first check and fail the second.
        f.ComposeLaunchCommand();
        EXPECT_EQ(f.g.LaunchCommand, c.expected) << c.name;
        // Nothing accumulates from one composition to the next.
        f.ComposeLaunchCommand();
        EXPECT_EQ(f.g.LaunchCommand, c.expected) << c.name << " (again)";
    }
}

// Settings stored before q3map2's switches and Bspc's -forcesidesvisible were there load as
// they were, nothing set back to the factory's; the new switches come up as the factory has
// them.
TEST(StoredSettings, SettingsStoredBeforeTheNewSwitchesLoadAsBefore) {
    const std::string paths[] = {"C:\\Games\\Quake3\\quake3.exe", "C:\\Games\\Quake3\\q3map2.exe",
                                 "C:\\Games\\Quake3\\bspc.exe"};
    // Gives a machine the three programs, both as files and as registry values under the names
    // from kPrograms. It is used on both machines.
    auto locate = [&](MemoryMachine& m) {
        for (int i = 0; i < 3; ++i) {
            m.MakeFile(paths[i]);
            modRegistryAccess::RegWriteString(m, kHkeyCurrentUser,
                                              modRegistryAccess::kProgramLocationsKey,
                                              kPrograms[i].valueName, paths[i]);
        }
    };
    MemoryMachine before;
    locate(before);
    {
        // The form lives only in this block, so it is gone before its stored values are copied.
        frmMain f(before);
        f.ResetSettings();
        f.optBsp(kModeCustom).SetValue(true);
        f.chkBsp(0).SetValue(1);
        // Set against the factory's 1 on purpose, like the Bspc switch 9 below. If the stored 0
        // slipped into the older settings, the checks at the end would see 0 instead of the
        // factory's 1.
        f.chkBsp(20).SetValue(0);
        f.txtLight(0).SetText("1.5");
        f.chkBspc(9).SetValue(0);
        modRegistryAccess::SaveSettings(f);
    }
    MemoryMachine old;
    // Makes settings of the older kind by copying what was saved without the newer names. rfind
    // with position 0 can only match at the start, so it asks whether the name begins with "q3map2
    // ".
    for (const auto& v : before.RegistryValues())
        if (v.name.rfind("q3map2 ", 0) != 0 && v.name != kForceSidesVisible)
            old.SetRegistryValue(v.key, v.name, v.type, v.data);
    // Looks for the prefix without its blank, which is wider than the filter above, so a new name
    // written in a slightly different way would be caught before the load.
    for (const auto& v : old.RegistryValues()) ASSERT_NE(v.name.rfind("q3map2", 0), 0u);
    // The copy carried over registry values only. The program files do not come with it and have
    // to be made again on this machine.
    locate(old);
    frmMain again(old);
    modRegistryAccess::LoadSettings(again);
    // These three were changed before saving and must load as stored: the Custom mode, the -draw
    // tick and the 1.5 in Light's first box.
    EXPECT_TRUE(again.optBsp(kModeCustom).Value());
    EXPECT_EQ(again.chkBsp(0).Value(), 1);
    EXPECT_EQ(again.txtLight(0).Text(), "1.5");
    // From here on the values were absent from the store, so what is seen must be the factory's:
    // ticks where the saved form had none, and the initial numbers 16 and 2.
    EXPECT_EQ(again.chkBsp(20).Value(), 1);
    EXPECT_EQ(again.txtBsp(22).Text(), "16");
    EXPECT_EQ(again.chkLight(10).Value(), 1);
    EXPECT_EQ(again.txtLight(13).Text(), "2");
    EXPECT_EQ(again.chkBspc(9).Value(), 1);
}

// q3map2's switches count only with q3map2, the 1999 ones only with q3map; Bspc counts every
// brush side as seen only after a Bsp that made meta surfaces, typed or ticked.
TEST(StageCommand, EachCompilerTakesItsOwnSwitchesAndBspcFollowsAMetaBsp) {
    MemoryMachine m;
    frmMain f(m);
    // Unlike the Composition tests, this one keeps the factory ticks. That is where -meta in the
    // Bsp command and -noverbose and -optimize in Bspc's Custom command come from.
    f.ResetSettings();
    f.g.Quake3Exe = "C:\\q\\quake3.exe", f.g.BspcExe = "C:\\q\\bspc.exe";
    f.g.MapsFolder = "C:\\q\\baseq3\\maps\\", f.g.MapName = "m";
    f.optBsp(kModeCustom).SetValue(true);
    f.chkBsp(0).SetValue(1);   // -draw
    f.chkBsp(21).SetValue(1);  // -patchmeta
    // Both -draw and -patchmeta stay ticked through all the rows, so the compiler alone decides
    // which is used: q3map2 gives "-meta -patchmeta", q3map gives "-draw". The last row types
    // -meta by hand for q3map, and that is enough to bring -forcesidesvisible into Bspc's command.
    struct Case {
        const char* compiler;
        int bspcMode;
        const char* other;  // the Bsp page's other switches
        const char* bsp;
        const char* bspc;
    } cases[] = {
        {"C:\\q\\q3map2.exe", kModeNormal, "", "-meta -patchmeta",
         "\"C:\\q\\baseq3\\maps\\m.bsp\" -noverbose -forcesidesvisible"},
        {"C:\\q\\q3map2.exe", kModeCustom, "", "-meta -patchmeta",
         "\"C:\\q\\baseq3\\maps\\m.bsp\" -noverbose -optimize -forcesidesvisible"},
        {"C:\\q\\q3map.exe", kModeNormal, "", "-draw", "\"C:\\q\\baseq3\\maps\\m.bsp\" -noverbose"},
        {"C:\\q\\q3map.exe", kModeCustom, "", "-draw",
         "\"C:\\q\\baseq3\\maps\\m.bsp\" -noverbose -optimize"},
        {"C:\\q\\q3map.exe", kModeNormal, "-meta", "-draw -meta",
         "\"C:\\q\\baseq3\\maps\\m.bsp\" -noverbose -forcesidesvisible"},
    };
    // One form serves all the rows, so each row has to set the compiler, the other switches and
    // Bspc's mode anew, the empty text included, or it would inherit them from the row before.
    for (const Case& c : cases) {
        f.g.Q3MapExe = c.compiler;
        // Comes after the path is changed, because it fits the switches to the compiler now set,
        // and before composing, which leaves out the switches that are not live.
        f.ShowCompilerSwitches();
        // On the Bsp page, box 19 holds the other switches and not the number of a switch.
        f.txtBsp(19).SetText(c.other);
        (*f.Stage("Bspc")->modes)(c.bspcMode).SetValue(true);
        f.ComposeStageCommands();
        // The search text runs from the quote that closes the program to the one that opens the
        // map, so the switches must match as a whole: one too many on either side fails.
        EXPECT_NE(f.g.BspCommand.find(std::string("\" ") + c.bsp + " \""), std::string::npos)
            << c.compiler << ": " << f.g.BspCommand;
        EXPECT_EQ(f.g.BspCommand.find("-samplesize"), std::string::npos) << f.g.BspCommand;
        // The 9 is the length of "-bsp2aas " with its blank, so the tail begins at the quote that
        // opens the map's path and holds everything after it.
        const std::string tail = f.g.BspcCommand.substr(f.g.BspcCommand.find("-bsp2aas ") + 9);
        EXPECT_EQ(tail, c.bspc) << c.compiler << " " << c.other;
    }
}

}  // namespace
}  // namespace zarnith
