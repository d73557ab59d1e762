// The build log copies a tool's bytes exactly as they came, whatever they are, and finds a
// leak line however the output is cut into pieces.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory/memory_machine.h"
#include "runner/build_log.h"

namespace zarnith {
namespace {

TEST(BuildLog, CopiesOutputThatIsNotTextAsItCame) {
    std::string nul("a\0b\r\n", 5);
    std::string megaLine(1 << 20, 'x');
    megaLine += "\r\n";
    std::string invalid = "\xff\xfe\x80 no final break";
    MemoryMachine machine;
    machine.MakeFolder("C:\\maps");
    machine.AddProgram("C:\\q3map.exe", 1000, "");
    machine.AddOutput("C:\\q3map.exe", 0, nul);
    machine.AddOutput("C:\\q3map.exe", 300, megaLine);
    machine.AddOutput("C:\\q3map.exe", 1000, invalid);
    machine.SetExitCode("C:\\q3map.exe", 2);
    {
        BuildLog log(machine, true, "C:\\maps\\m.log");
        const CommandLine command = CommandLine::FromText("C:\\q3map.exe m");
        const std::unique_ptr<StageProcess> stage =
            machine.StartStage({command, "C:\\maps", log.Capturing()});
        ASSERT_TRUE(stage);
        log.Started(kStages[0], command, *stage);
        while (!log.Wait(*stage, 250)) {
        }
        log.Finished(kStages[0], *stage, 1000);
        EXPECT_EQ(log.Problem(), "");
        ASSERT_EQ(log.Outcomes().size(), 1u);
        EXPECT_EQ(log.Outcomes()[0].exitCode, 2u);
        EXPECT_FALSE(log.Outcomes()[0].leaked);
    }
    const std::string* bytes = machine.FileBytes("C:\\maps\\m.log");
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, "Bsp: C:\\q3map.exe m\r\n" + nul + megaLine + invalid +
                          "\r\nBsp: exit status 2, 00:00:01\r\n");
    EXPECT_EQ(machine.OpenProcessHandles(), 0);
}

TEST(LeakWatch, FindsTheLeakLineWhereverThePiecesAreCut) {
    for (const std::string line : {"******* leaked *******\r\n", "ERROR: **** leaked ****\r\n"}) {
        const std::string output = "some output\r\n" + line + "more\r\n";
        for (std::size_t cut = 1; cut < output.size(); ++cut) {
            for (std::size_t second = cut; second < output.size(); second += 3) {
                LeakWatch watch;
                watch.Feed(output.data(), cut);
                watch.Feed(output.data() + cut, second - cut);
                watch.Feed(output.data() + second, output.size() - second);
                ASSERT_TRUE(watch.Seen()) << line << " cut at " << cut << ", " << second;
            }
        }
    }
    // Text that holds the words but is no line of the tools' own: an entity's key, a quote.
    for (const char* text :
         {"no leak here\r\n", "leaked\r\n", "*leaked*\r\n", "the map leaked",
          "\"message\" \"a * leaked * b\"\r\n", "say ******* leaked *******\r\n",
          "******* leaked ******* again\r\n", "ERROR: leaked\r\n", "* leaked\r\n"}) {
        LeakWatch watch;
        watch.Feed(text, std::strlen(text));
        EXPECT_FALSE(watch.Seen()) << text;
    }
    // The tool's line without its break, as the last of the output, and a long line that
    // ends in the words.
    LeakWatch last;
    last.Feed("x\r\n  ******* leaked *******", 27);
    EXPECT_TRUE(last.Seen());
    const std::string longLine = std::string(200, '*') + " leaked ****\r\n";
    LeakWatch overlong;
    overlong.Feed(longLine.data(), longLine.size());
    EXPECT_FALSE(overlong.Seen());
}

// q3map2's lines about the game's data (its shaders.c), however the output is cut: the last
// shader count, each shader without an image; lines that merely quote them are not its own.
TEST(MessageWatch, FindsTheCompilersDataLinesWhereverThePiecesAreCut) {
    const std::string output =
        "--- LoadShaderInfo ---\n        0 shaderInfo\r\n"
        "WARNING: Couldn't find image for shader textures/base_wall/concrete\r\n"
        "say WARNING: Couldn't find image for shader textures/quoted\n"
        "WARNING: Couldn't find image for shader textures/zarnith/wall";
    for (std::size_t cut = 1; cut < output.size(); ++cut) {
        MessageWatch watch;
        watch.Feed(output.data(), cut);
        watch.Feed(output.data() + cut, output.size() - cut);
        const DataNotes notes = watch.Notes();
        ASSERT_TRUE(notes.noShaders) << cut;
        ASSERT_EQ(notes.missingImages, 2u) << cut;
        ASSERT_EQ(notes.firstMissingImage, "textures/base_wall/concrete") << cut;
    }
    const struct {
        const char* text;
        bool noShaders;
        std::uint32_t missing;
    } cases[] = {
        {"  866 shaderInfo\n", false, 0},
        {"    0 shaderInfo\n  866 shaderInfo\n", false, 0},
        {"shaderInfo\n 0 shaderInfos\n x0 shaderInfo\n0 shaderInfo here\n", false, 0},
        {"    1 shaderInfo\n    0 shaderInfo\n", true, 0},
        {"WARNING: Couldn't find image for shader \nWARNING: Couldn't find image for shader a b\n",
         false, 0},
    };
    for (const auto& c : cases) {
        MessageWatch watch;
        watch.Feed(c.text, std::strlen(c.text));
        EXPECT_EQ(watch.Notes().noShaders, c.noShaders) << c.text;
        EXPECT_EQ(watch.Notes().missingImages, c.missing) << c.text;
    }
    // A line too long to be the tool's, whatever it ends with.
    const std::string longLine =
        "WARNING: Couldn't find image for shader textures/" + std::string(300, 'x') + "\n";
    MessageWatch overlong;
    overlong.Feed(longLine.data(), longLine.size());
    EXPECT_EQ(overlong.Notes().missingImages, 0u);
}

TEST(BuildLog, KeepsAStagesShareAndSaysWhereItWasCut) {
    MemoryMachine machine;
    machine.MakeFolder("C:\\maps");
    machine.AddProgram("C:\\q3map.exe", 500, "");
    machine.AddOutput("C:\\q3map.exe", 0, "0123456789");
    machine.AddOutput("C:\\q3map.exe", 100, "abcdefghij\r\n");
    machine.AddOutput("C:\\q3map.exe", 200, "******* leaked *******\r\n");
    machine.AddProgram("C:\\bspc.exe", 0, "");
    machine.AddOutput("C:\\bspc.exe", 0, "123456789012");
    {
        // A share of 15 bytes a stage: cut inside the second piece; the next stage has its own.
        BuildLog log(machine, true, "C:\\maps\\m.log", 15);
        for (const auto& [row, program] :
             {std::pair{&kStages[0], "C:\\q3map.exe"}, std::pair{&kStages[3], "C:\\bspc.exe"}}) {
            const CommandLine command = CommandLine::FromText(program);
            const std::unique_ptr<StageProcess> stage =
                machine.StartStage({command, "C:\\maps", log.Capturing()});
            ASSERT_TRUE(stage);
            log.Started(*row, command, *stage);
            while (!log.Wait(*stage, 250)) {
            }
            log.Finished(*row, *stage, 1000);
        }
        EXPECT_EQ(log.CutStages(), std::vector<std::string>{"Bsp"});
        // What is left out is still watched.
        EXPECT_TRUE(log.Outcomes()[0].leaked);
    }
    EXPECT_EQ(*machine.FileBytes("C:\\maps\\m.log"),
              "Bsp: C:\\q3map.exe\r\n0123456789abcde\r\n"
              "Bsp: the rest of its output is left out of this log (more than 15 bytes)\r\n"
              "Bsp: exit status 0, 00:00:01\r\n"
              "Bspc: C:\\bspc.exe\r\n123456789012\r\nBspc: exit status 0, 00:00:01\r\n");
}

TEST(LastWords, TheLastLineThatIsNotBlankAsAMessageCanQuoteIt) {
    const std::string longLine = std::string(250, 'x') + "\r\n";
    struct Case {
        std::string output;
        std::string expected;
    };
    const Case cases[] = {
        // q3map ends its error with CR CR LF, and blank lines may follow.
        {"************ ERROR ************\r\nSetQdirFromPath: no 'quake' in C:\\m.map\r\r\n\r\n  "
         "\r\n",
         "SetQdirFromPath: no 'quake' in C:\\m.map"},
        {"first\r\nno final break", "no final break"},
        {std::string("tab\tbell\a nul") + '\0' + "end\r\n", "tab bell  nul end"},
        {longLine, std::string(200, 'x')},
        {"", ""},
        {"\r\n \t \r\n", ""},
    };
    for (const Case& c : cases) {
        // However the output is cut into pieces.
        for (std::size_t cut = 0; cut <= c.output.size(); ++cut) {
            LastWords words;
            words.Feed(c.output.data(), cut);
            words.Feed(c.output.data() + cut, c.output.size() - cut);
            ASSERT_EQ(words.Line(), c.expected) << c.output << " cut at " << cut;
        }
    }
}

TEST(OutputTail, LinesAsABoxShowsThemHoweverTheOutputIsCut) {
    struct Case {
        std::string output;
        std::string expected;
    };
    const Case cases[] = {
        {"first\nsecond\r\n", "first\r\nsecond"},
        {"first\n\nthird", "first\r\n\r\nthird"},
        // q3map's CR CR LF ends a line as LF does; after a lone CR the line is written anew,
        // as bspc counts its progress.
        {"error\r\r\n\r\n50%\r60%\r\r\n", "error\r\n\r\n60%"},
        {"areas\n\r     1\r     2\r    10\rdone\nnext", "areas\r\ndone\r\nnext"},
        {"first\nat 5%\r\r", "first\r\nat 5%"},
        {std::string("tab\tbell\a nul") + '\0' + "end", "tab bell  nul end"},
        {"\xe9t\xe9 \x80", "\xe9t\xe9 \x80"},
        {"", ""},
    };
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.output.size(); ++cut) {
            OutputTail tail;
            tail.Feed(c.output.data(), cut);
            tail.Feed(c.output.data() + cut, c.output.size() - cut);
            ASSERT_EQ(tail.Text(), c.expected) << c.output << " cut at " << cut;
            ASSERT_EQ(tail.Fed(), c.output.size());
        }
    }
}

// 50 MB of output keep only the last lines: at most so many, within so many bytes, the
// first of them whole, the same whatever pieces the output came in.
TEST(OutputTail, FiftyMegabytesKeepOnlyTheLastWholeLines) {
    for (std::size_t lineLength : {std::size_t{64}, std::size_t{1000}}) {
        SCOPED_TRACE(lineLength);
        std::string output;
        std::string last;
        for (std::size_t k = 0; output.size() < (std::size_t{50} << 20); ++k) {
            last = std::to_string(k);
            last +=
                ' ' + std::string(lineLength - last.size() - 3, static_cast<char>('a' + k % 26));
            output += last + "\r\n";
        }
        output += "partial";
        std::string expected;
        for (std::size_t piece :
             {std::size_t{7}, std::size_t{4097}, std::size_t{65536}, output.size()}) {
            OutputTail tail;
            for (std::size_t at = 0; at < output.size(); at += piece)
                tail.Feed(output.data() + at, std::min(piece, output.size() - at));
            const std::string text = tail.Text();
            ASSERT_EQ(tail.Fed(), output.size());
            if (expected.empty()) expected = text;
            ASSERT_EQ(text, expected) << "in pieces of " << piece;
        }
        EXPECT_TRUE(expected.ends_with(last + "\r\npartial"));
        std::size_t lines = 1;
        for (char c : expected) lines += c == '\n';
        EXPECT_LE(lines, OutputTail::kLines);
        EXPECT_LE(expected.size(), OutputTail::kBytes + lines);
        // Whole lines: the first is one the output holds from its start.
        const std::string first = expected.substr(0, expected.find("\r\n") + 2);
        EXPECT_EQ(first.size(), lineLength);
        EXPECT_NE(output.find("\n" + first), std::string::npos) << first;
        // Of short lines the count is the bound; of long ones the bytes, the partial line's
        // and as many whole lines as fit beside it.
        if (lineLength == 64) {
            EXPECT_EQ(lines, OutputTail::kLines);
        } else {
            EXPECT_EQ(lines, (OutputTail::kBytes - std::strlen("partial")) / lineLength + 1);
        }
    }
}

TEST(BuildLog, WritesAnExitStatusAsWindowsToolsDo) {
    const std::pair<std::uint32_t, const char*> cases[] = {{0, "0"},
                                                           {1, "1"},
                                                           {0x7FFFFFFF, "2147483647"},
                                                           {0x80000000, "0x80000000"},
                                                           {0xC0000005, "0xC0000005"},
                                                           {0xC000013A, "0xC000013A"},
                                                           {0xFFFFFFFF, "0xFFFFFFFF"}};
    for (auto [code, text] : cases) EXPECT_EQ(ExitStatusText(code), text) << code;
}

// Only the stages that failed after the one that found the leak are said to follow from it;
// a stage that ran fine or failed before it is not named.
TEST(BuildReport, NamesTheFailuresThatFollowFromALeak) {
    const StageOutcome leaked{&kStages[0], 0, true}, fine{&kStages[2], 0},
        visFailed{&kStages[1], 1}, bspcFailed{&kStages[3], 1, true};
    const struct {
        std::vector<StageOutcome> outcomes;
        const char* named;  // the start of the sentence, or nullptr for none
    } cases[] = {
        {{leaked, visFailed, fine, bspcFailed}, "Vis and Bspc failed because the map leaked"},
        {{leaked, fine, bspcFailed}, "Bspc failed because the map leaked"},
        {{leaked, fine}, nullptr},
        {{visFailed, bspcFailed}, nullptr},
        {{visFailed, leaked, fine}, nullptr},
    };
    for (const auto& c : cases) {
        const std::string text = BuildReport(c.outcomes, "m", "", "");
        SCOPED_TRACE(text);
        const std::size_t at = text.find(" because the map leaked");
        if (!c.named) {
            EXPECT_EQ(at, std::string::npos);
            continue;
        }
        EXPECT_NE(text.find(std::string("\r\n\r\n") + c.named + ": a map that leaks"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace zarnith
