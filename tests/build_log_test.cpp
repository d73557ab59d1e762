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
        ProcessInformation pi{};
        ASSERT_TRUE(log.Start(kStages[0], "C:\\q3map.exe m", 0, pi));
        while (!log.Wait(pi.hProcess, 250)) {
        }
        log.Finished(kStages[0], pi.hProcess, 1000);
        machine.CloseHandle(pi.hProcess);
        machine.CloseHandle(pi.hThread);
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
    for (const char* text : {"no leak here\r\n", "leaked\r\n", "*leaked*\r\n", "the map leaked"}) {
        LeakWatch watch;
        watch.Feed(text, std::strlen(text));
        EXPECT_FALSE(watch.Seen()) << text;
    }
}

}  // namespace
}  // namespace zarnith
