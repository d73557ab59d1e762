// The build log on the real pipes, with the stand-in tools as console programs: their
// bytes and exit status arrive exactly, however much they write, and a tool that closes its
// output early or leaves it to a child neither hangs the build nor loses its last line.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win32/win32_platform.h"
#include "runner/build_log.h"
#include "test_files.h"

#ifndef ZARNITH_STANDINS_DIR
#error "ZARNITH_STANDINS_DIR names the folder of the built stand-in tools"
#endif

namespace zarnith {
namespace {

using zarnith::test_files::GeneratedLines;
using zarnith::test_files::ReadBytes;

namespace fs = std::filesystem;

// Waits of 250 ms, as the runner makes them; only a hang uses them all.
constexpr int kPatientWaits = 240;

// Each test gets a folder of its own holding the tool, its settings and the log. RunStage takes a
// command through the log's whole cycle: start, waits, end.
class BuildLogWin32 : public ::testing::Test {
  protected:
    BuildLogWin32() {
        // The process number and the test's name together keep test programs that run at the same
        // time out of each other's folders.
        folder_ = (fs::temp_directory_path() /
                   ("zarnith-buildlog-" + std::to_string(::GetCurrentProcessId()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                      .string();
        fs::create_directories(folder_);
    }
    ~BuildLogWin32() override {
        // The overload with an error code doesn't throw, so a file that is still held can't end
        // the whole test program from a destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
    // The settings file lies beside the copied tool under the same base name. A second call in one
    // test replaces both, and the temporary stream closes the settings before the tool can start.
    std::string Install(const std::string& config) {
        const std::string exe = Path("q3map.exe");
        const std::string source = std::string(ZARNITH_STANDINS_DIR) + "\\console\\q3map.exe";
        EXPECT_TRUE(::CopyFileA(source.c_str(), exe.c_str(), FALSE)) << source;
        std::ofstream(Path("q3map.cfg")) << config;
        return exe;
    }
    // One stage through the log as the runner drives it; false when it never ended.
    bool RunStage(BuildLog& log, const std::string& command) {
        const CommandLine line = CommandLine::FromText(command);
        // The stage is told whether the log captures, so that its output goes to the pipe the log
        // then reads.
        const std::unique_ptr<StageProcess> stage =
            platform_.StartStage({line, folder_, log.Capturing()});
        if (!stage) return false;
        log.Started(kStages[0], line, *stage);
        // 240 waits of 250 ms make one minute. A stage still running after that is ended here, so
        // that a hang fails one test and leaves no process behind.
        for (int i = 0; i < kPatientWaits; ++i) {
            if (log.Wait(*stage, 250)) {
                log.Finished(kStages[0], *stage, 0);
                return true;
            }
        }
        stage->End();
        return false;
    }

    Win32Platform platform_;
    std::string folder_;
};

TEST_F(BuildLogWin32, KnownOutputAndExitStatusLeaveTheExactLog) {
    // The NUL is part of the output: the length is the literal's own, without its last NUL.
    static constexpr char kOutput[] = "line one\r\n\0nul\xff\r\n******* leaked *******\r\nend";
    // The explicit length keeps what follows the embedded NUL; building from the pointer alone
    // would stop at "line one".
    const std::string output(kOutput, sizeof kOutput - 1);
    // Binary mode matters: text mode would turn each LF of the prepared CR LF pairs into another
    // CR LF, and the comparison byte for byte would fail.
    std::ofstream(Path("out.txt"), std::ios::binary) << output;
    std::ofstream(Path("err.txt"), std::ios::binary) << "on stderr\r\n";
    const std::string exe = Install("stdout=out.txt\nexit=1\n");
    const std::string command = "\"" + exe + "\" \"" + Path("m.map") + "\"";
    {
        // The inner block destroys the log before its file is read below.
        BuildLog log(platform_, true, Path("m.log"));
        ASSERT_TRUE(RunStage(log, command));
        EXPECT_EQ(log.Problem(), "");
        ASSERT_EQ(log.Outcomes().size(), 1u);
        EXPECT_EQ(log.Outcomes()[0].exitCode, 1u);
        EXPECT_TRUE(log.Outcomes()[0].leaked);
        // The report quotes "end", the last line, although no line break follows it.
        EXPECT_EQ(BuildReport(log.Outcomes(), "m", log.LogPath(), log.Problem()),
                  "The build went on, but these stages failed:\r\nBsp: the map leaked; the leak's "
                  "trace is in m.lin; ended with exit status 1: end\r\n    Why: " +
                      std::string(LeakMessage().cause) +
                      "\r\n    What to do: " + std::string(LeakMessage().fix) +
                      "\r\n\r\nWhat they wrote is in the build log:\r\n" + log.LogPath());
    }
    // Since the output stops in the middle of a line, the log puts a line break before its own
    // closing line.
    EXPECT_EQ(ReadBytes(Path("m.log")),
              "Bsp: " + command + "\r\n" + output + "\r\nBsp: exit status 1, 00:00:00\r\n");
}

TEST_F(BuildLogWin32, FiftyMegabytesArriveWhole) {
    const std::size_t size = 50u << 20;
    const std::string exe = Install("stdout-bytes=" + std::to_string(size) + "\n");
    const std::string command = "\"" + exe + "\"";
    {
        BuildLog log(platform_, true, Path("m.log"));
        ASSERT_TRUE(RunStage(log, command));
    }
    const std::string bytes = ReadBytes(Path("m.log"));
    const std::string head = "Bsp: " + command + "\r\n", tail = "Bsp: exit status 0, 00:00:00\r\n";
    // The sizes must agree before the middle is cut out. The tail gives only its length here,
    // which stays the same whatever time the log really noted.
    ASSERT_EQ(bytes.size(), head.size() + size + tail.size());
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing two strings of 50 MB.
    EXPECT_TRUE(bytes.substr(head.size(), size) == GeneratedLines(size));
}

TEST_F(BuildLogWin32, OutputClosedEarlyOrHeldByAChildKeepsTheLastLine) {
    // The first tool closes its output and then lives on for a while; the second ends while its
    // child still holds the output. Neither the early end of the pipe nor its late one may decide
    // when the stage is over.
    for (const char* config :
         {"stdout-bytes=128\nclose-output=1\nms=700\n", "stdout-bytes=128\nchild=2000\nms=100\n"}) {
        const std::string exe = Install(config);
        {
            BuildLog log(platform_, true, Path("m.log"));
            ASSERT_TRUE(RunStage(log, "\"" + exe + "\"")) << config;
        }
        const std::string bytes = ReadBytes(Path("m.log"));
        EXPECT_NE(bytes.find(GeneratedLines(128)), std::string::npos) << config;
        // The run lasts only part of a second, so the time noted may come out as zero or one.
        EXPECT_TRUE(bytes.ends_with("\r\nBsp: exit status 0, 00:00:01\r\n") ||
                    bytes.ends_with("\r\nBsp: exit status 0, 00:00:00\r\n"))
            << config << bytes;
    }
}

TEST_F(BuildLogWin32, AFolderThatCannotTakeTheLogIsReportedWithTheSystemsReason) {
    // The constructor doesn't raise the failure. It keeps it as text in Problem(), and a build can
    // go on without a log.
    BuildLog log(platform_, true, Path("no such folder\\m.log"));
    const std::string reason = platform_.FormatMessageA(ERROR_PATH_NOT_FOUND);
    // "error 3" would be the bare number of ERROR_PATH_NOT_FOUND. The check makes sure that the
    // system's own words were found, whatever its language.
    EXPECT_NE(reason, "error 3");
    EXPECT_NE(log.Problem().find("could not be made (" + reason + "), so this build has no log"),
              std::string::npos)
        << log.Problem();
}

}  // namespace
}  // namespace zarnith
