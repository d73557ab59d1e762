// The stand-in tools' own misbehaviours, which later tests rely on to be exactly so.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "test_files.h"

#ifndef ZARNITH_STANDINS_DIR
#error "ZARNITH_STANDINS_DIR names the folder of the built stand-in tools"
#endif

namespace {

using zarnith::test_files::GeneratedLines;
using zarnith::test_files::ReadBytes;
using zarnith::test_files::ReadLines;

namespace fs = std::filesystem;

// Bounds for things that should take well under a second; only a hang exceeds them.
constexpr DWORD kPatience = 30000;
constexpr DWORD kAccessViolation = 0xC0000005;

// The read end of a pipe whose write end a started program inherits; read to its end on
// a thread of its own so that the writer never blocks.
class Capture {
  public:
    Capture() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        ::CreatePipe(&read_, &write_, &inherit, 0);
        ::SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    }
    ~Capture() {
        DropWriteEnd();
        if (reader_.joinable()) reader_.join();
        ::CloseHandle(read_);
    }
    HANDLE writeEnd() const { return write_; }
    // After the program has started: from now on only it holds the write end.
    void DropWriteEnd() {
        if (write_) ::CloseHandle(write_);
        write_ = nullptr;
    }
    void ReadToEnd() {
        reader_ = std::thread([this] {
            char buffer[65536];
            DWORD got = 0;
            while (::ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got)
                text_.append(buffer, got);
        });
    }
    std::string Wait() {
        if (reader_.joinable()) reader_.join();
        return text_;
    }

  private:
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
    std::thread reader_;
    std::string text_;
};

class StandInBehaviour : public ::testing::Test {
  protected:
    StandInBehaviour() {
        char temp[MAX_PATH];
        ::GetTempPathA(MAX_PATH, temp);
        static int serial = 0;
        folder_ = std::string(temp) + "zarnith-standins-" +
                  std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++serial);
        fs::create_directories(folder_);
    }
    ~StandInBehaviour() override {
        for (PROCESS_INFORMATION& pi : started_) {
            // Only our own child, by its handle, should it still be running.
            if (::WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0)
                ::TerminateProcess(pi.hProcess, 1);
            ::WaitForSingleObject(pi.hProcess, kPatience);
            ::CloseHandle(pi.hThread);
            ::CloseHandle(pi.hProcess);
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string Path(const std::string& name) const { return folder_ + "\\" + name; }

    // Copies a stand-in (`console\q3map` for a console build) into the test's folder
    // with its settings; returns the exe's path.
    std::string Install(const std::string& tool, const std::string& config) {
        std::string name = fs::path(tool).filename().string();
        std::string exe = Path(name + ".exe");
        std::string source = std::string(ZARNITH_STANDINS_DIR) + "\\" + tool + ".exe";
        EXPECT_TRUE(::CopyFileA(source.c_str(), exe.c_str(), FALSE)) << source;
        std::ofstream(Path(name + ".cfg")) << "log=run.log\n" << config;
        return exe;
    }

    // Starts as Zarnith does, a console program getting a console of its own; with
    // captures, standard output and error go to them.
    PROCESS_INFORMATION Start(const std::string& commandLine, WORD show = SW_SHOWNORMAL,
                              Capture* out = nullptr, Capture* err = nullptr) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = show;
        if (out || err) {
            startup.dwFlags |= STARTF_USESTDHANDLES;
            startup.hStdOutput = out ? out->writeEnd() : nullptr;
            startup.hStdError = err ? err->writeEnd() : nullptr;
        }
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(::CreateProcessA(nullptr, line.data(), nullptr, nullptr, out || err,
                                     CREATE_NEW_CONSOLE, nullptr, "c:\\windows", &startup, &pi))
            << commandLine;
        if (pi.hProcess) started_.push_back(pi);
        for (Capture* capture : {out, err})
            if (capture) capture->DropWriteEnd(), capture->ReadToEnd();
        return pi;
    }

    static DWORD ExitCode(const PROCESS_INFORMATION& pi) {
        EXPECT_EQ(::WaitForSingleObject(pi.hProcess, kPatience), WAIT_OBJECT_0);
        DWORD code = 0;
        ::GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }

    // The top-level windows of a process, by title.
    static std::vector<std::string> WindowsOf(DWORD process) {
        struct Search {
            DWORD process;
            std::vector<std::string> titles;
        } search{process, {}};
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* search = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                char title[512] = {};
                ::GetWindowTextA(window, title, sizeof title);
                if (owner == search->process) search->titles.push_back(title);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.titles;
    }

    // Other tests' stand-ins may have windows of the same title at the same time; a
    // console's window belongs to the console, so its title must be unique.
    static HWND AwaitWindow(const std::string& title, DWORD process = 0) {
        for (DWORD waited = 0; waited < kPatience; waited += 50) {
            for (HWND window = nullptr;
                 (window = ::FindWindowExA(nullptr, window, nullptr, title.c_str()));) {
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (!process || owner == process) return window;
            }
            ::Sleep(50);
        }
        return nullptr;
    }

    std::string folder_;
    std::vector<PROCESS_INFORMATION> started_;
};

TEST_F(StandInBehaviour, ConsoleBuildHasOnlyItsConsoleTitledWithItsPathAndEndsOnTerminate) {
    std::string exe = Install("console\\q3map", "ms=60000\n");
    PROCESS_INFORMATION pi = Start("\"" + exe + "\" -meta room.map");
    EXPECT_EQ(::WaitForInputIdle(pi.hProcess, kPatience), WAIT_FAILED) << "not a console program";
    HWND console = AwaitWindow(exe);
    ASSERT_NE(console, nullptr) << "no window titled " << exe;
    EXPECT_TRUE(WindowsOf(pi.dwProcessId).empty());

    ASSERT_TRUE(::TerminateProcess(pi.hProcess, 7));
    EXPECT_EQ(ExitCode(pi), 7u);
    std::vector<std::string> lines = ReadLines(Path("run.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("start\t\"" + exe + "\" -meta room.map\t", 0), 0u) << lines[0];
}

// A console given another title, closed as a user closes it. (Wine's console ends the
// program outright, where Windows lets it log "closed" first.)
TEST_F(StandInBehaviour, ConsoleBuildTakesATitleAndEndsWhenItsConsoleCloses) {
    std::string exe = Install("console\\bspc", "ms=60000\ntitle=Bspc of this test\n");
    PROCESS_INFORMATION pi = Start("\"" + exe + "\" -bsp2aas x.bsp");
    HWND console = AwaitWindow("Bspc of this test");
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(::FindWindowA(nullptr, exe.c_str()), nullptr);
    EXPECT_TRUE(WindowsOf(pi.dwProcessId).empty()) << "the console is not the stand-in's own";
    ::PostMessageA(console, WM_CLOSE, 0, 0);
    EXPECT_EQ(::WaitForSingleObject(pi.hProcess, kPatience), WAIT_OBJECT_0);
}

TEST_F(StandInBehaviour, ExitStatusPerStartAndCrash) {
    struct Row {
        const char* tool;
        const char* config;
        std::vector<DWORD> codes;
        const char* lastLine;
    };
    const Row rows[] = {
        {"console\\bspc",
         "exit=1,0,0xC0000005\n",
         {1, 0, kAccessViolation, kAccessViolation},
         "end\tBspc"},
        {"q3map", "ms=0,0,300\nexit=2\n", {2, 2, 2}, "end\tQ3Map"},
        // A crash dialog would hold the process open: the wait would give up.
        {"q3map", "crash=1\nexit=3\n", {kAccessViolation}, "end\tQ3Map"},
        {"console\\q3map", "crash=1\n", {kAccessViolation}, "end\tQ3Map"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tool) + ": " + row.config);
        std::string exe = Install(row.tool, row.config);
        ::DeleteFileA((exe.substr(0, exe.size() - 4) + ".count").c_str());
        for (DWORD code : row.codes) {
            ::DeleteFileA(Path("run.log").c_str());
            EXPECT_EQ(ExitCode(Start("\"" + exe + "\" x.map", SW_HIDE)), code);
            std::vector<std::string> lines = ReadLines(Path("run.log"));
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[1], row.lastLine);
        }
    }
}

TEST_F(StandInBehaviour, OutputIsCopiedByteForByte) {
    std::string awkward = std::string("a\0b\r\nno final break ", 20) + std::string(1 << 20, 'x');
    std::ofstream(Path("out.txt"), std::ios::binary) << awkward;
    std::ofstream(Path("err.txt"), std::ios::binary) << "ERROR: **** leaked ****\r\n";
    struct Row {
        const char* tool;
        const char* config;
        std::string out;
        std::string err;
    };
    const Row rows[] = {
        {"console\\q3map", "stdout=out.txt\nstderr=err.txt\n", awkward,
         "ERROR: **** leaked ****\r\n"},
        // Line by line, ending in part of a line, after a file's bytes.
        {"bspc", "stdout=err.txt\nstdout-bytes=100010\nchunk=64\nstderr-bytes=64\n",
         "ERROR: **** leaked ****\r\n" + GeneratedLines(100010), GeneratedLines(64)},
        {"console\\bspc", "stdout-bytes=50000000\n", GeneratedLines(50000000), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tool) + ": " + row.config);
        std::string exe = Install(row.tool, row.config);
        Capture out, err;
        PROCESS_INFORMATION pi = Start("\"" + exe + "\" x.map", SW_HIDE, &out, &err);
        EXPECT_EQ(ExitCode(pi), 0u);
        std::string gotOut = out.Wait(), gotErr = err.Wait();
        EXPECT_EQ(gotOut.size(), row.out.size());
        EXPECT_TRUE(gotOut == row.out);
        EXPECT_EQ(gotErr, row.err);
    }
}

// What a program ended midway leaves behind: the early part of its output and of the
// file it writes, and the rest only when it runs to its end.
TEST_F(StandInBehaviour, EarlyPartFirstAndTheRestOnlyAtTheEnd) {
    std::string exe = Install("console\\q3map",
                              "ms=60000,500\nstdout-bytes=10000\nwrite=.bsp\nwrite-bytes=9000\n"
                              "early=4096\n");
    std::string map = Path("maps\\my room.map");
    std::string bsp = Path("maps\\my room.bsp");
    fs::create_directories(Path("maps"));
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "ended midway" : "ran to its end");
        Capture out;
        PROCESS_INFORMATION pi = Start("\"" + exe + "\" -meta \"" + map + "\"", SW_HIDE, &out);
        if (cancelled) {
            std::error_code missing;
            for (DWORD waited = 0; waited < kPatience && fs::file_size(bsp, missing) + 1 < 4097;
                 waited += 50)
                ::Sleep(50);
            ::Sleep(300);
            EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT) << "still running";
            ASSERT_TRUE(::TerminateProcess(pi.hProcess, 1));
        }
        ExitCode(pi);
        std::size_t size = cancelled ? 4096 : 10000;
        EXPECT_EQ(out.Wait(), GeneratedLines(size));
        EXPECT_EQ(ReadBytes(bsp), GeneratedLines(cancelled ? 4096 : 9000));
    }
}

// A window that answers, one that never reads a message and one that stops answering.
TEST_F(StandInBehaviour, WindowsThatAnswerNeverIdleOrHang) {
    struct Row {
        const char* window;
        bool idle;
        bool closes;
    };
    for (Row row :
         {Row{"normal", true, true}, Row{"busy", false, false}, Row{"hung", true, false}}) {
        SCOPED_TRACE(row.window);
        ::DeleteFileA(Path("run.log").c_str());
        std::string exe = Install("q3map", std::string("ms=3000\nwindow=") + row.window + "\n");
        PROCESS_INFORMATION pi = Start("\"" + exe + "\" x.map");
        DWORD idle = ::WaitForInputIdle(pi.hProcess, row.idle ? kPatience : 1000);
        EXPECT_EQ(idle, row.idle ? 0u : static_cast<DWORD>(WAIT_TIMEOUT));
        HWND window = AwaitWindow("Q3Map", pi.dwProcessId);
        ASSERT_NE(window, nullptr);
        ::Sleep(400);  // past the hung one's answering time
        DWORD_PTR result = 0;
        LRESULT sent = ::SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 1000, &result);
        EXPECT_EQ(sent != 0, row.closes);
        EXPECT_EQ(ExitCode(pi), 0u);
        std::vector<std::string> lines = ReadLines(Path("run.log"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], row.closes ? "closed\tQ3Map" : "end\tQ3Map");
    }
}

TEST_F(StandInBehaviour, OutputHeldOpenByAChildOrClosedEarly) {
    {
        SCOPED_TRACE("a child holds it after the stand-in ends");
        std::string exe = Install("console\\bspc", "child=3000\nstdout-bytes=64\n");
        Capture out;
        PROCESS_INFORMATION pi = Start("\"" + exe + "\" x.map", SW_HIDE, &out);
        EXPECT_EQ(ExitCode(pi), 0u);
        std::vector<std::string> lines = ReadLines(Path("run.log"));
        ASSERT_EQ(lines.size(), 3u);
        ASSERT_EQ(lines[1].rfind("child\t", 0), 0u) << lines[1];
        HANDLE child = ::OpenProcess(SYNCHRONIZE, FALSE, std::stoul(lines[1].substr(6)));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(::WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_EQ(::WaitForSingleObject(child, kPatience), WAIT_OBJECT_0);
        ::CloseHandle(child);
        EXPECT_EQ(out.Wait(), GeneratedLines(64));
    }
    {
        SCOPED_TRACE("closed while the stand-in runs on");
        std::string exe = Install("q3map", "ms=60000\nwindow=none\nclose-output=1\n");
        Capture out;
        PROCESS_INFORMATION pi = Start("\"" + exe + "\" x.map", SW_HIDE, &out);
        out.Wait();
        EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_TRUE(WindowsOf(pi.dwProcessId).empty());
    }
}

}  // namespace
