// The real platform's processes, windows, files and dialogs, with the stand-in tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/win32/win32_platform.h"
#include "runner/batch_file.h"
#include "test_files.h"

// After windows.h.
#include <shellapi.h>

#ifndef ZARNITH_STANDINS_DIR
#error "ZARNITH_STANDINS_DIR names the folder of the built stand-in tools"
#endif

namespace zarnith {
namespace {

using zarnith::test_files::ReadBytes;
using zarnith::test_files::ReadLines;

namespace fs = std::filesystem;

// Bounds for things that should take well under a second; only a hang exceeds them.
constexpr DWORD kPatience = 30000;

// The characters pass through unsigned char because tolower is undefined for the negative values
// that bytes above 0x7F have in a signed char.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Paths of three characters or fewer stay as they are, so the root "c:\" keeps the backslash
// without which it would mean something else.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream text(line);
    std::string field;
    while (std::getline(text, field, '\t')) fields.push_back(field);
    return fields;
}

std::string CurrentFolder() {
    char folder[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, folder);
    return folder;
}

// Waits until the log holds at least `count` lines; a stand-in writes its last line
// just before it ends.
std::vector<std::string> AwaitLines(const std::string& log, std::size_t count) {
    // Looks every 50 ms, at most 600 times. When time runs out the caller still gets the lines
    // there are, so its own check of the count fails and shows what came. More lines than asked
    // for may come back too.
    for (DWORD waited = 0; waited < kPatience; waited += 50) {
        std::vector<std::string> lines = ReadLines(log);
        if (lines.size() >= count) return lines;
        ::Sleep(50);
    }
    return ReadLines(log);
}

// A folder of the test's own below the Wine prefix's temporary folder.
class TempFolder {
  public:
    TempFolder() {
        static int serial = 0;
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // The process number parts test programs that run side by side; the serial number parts
        // several folders within one program.
        path_ = fs::path(temp) / (L"zarnith-test-" + std::to_wstring(::GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(++serial));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // Errors are dropped because a file still in use must not throw out of a destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string path() const { return Narrow(path_.wstring()); }
    std::string operator/(const std::string& name) const { return path() + "\\" + name; }

  private:
    fs::path path_;
};

// The current folder is the process's; every test that changes it puts it back.
class KeepCurrentFolder {
  public:
    // Windows doesn't remove a folder that is some process's current one. So this object has to be
    // destroyed before the TempFolder it was used with: declare it after the folder, or as a local
    // of a test whose folder belongs to the fixture.
    KeepCurrentFolder() : folder_(CurrentFolder()) {}
    ~KeepCurrentFolder() { ::SetCurrentDirectoryA(folder_.c_str()); }

  private:
    std::string folder_;
};

// Tests install a tool, start it through the platform, and then judge it by its window, its exit
// status and the files it writes. Processes begun with Start are ended and their handles closed in
// TearDown, which runs before temp_ removes the programs.
class StandIns : public ::testing::Test {
  protected:
    // Copies a stand-in into the test's folder with its settings; returns the exe path.
    std::string Install(const std::string& tool, const std::string& config,
                        const std::string& subFolder = "") {
        std::string folder = subFolder.empty() ? temp_.path() : temp_ / subFolder;
        ::CreateDirectoryA(folder.c_str(), nullptr);
        std::string exe = folder + "\\" + tool + ".exe";
        std::string source = std::string(ZARNITH_STANDINS_DIR) + "\\" + tool + ".exe";
        EXPECT_TRUE(::CopyFileA(source.c_str(), exe.c_str(), FALSE)) << source;
        // Empty settings write no file at all, so the tool runs with its defaults. Settings from
        // an earlier Install of the same tool in the same folder would stay.
        if (!config.empty()) std::ofstream(folder + "\\" + tool + ".cfg") << config;
        return exe;
    }

    // Starts through the platform and keeps the handles for TearDown to close.
    ProcessInformation Start(const std::string& commandLine, std::uint16_t show) {
        // The entry is kept even when the start fails; its process handle is then zero and
        // TearDown passes over it. A test that needs the process must check the handle itself.
        ProcessInformation pi;
        EXPECT_TRUE(platform_.CreateProcessA(commandLine, show, "c:\\windows", pi)) << commandLine;
        started_.push_back(pi);
        return pi;
    }

    // The stand-in's top-level window of that process, once it exists.
    HWND AwaitWindow(const std::string& title, const ProcessInformation& pi) {
        // A title alone could match a window of another test's process or a real tool, so the
        // window must also belong to the process just started. The search is repeated because the
        // window appears some time after the process.
        DWORD process = ::GetProcessId(reinterpret_cast<HANDLE>(pi.hProcess));
        for (DWORD waited = 0; waited < kPatience; waited += 50) {
            HWND window = reinterpret_cast<HWND>(platform_.FindWindowExA(0, 0, title));
            DWORD owner = 0;
            if (window) ::GetWindowThreadProcessId(window, &owner);
            if (window && owner == process) return window;
            ::Sleep(50);
        }
        return nullptr;
    }

    // Handles are closed only after a process still running has been terminated, since the handle
    // is what names it. This also ends tools set to run for a minute when a test stops early at an
    // ASSERT.
    void TearDown() override {
        for (const ProcessInformation& pi : started_) {
            if (!pi.hProcess) continue;
            // Only our own child, by its handle, should it still be running.
            if (platform_.WaitForSingleObject(pi.hProcess, 0) != kWaitObject0)
                ::TerminateProcess(reinterpret_cast<HANDLE>(pi.hProcess), 1);
            platform_.CloseHandle(pi.hThread);
            platform_.CloseHandle(pi.hProcess);
        }
    }

    Win32Platform platform_;
    TempFolder temp_;
    std::vector<ProcessInformation> started_;
};

TEST_F(StandIns, FoundByTitleWhateverItsWindowStateAndEndsOnClose) {
    struct Row {
        std::uint16_t show;
        bool visible;
    };
    // The window must be found by its title whether it is hidden or shown, since a build may start
    // its tools either way and still has to close them.
    for (Row row : {Row{kSwHide, false}, Row{kSwShowNormal, true}}) {
        SCOPED_TRACE("wShowWindow " + std::to_string(row.show));
        std::string log = temp_ / "run.log";
        ::DeleteFileA(log.c_str());
        // Left alone, the tool would end after five seconds and log "end". The "closed" line
        // checked below therefore shows that WM_CLOSE ended it, not its run time.
        std::string exe = Install("q3map", "log=" + log + "\nms=5000\n");
        std::string commandLine = "\"" + exe + "\" -meta \"my map.map\"";
        ProcessInformation pi = Start(commandLine, row.show);
        ASSERT_NE(pi.hProcess, 0u);
        platform_.WaitForInputIdle(pi.hProcess, kPatience);

        HWND window = AwaitWindow("Q3Map", pi);
        ASSERT_NE(window, nullptr) << "FindWindowExA found no window titled Q3Map";
        EXPECT_EQ(::IsWindowVisible(window) != FALSE, row.visible);
        ::SendMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(platform_.WaitForSingleObject(pi.hProcess, kPatience), kWaitObject0);

        std::vector<std::string> lines = ReadLines(log);
        ASSERT_EQ(lines.size(), 2u);
        // The first line holds "start", the command line exactly as given, quotes and blanks
        // included, and the current folder the process was started in.
        std::vector<std::string> start = Split(lines[0]);
        ASSERT_EQ(start.size(), 3u) << lines[0];
        EXPECT_EQ(start[0], "start");
        EXPECT_EQ(start[1], commandLine);
        EXPECT_EQ(Lower(WithoutTrailingSlash(start[2])), "c:\\windows");
        EXPECT_EQ(lines[1], "closed\tQ3Map");
    }
}

TEST_F(StandIns, WithoutRunTimeEndsByItself) {
    std::string log = temp_ / "bspc.log";
    std::string exe = Install("bspc", "log=bspc.log\nms=0\n");
    ProcessInformation pi = Start("\"" + exe + "\" -bsp2aas x.bsp", kSwHide);
    EXPECT_EQ(platform_.WaitForSingleObject(pi.hProcess, kPatience), kWaitObject0);
    std::vector<std::string> lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Split(lines[0]).at(0), "start");
    EXPECT_EQ(lines[1], "end\tBspc");
}

TEST_F(StandIns, WithoutSettingsEndsAtOnceAndCleanly) {
    std::string exe = Install("quake3", "");
    ProcessInformation pi = Start("\"" + exe + "\" +map x", kSwHide);
    // The wait has to succeed first, because the exit status of a running process is only a
    // placeholder. The starting value 99 would show a call that left the variable alone.
    ASSERT_EQ(platform_.WaitForSingleObject(pi.hProcess, kPatience), kWaitObject0);
    DWORD exitCode = 99;
    ::GetExitCodeProcess(reinterpret_cast<HANDLE>(pi.hProcess), &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

// Successive starts take the listed run times in order, the last one holding after it.
TEST_F(StandIns, RunTimeListAndTitleOverride) {
    std::string log = temp_ / "q3map.log";
    // The first start takes 60000 ms and has to be closed by the test; the second takes 0, and the
    // third finds the list used up and keeps 0.
    std::string exe = Install("q3map", "log=q3map.log\nms=60000,0\ntitle=Other Title\n");
    std::string commandLine = "\"" + exe + "\"";

    ProcessInformation first = Start(commandLine, kSwHide);
    platform_.WaitForInputIdle(first.hProcess, kPatience);
    // A wait of zero only asks for the state: the tool must still be running before the close is
    // sent, or the test would prove nothing about it.
    EXPECT_EQ(platform_.WaitForSingleObject(first.hProcess, 0), kWaitTimeout);
    HWND window = AwaitWindow("Other Title", first);
    ASSERT_NE(window, nullptr);
    ::SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(platform_.WaitForSingleObject(first.hProcess, kPatience), kWaitObject0);

    for (int later = 0; later < 2; ++later) {
        ProcessInformation pi = Start(commandLine, kSwHide);
        EXPECT_EQ(platform_.WaitForSingleObject(pi.hProcess, kPatience), kWaitObject0);
    }
    std::vector<std::string> lines = ReadLines(log);
    std::vector<std::string> kinds;
    // Only the first field counts here, since the rest of a "start" line holds the command and
    // folder.
    for (const std::string& line : lines) kinds.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(kinds, (std::vector<std::string>{"start", "closed", "start", "end", "start", "end"}));
    EXPECT_EQ(lines.at(1), "closed\tOther Title");
}

TEST_F(StandIns, CreateProcessOfMissingProgramFails) {
    ProcessInformation pi;
    EXPECT_FALSE(platform_.CreateProcessA("\"" + (temp_ / "missing.exe") + "\" -x", kSwHide,
                                          "c:\\windows", pi));
}

// Batch files go through the command interpreter; "%%" there is one "%" for the program.
TEST_F(StandIns, ShellRunsProgramsAndBatchFilesInTheCurrentFolder) {
    KeepCurrentFolder keep;
    std::string folder = temp_ / "game folder";
    std::string exe = Install("q3map", "log=q3map.log\nms=0\n", "game folder");
    std::string log = folder + "\\q3map.log";
    std::string bat = folder + "\\Zarnith.bat";
    // The doubled percent sign must reach the file unchanged, as the bytes read back show, and
    // become a single one only when the interpreter reads the line.
    platform_.WriteBinaryFile(bat,
                              "@echo off\r\n\"" + exe + "\" -light 100%% \"my map.bsp\"\r\n\r\n");
    EXPECT_EQ(ReadBytes(bat), "@echo off\r\n\"" + exe + "\" -light 100%% \"my map.bsp\"\r\n\r\n");

    struct Row {
        std::string command;
        std::string currentFolder;
        std::string arguments;  // what the stand-in must see after its own name
    };
    // A batch file is started by its bare name from its own folder and by its quoted path from
    // another. The third row starts the program itself, where no interpreter takes part, so its
    // percent sign is written once.
    const Row rows[] = {
        {"Zarnith.bat", folder, " -light 100% \"my map.bsp\""},
        {"\"" + bat + "\"", temp_.path(), " -light 100% \"my map.bsp\""},
        {"\"" + exe + "\" -bsp 100%", temp_.path(), " -bsp 100%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        ::DeleteFileA(log.c_str());
        platform_.ChDir(row.currentFolder);
        ASSERT_NO_THROW(platform_.Shell(row.command, ShellWindow::NormalFocus));
        // Waits for two lines, the start and the end, since Shell gives no handle to wait on.
        std::vector<std::string> lines = AwaitLines(log, 2);
        ASSERT_EQ(lines.size(), 2u) << "the stand-in did not run to its end";
        std::vector<std::string> start = Split(lines[0]);
        ASSERT_EQ(start.size(), 3u) << lines[0];
        std::string quoted = "\"" + exe + "\"";
        // The program's path is compared without regard to case, but the arguments after it must
        // match exactly.
        ASSERT_EQ(Lower(start[1].substr(0, quoted.size())), Lower(quoted));
        // The interpreter may leave trailing blanks on the line it passes on.
        std::string arguments = start[1].substr(quoted.size());
        // If there are only blanks, find_last_not_of gives npos, npos + 1 wraps to 0, and the
        // whole string is erased, as it should be.
        arguments.erase(arguments.find_last_not_of(' ') + 1);
        EXPECT_EQ(arguments, row.arguments);
        EXPECT_EQ(Lower(WithoutTrailingSlash(start[2])), Lower(row.currentFolder));
        EXPECT_EQ(lines[1], "end\tQ3Map");
    }
}

// The interpreter that runs a batch file is asked to run no AutoRun command and to keep
// delayed expansion off, whatever the registry sets for every interpreter. (Wine's own cmd
// reads neither value, so the words it is given are what can be seen here.)
TEST_F(StandIns, ABatchFileRunsWithoutAutoRunOrDelayedExpansion) {
    KeepCurrentFolder keep;
    const std::string interpreter = Install("q3map", "ms=0\nargs=args.txt\n", "interpreter");
    platform_.ChDir(temp_.path());
    platform_.WriteBinaryFile("Zarnith.bat", "@echo off\r\n");
    char held[MAX_PATH] = {};
    const DWORD heldLength = ::GetEnvironmentVariableA("ComSpec", held, MAX_PATH);
    ASSERT_TRUE(::SetEnvironmentVariableA("ComSpec", interpreter.c_str()));
    try {
        platform_.Shell("Zarnith.bat", ShellWindow::NormalFocus);
    } catch (const RuntimeError& error) {
        ADD_FAILURE() << error.what();
    }
    ::SetEnvironmentVariableA("ComSpec", heldLength ? held : nullptr);
    // Five lines are the interpreter's own path and the four words after it.
    const std::vector<std::string> args = AwaitLines(temp_ / "interpreter\\args.txt", 5);
    // Skips the program's own path. The min keeps the first iterator within range when no line
    // came, so the test fails by comparison instead of reading past an empty list.
    EXPECT_EQ(
        std::vector<std::string>(args.begin() + std::min<std::size_t>(1, args.size()), args.end()),
        (std::vector<std::string>{"/d", "/v:off", "/c", "Zarnith.bat"}));
}

TEST_F(StandIns, ShellOfMissingProgramIsFileNotFound) {
    KeepCurrentFolder keep;
    platform_.ChDir(temp_.path());
    // The three commands are a batch file looked for in the current folder, a quoted program path,
    // and nothing at all. All must raise the same error number, and no box or half start may take
    // its place.
    for (std::string command :
         {std::string("Missing.bat"), "\"" + (temp_ / "missing.exe") + "\"", std::string("")}) {
        SCOPED_TRACE(command);
        try {
            platform_.Shell(command, ShellWindow::MinimizedFocus);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), 53);
        }
    }
}

TEST(Win32Files, ChDirAndChDriveMakeFoldersCurrentOrRaise) {
    Win32Platform platform;
    TempFolder temp;
    // Declared after the temporary folder and so destroyed before it, which leaves that folder
    // before it is removed.
    KeepCurrentFolder keep;

    platform.ChDir(temp.path());
    EXPECT_EQ(Lower(WithoutTrailingSlash(CurrentFolder())), Lower(temp.path()));
    platform.ChDrive("C");
    EXPECT_EQ(Lower(CurrentFolder()).substr(0, 2), "c:");

    // Bit 0 of the mask stands for A, so Y is bit 24. The search runs down from Y and stops above
    // C at the first letter whose bit is clear.
    DWORD drives = ::GetLogicalDrives();
    char unused = 0;
    for (char letter = 'Y'; letter > 'C' && !unused; --letter)
        if (!(drives & (1u << (letter - 'A')))) unused = letter;
    ASSERT_NE(unused, 0) << "every drive letter is in use";

    struct Row {
        std::string what;
        std::function<void()> call;
        int number;
    };
    const Row rows[] = {
        {"ChDir of a missing folder", [&] { platform.ChDir(temp / "missing"); }, 76},
        {"ChDir of a file's parent that is a file",
         [&] {
             // The file is made first, so that the path has a parent that exists but isn't a
             // folder. This must raise the same number as a folder that is missing.
             std::ofstream(temp / "file.txt") << "x";
             platform.ChDir(temp / "file.txt\\sub");
         },
         76},
        {"ChDrive of a missing drive", [&] { platform.ChDrive(std::string(1, unused)); }, 68},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        try {
            row.call();
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), row.number);
        }
    }
}

TEST(Win32Files, FolderFilesListsFilesOnly) {
    Win32Platform platform;
    TempFolder temp;
    std::ofstream(temp / "b.map") << "x";
    std::ofstream(temp / "a.txt") << "x";
    // The wide call makes the name with its accent whatever the system's code page; a narrow
    // stream would take the UTF-8 bytes for separate characters.
    HANDLE wide = ::CreateFileW(Widen(temp / "caf\xC3\xA9.map").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(wide, INVALID_HANDLE_VALUE);
    ::CloseHandle(wide);
    // A folder whose name ends in .map must not pass for a map file, and the file inside it must
    // not appear, since the listing doesn't go into folders.
    fs::create_directories(fs::path(Widen(temp / "sub.map")));
    std::ofstream(temp / "sub.map\\inner.map") << "x";
    fs::create_directories(fs::path(Widen(temp / "empty")));

    const std::vector<std::string> expected = {"a.txt", "b.map", "caf\xC3\xA9.map"};
    // The folder is given with and without a final backslash, and both must list the same files.
    for (std::string folder : {temp.path(), temp.path() + "\\"}) {
        SCOPED_TRACE(folder);
        std::optional<std::vector<std::string>> files = platform.FolderFiles(folder);
        ASSERT_TRUE(files.has_value());
        // The platform promises no order here, so the names are sorted before the comparison.
        std::sort(files->begin(), files->end());
        EXPECT_EQ(*files, expected);
    }
    // An empty folder gives an empty list, while a missing folder, or a path that is a file, gives
    // no list. Callers can so tell "nothing there" from "no such folder".
    EXPECT_EQ(platform.FolderFiles(temp / "empty"), std::vector<std::string>{});
    EXPECT_EQ(platform.FolderFiles(temp / "missing"), std::nullopt);
    EXPECT_EQ(platform.FolderFiles(temp / "a.txt"), std::nullopt);
}

TEST(Win32Files, FileExistsOnlyForFiles) {
    Win32Platform platform;
    TempFolder temp;
    std::ofstream(temp / "q3map.exe") << "x";
    // Names match without regard to case, as in the file system. The row with "*" would be found
    // by a search that takes patterns, yet it must be false, as must a folder and an empty path.
    const std::pair<std::string, bool> rows[] = {
        {temp / "q3map.exe", true},
        {temp / "Q3MAP.EXE", true},
        {temp.path(), false},
        {temp.path() + "\\", false},
        {"", false},
        {temp / "missing.exe", false},
        {temp / "q3map.*", false},
    };
    for (const auto& [path, exists] : rows) EXPECT_EQ(platform.FileExists(path), exists) << path;
}

TEST(Win32Text, AnsiConversionBothWays) {
    Win32Platform platform;
    // The expected bytes are those of code page 1252, where the euro sign is 0x80. A character the
    // page lacks becomes "?", and the string with a NUL inside must keep all three bytes.
    const std::pair<std::string, std::string> rows[] = {
        {"plain", "plain"},    {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},     {"\xCE\xA9", "?"},
        {"\xE4\xB8\xAD", "?"}, {std::string("a\0b", 3), std::string("a\0b", 3)}, {"", ""},
    };
    for (const auto& [utf8, ansi] : rows) {
        EXPECT_EQ(platform.ToAnsi(utf8), ansi) << utf8;
        // A "?" in the result has lost its character, so only the other rows can be turned back
        // and compared.
        if (ansi.find('?') == std::string::npos) {
            EXPECT_EQ(platform.FromAnsi(ansi), utf8);
        }
    }
}

// A window that counts the WM_USER messages it is given.
class CountingWindow {
  public:
    CountingWindow() {
        WNDCLASSA windowClass{};
        // A window procedure can't be a lambda with captures, so it reaches the counter through
        // the pointer stored with the window. That pointer is set only after the window is made;
        // the messages sent during creation don't touch it, because only WM_USER does.
        windowClass.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam,
                                     LPARAM lParam) -> LRESULT {
            if (message == WM_USER) {
                ++*reinterpret_cast<int*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
                return 0;
            }
            return ::DefWindowProcA(hwnd, message, wParam, lParam);
        };
        windowClass.hInstance = ::GetModuleHandleA(nullptr);
        // The class stays registered when an object goes, so a second object's registration fails
        // and its window simply uses the class already there.
        windowClass.lpszClassName = "ZarnithCountingWindow";
        ::RegisterClassA(&windowClass);
        hwnd = ::CreateWindowExA(0, windowClass.lpszClassName, "counting", WS_OVERLAPPEDWINDOW, 0,
                                 0, 100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&count));
    }
    ~CountingWindow() { ::DestroyWindow(hwnd); }
    HWND hwnd = nullptr;
    // The window holds this member's address, so the object has to stay where it is until its
    // window is destroyed.
    int count = 0;
};

TEST(Win32Events, DoEventsDispatchesAndLeavesQuitForTheMainLoop) {
    // Both ways must behave alike, since DoEvents can run before a main window has been set.
    for (bool withMainWindow : {false, true}) {
        SCOPED_TRACE(withMainWindow ? "main window set" : "no main window");
        Win32Platform platform;
        CountingWindow window;
        ASSERT_NE(window.hwnd, nullptr);
        if (withMainWindow) platform.SetMainWindow(window.hwnd);
        ::PostMessageA(window.hwnd, WM_USER, 0, 0);
        ::PostMessageA(window.hwnd, WM_USER, 0, 0);
        platform.DoEvents();
        EXPECT_EQ(window.count, 2);

        ::PostMessageA(window.hwnd, WM_USER, 0, 0);
        ::PostQuitMessage(7);
        platform.DoEvents();
        // The quit request was waiting as well, and the posted message must still be handled: the
        // count goes from 2 to 3.
        EXPECT_EQ(window.count, 3);
        MSG msg;
        // Taking the quit message out checks that DoEvents left it in the queue, and also keeps it
        // from spilling into the next round or test. Its 7 must come through unchanged.
        ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            << "the quit request was swallowed";
        EXPECT_EQ(msg.wParam, 7u);
    }
}

// Answers the first dialog of that title from another thread, as a user would, and
// records what it showed.
class DialogAnswerer {
  public:
    // Make the object before the call that opens the dialog: that call blocks the test's thread
    // until the answer comes from this one.
    DialogAnswerer(std::wstring title, std::function<void(HWND)> answer)
        : thread_([this, title, answer] {
              for (DWORD waited = 0; waited < kPatience; waited += 50) {
                  // "#32770" is the window class of the system's own dialogs, so another window
                  // with the same title isn't taken. The dialog must also be visible, since before
                  // that its controls may not be ready.
                  HWND dialog = ::FindWindowW(L"#32770", title.c_str());
                  if (dialog && ::IsWindowVisible(dialog)) {
                      answer(dialog);
                      found_ = true;
                      return;
                  }
                  ::Sleep(50);
              }
          }) {}
    ~DialogAnswerer() {
        // A std::thread destroyed while joinable ends the program, so the destructor waits for it.
        // It also keeps the locals that the answer refers to alive until the thread is done with
        // them.
        if (thread_.joinable()) thread_.join();
    }
    // Joining first means that everything the answer wrote can be read after this call. When no
    // dialog appeared the result is false, after the full time limit.
    bool found() {
        if (thread_.joinable()) thread_.join();
        return found_;
    }

  private:
    // Keep this above the thread: members are initialised in order, and the thread starts running
    // as soon as it is made and may set the flag at once.
    std::atomic<bool> found_{false};
    std::thread thread_;
};

// Text beyond 511 characters is cut off, so this suits short messages only.
std::wstring DialogItemText(HWND dialog, int id) {
    wchar_t text[512] = {};
    ::GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

TEST(Win32Dialogs, MsgBoxShowsTextAndButtonsAndReturnsTheAnswer) {
    struct Row {
        MsgBoxButtons buttons;
        int press;
        MsgBoxResult result;
    };
    const Row rows[] = {
        {MsgBoxButtons::OK, IDOK, MsgBoxResult::OK},
        {MsgBoxButtons::YesNo, IDYES, MsgBoxResult::Yes},
        {MsgBoxButtons::YesNo, IDNO, MsgBoxResult::No},
        {MsgBoxButtons::YesNoDefaultNo, IDYES, MsgBoxResult::Yes},
        {MsgBoxButtons::YesNoDefaultNo, IDNO, MsgBoxResult::No},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.press);
        Win32Platform platform;
        std::wstring text;
        bool hasOk = false, hasYes = false;
        int defaultId = 0;
        MsgBoxResult result;
        {
            // The title is given to MsgBox in UTF-8 and looked for here in UTF-16. If it were
            // converted wrongly, the dialog wouldn't be found and the accented title would fail
            // the test.
            DialogAnswerer answerer(L"Zarnith caf\u00e9", [&](HWND dialog) {
                text = DialogItemText(dialog, 0xFFFF);
                hasOk = ::GetDlgItem(dialog, IDOK) != nullptr;
                hasYes = ::GetDlgItem(dialog, IDYES) != nullptr;
                // The default button is the one with the BS_DEFPUSHBUTTON style. The type has to
                // be masked out first, because the style also holds unrelated bits.
                for (int id : {IDOK, IDYES, IDNO}) {
                    HWND button = ::GetDlgItem(dialog, id);
                    if (button &&
                        (::GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                        defaultId = id;
                }
                ::PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(row.press), 0);
            });
            // The result is taken inside the block, and the block's end joins the answering thread
            // before the recorded values are compared.
            result =
                platform.MsgBox("Can't start \xE2\x82\xAC", row.buttons, "Zarnith caf\xC3\xA9");
            ASSERT_TRUE(answerer.found());
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(text, L"Can't start \u20ac");
        // Yes and OK must exclude each other: a question without its own buttons, or a plain
        // message with them, fails here.
        EXPECT_EQ(hasYes, row.buttons != MsgBoxButtons::OK);
        EXPECT_EQ(hasOk, row.buttons == MsgBoxButtons::OK);
        // The default drawn on the button, as the player reads it.
        const int expectedDefault = row.buttons == MsgBoxButtons::OK               ? IDOK
                                    : row.buttons == MsgBoxButtons::YesNoDefaultNo ? IDNO
                                                                                   : IDYES;
        EXPECT_EQ(defaultId, expectedDefault);
    }
}

// A box grows as wide as its longest unbroken run of text: a long path, or any run wider than
// the screen, is given line breaks so that the box stays on the screen, and no letter is
// lost; text of ordinary words is shown as it is.
TEST(Win32Dialogs, MsgBoxKeepsALongPathWithinTheScreen) {
    // 5 characters, 242 letters and the 12 of "\baseq3\maps" make 259, the length that the message
    // below states.
    const std::string folder = "C:\\G\\" + std::string(242, 'a') + "\\baseq3\\maps";
    std::string words;
    for (int i = 0; i < 100; ++i) words += "word ";
    struct Row {
        std::string text;
        bool asGiven;
    };
    // The rows are a long path inside a sentence, a run with no place to break at, and a path with
    // both kinds of slash. The last has 500 characters too, but its blanks let the box wrap it by
    // itself, so it must come back unchanged.
    const Row rows[] = {
        {"The maps folder " + folder + " is 259 characters long.\r\nMove the game.", false},
        {std::string(600, 'x'), false},
        {"C:\\" + std::string(200, 'b') + "/" + std::string(200, 'c') + "\\d.map", false},
        {words, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 40));
        Win32Platform platform;
        std::wstring text;
        RECT box{}, work{};
        {
            DialogAnswerer answerer(L"Zarnith", [&](HWND dialog) {
                HWND item = ::GetDlgItem(dialog, 0xFFFF);
                // The length leaves out the closing NUL, so one more character is asked for. The
                // second resize then cuts the string to what was really copied.
                text.resize(static_cast<std::size_t>(::GetWindowTextLengthW(item)) + 1);
                text.resize(static_cast<std::size_t>(
                    ::GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
                ::GetWindowRect(dialog, &box);
                MONITORINFO monitor{};
                monitor.cbSize = sizeof monitor;
                ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
                // The work area leaves out the taskbar, so the box must fit in what the player can
                // really see. It belongs to the monitor that the box is on, not always the first
                // one.
                work = monitor.rcWork;
                ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            });
            platform.MsgBox(row.text, MsgBoxButtons::OK, "Zarnith");
            ASSERT_TRUE(answerer.found());
        }
        EXPECT_GE(box.left, work.left);
        EXPECT_LE(box.right, work.right);
        EXPECT_GE(box.top, work.top);
        EXPECT_LE(box.bottom, work.bottom);
        // Breaks are taken out of both sides, since a text may hold some of its own, as the first
        // row does. What remains must be the same, letter for letter.
        const auto withoutBreaks = [](std::wstring shown) {
            std::erase(shown, L'\r');
            std::erase(shown, L'\n');
            return shown;
        };
        if (row.asGiven)
            EXPECT_EQ(text, Widen(row.text));
        else
            EXPECT_EQ(withoutBreaks(text), withoutBreaks(Widen(row.text)));
    }
}

TEST(Win32Dialogs, ShowOpenReturnsTheChosenFileOrCancel) {
    TempFolder temp;
    std::string file = temp / "quake3.exe";
    std::ofstream(file) << "x";
    OpenFileRequest request;
    request.dialogTitle = "Locate quake3.exe";
    // With the name filled in beforehand, pressing OK is enough to choose it; no typing has to be
    // imitated.
    request.fileName = file;
    // Labels and patterns take turns between the bars. The list in the dialog must show the two
    // labels only, which the filters collected below check.
    request.filter = "Quake 3 (quake3.exe)|quake3.exe|All files (*.*)|*.*";
    request.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    request.initDir = temp.path();

    struct Row {
        int press;
        OpenFileResult::Kind kind;
        std::string fileName;
    };
    const Row rows[] = {
        {IDOK, OpenFileResult::Kind::Chosen, file},
        {IDCANCEL, OpenFileResult::Kind::Cancelled, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.press);
        Win32Platform platform;
        std::vector<std::wstring> filters;
        OpenFileResult result;
        {
            DialogAnswerer answerer(L"Locate quake3.exe", [&](HWND dialog) {
                // cmb1 is the identifier of the list of file types in the system's open dialog.
                HWND types = ::GetDlgItem(dialog, cmb1);
                LRESULT count = ::SendMessageW(types, CB_GETCOUNT, 0, 0);
                for (LRESULT i = 0; i < count; ++i) {
                    wchar_t item[256] = {};
                    ::SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i),
                                   reinterpret_cast<LPARAM>(item));
                    filters.push_back(item);
                }
                ::PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(row.press), 0);
            });
            result = platform.ShowOpen(request);
            ASSERT_TRUE(answerer.found());
        }
        EXPECT_EQ(filters,
                  (std::vector<std::wstring>{L"Quake 3 (quake3.exe)", L"All files (*.*)"}));
        EXPECT_EQ(result.kind, row.kind);
        // The dialog may give the path back in another letter case. After Cancel the name must be
        // empty, although the request held one.
        EXPECT_EQ(Lower(result.fileName), Lower(row.fileName));
    }
}

// Stand-ins that misbehave: Cancel's close and the wait for input idle must never hold
// the caller.
TEST_F(StandIns, CloseWithATimeLimitGivesUpOnAHungWindowAndClosesAnAnsweringOne) {
    std::string hungExe = Install("q3map", "ms=60000\nwindow=hung\n", "hung");
    ProcessInformation hung = Start("\"" + hungExe + "\"", kSwShowNormal);
    HWND window = AwaitWindow("Q3Map", hung);
    ASSERT_NE(window, nullptr);
    // It answers its first 200 ms; then a message sent to it is never read.
    ::Sleep(1500);
    std::uintptr_t answer = 0;
    // Zero means that the message wasn't handled within a second. A plain SendMessage would wait
    // for the hung window without end and hold the build with it.
    EXPECT_EQ(platform_.SendMessageTimeoutA(reinterpret_cast<Handle>(window), kWmClose, 0, 0,
                                            kSmtoAbortIfHung, 1000, answer),
              0);
    // The failed close must leave the process running; TearDown terminates it later.
    EXPECT_EQ(platform_.WaitForSingleObject(hung.hProcess, 0), kWaitTimeout)
        << "the hung stand-in took the close";

    std::string exe = Install("bspc", "ms=60000\n", "answering");
    ProcessInformation pi = Start("\"" + exe + "\"", kSwShowNormal);
    window = AwaitWindow("Bspc", pi);
    ASSERT_NE(window, nullptr);
    // The same call with a window that answers must return something other than zero and lead to
    // the end of the process.
    EXPECT_NE(platform_.SendMessageTimeoutA(reinterpret_cast<Handle>(window), kWmClose, 0, 0,
                                            kSmtoAbortIfHung, kPatience, answer),
              0);
    EXPECT_EQ(platform_.WaitForSingleObject(pi.hProcess, kPatience), kWaitObject0);
}

TEST_F(StandIns, WaitForInputIdleInSlicesTimesOutForAProgramThatNeverIdles) {
    std::string busyExe = Install("q3map", "ms=60000\nwindow=busy\n", "busy");
    ProcessInformation busy = Start("\"" + busyExe + "\"", kSwShowNormal);
    ASSERT_NE(AwaitWindow("Q3Map", busy), nullptr);
    // A program that is always busy must give a timeout for each slice and not an error, because
    // the caller goes on waiting in slices and can look at Cancel between them.
    for (int slice = 0; slice < 3; ++slice)
        EXPECT_EQ(platform_.WaitForInputIdle(busy.hProcess, 100), kWaitTimeout);

    std::string exe = Install("bspc", "ms=60000\n", "normal");
    ProcessInformation pi = Start("\"" + exe + "\"", kSwShowNormal);
    std::uint32_t result = kWaitTimeout;
    // Repeats the slices until the program is idle. Any other result, a failure included, ends the
    // loop too, and only 0 passes the check after it.
    for (DWORD waited = 0; waited < kPatience && result == kWaitTimeout; waited += 100)
        result = platform_.WaitForInputIdle(pi.hProcess, 100);
    EXPECT_EQ(result, 0u);
}

TEST_F(StandIns, StartOfACommandLongerThanWindowsTakesFailsWithoutHarm) {
    std::string exe = Install("q3map", "ms=0\n");
    ProcessInformation pi;
    // The digits alone already reach kMaxCommandLine, so with the program's path before them the
    // command is certainly too long.
    const std::string command = "\"" + exe + "\" -threads " + std::string(kMaxCommandLine, '1');
    EXPECT_FALSE(platform_.CreateProcessA(command, kSwHide, "c:\\windows", pi));
    // No handle may be left behind by the refused start, since callers take a process handle that
    // isn't zero for a running program.
    EXPECT_EQ(pi.hProcess, 0u);
}

TEST(Win32Files, WriteBinaryFileWritesTheBytesOrSaysWhyNot) {
    TempFolder temp;
    Win32Platform platform;
    const std::string path = temp / "Zarnith.bat";
    // 0x82 followed by "t" isn't valid UTF-8. The bytes must be written as they are, with no
    // conversion and no change to the line ends.
    const std::string bytes = "@echo off\r\n\x82t\x82\r\n";
    platform.WriteBinaryFile(path, bytes);
    EXPECT_EQ(ReadBytes(path), bytes);

    // Held open as the command interpreter holds a batch file it runs.
    const ScopedHandle held(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The handle shares reading only, so any attempt to open the file for writing must fail while
    // it is held.
    ASSERT_TRUE(held.valid());
    try {
        platform.WriteBinaryFile(path, "other");
        ADD_FAILURE() << "a file held open was replaced";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), 75);
        EXPECT_STREQ(error.what(), "another program has it open");
    }
    // The refused write must leave the old contents whole; a file emptied before the failure would
    // show here.
    EXPECT_EQ(ReadBytes(path), bytes);
    try {
        platform.WriteBinaryFile(temp / "missing\\Zarnith.bat", bytes);
        ADD_FAILURE() << "a file was made in a missing folder";
    } catch (const RuntimeError& error) {
        EXPECT_STREQ(error.what(), "its folder does not exist");
    }
}

// The batch file in the console's code page reaches the tools with the name as it is.
TEST_F(StandIns, BatchFileInTheOemCodePageGivesTheToolsTheNameAsItIs) {
    // The expected bytes hold only for these two pages: é is 0x82 in page 437 but 0xE9 in 1252, so
    // a batch file written in the wrong one would name another file.
    if (::GetOEMCP() != 437 || ::GetACP() != 1252) GTEST_SKIP() << "a western system's pages";
    KeepCurrentFolder keep;
    Win32Platform& platform = platform_;
    std::string exe = Install("q3map", "log=q3map.log\nms=0\n", "game");
    const std::string folder = temp_ / "game";
    const std::string log = folder + "\\q3map.log";
    const std::string line = "\"" + exe + "\" \"\xC3\xA9t\xC3\xA9.map\"";  // été.map

    // Set to true beforehand, so the first call has to clear the flag itself and the second has to
    // set it again.
    bool lacking = true;
    const std::string oem = platform.WideCharToMultiByte(CodePage::Oem, line, lacking);
    EXPECT_FALSE(lacking);
    platform.WideCharToMultiByte(CodePage::Oem, "\xC3\x94", lacking);  // Ô: not in 437
    EXPECT_TRUE(lacking);

    platform.ChDir(folder);
    platform.WriteBinaryFile("Zarnith.bat", "@echo off\r\n" + oem + "\r\n");
    ASSERT_NO_THROW(platform.Shell("Zarnith.bat", ShellWindow::NormalFocus));
    std::vector<std::string> lines = AwaitLines(log, 2);
    ASSERT_GE(lines.size(), 1u);
    std::vector<std::string> start = Split(lines[0]);
    ASSERT_GE(start.size(), 2u);
    EXPECT_NE(platform.FromAnsi(start[1]).find("\"\xC3\xA9t\xC3\xA9.map\""), std::string::npos)
        << start[1];
}

// The words a program takes from its command line, as the system splits them.
std::vector<std::string> Words(const std::string& ansiCommandLine) {
    // An unsplittable line gives an empty list. The array comes from the system in one block,
    // freed once after its words have been copied.
    std::vector<std::string> words;
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(Widen(ansiCommandLine).c_str(), &count);
    if (!argv) return words;
    for (int i = 0; i < count; ++i) words.push_back(Narrow(argv[i]));
    ::LocalFree(argv);
    return words;
}

// The command interpreter's own characters, outside quotes or in the quoted paths, reach
// each tool as the words the direct build passes, and start no command of their own.
TEST_F(StandIns, BatchFileGivesTheToolsTheComposedWordsAndRunsNothingElse) {
    KeepCurrentFolder keep;
    // The folder's name itself holds the interpreter's special characters. Even with nothing typed
    // by the user, an unescaped path could therefore split the line or lose its percent sign.
    const std::string sub = "Q3 & (Co) ^1 !x! 100%";
    const std::string folder = temp_ / sub;
    const std::string q3map = Install("q3map", "log=q3map.log\nms=0\n", sub);
    const std::string bspc = Install("bspc", "log=bspc.log\nms=0\n", sub);
    const std::string quake3 = Install("quake3", "log=quake3.log\nms=0\n", sub);
    const std::string map = "\"" + folder + "\\maps\\a&b^c.bsp\"";
    const std::string injected = folder + "\\injected.txt";
    const std::string done = folder + "\\done.txt";

    // Each text tries another way out of its line: &, a pipe, and redirection in both directions.
    // The last two try carets, one of them ending the line, then brackets, and a variable that
    // must stay the literal word %PATH%.
    for (const char* other : {
             "-samples 2 & echo INJECTED> injected.txt & rem",
             "-a | echo INJECTED> injected.txt",
             "-a >injected.txt 2>&1 -b",
             "-a <injected.txt",
             "-a ^& ^^ ^",
             "-a (1) ) ( !x! %PATH% 100%",
         }) {
        SCOPED_TRACE(other);
        // Before the map as for Bsp, and last as for Bspc, where a ^ ending the line would
        // join the next line to it.
        const std::vector<std::pair<std::string, std::string>> runs = {
            {"q3map.log", "\"" + q3map + "\" -light " + other + " " + map},
            {"bspc.log", "\"" + bspc + "\" -bsp2aas " + map + " " + other},
            {"quake3.log", "\"" + quake3 + "\" +devmap \"a&b^c\""},
        };
        // The logs and marker files of the round before are removed, so that nothing old can pass
        // for this round's result.
        for (const auto& run : runs) ::DeleteFileA((folder + "\\" + run.first).c_str());
        ::DeleteFileA(injected.c_str());
        ::DeleteFileA(done.c_str());
        // The game's line comes last of the commands: the file is done once it has run.
        std::string bytes;
        for (const std::string& line : BatchFileLines(
                 {{"Light", runs[0].second, {}}, {"Bspc", runs[1].second, {}}}, runs[2].second)) {
            // The extra line comes just before the final exit, so done.txt appears only if the
            // file got through all its commands. Without the doubled care of a marker, a missing
            // injected.txt could simply mean that it hadn't run that far.
            if (line == "exit /b 0") bytes += "echo done>done.txt\r\n";
            bytes += line + "\r\n";
        }

        platform_.ChDir(folder);
        platform_.WriteBinaryFile("Zarnith.bat", bytes);
        ASSERT_NO_THROW(platform_.Shell("Zarnith.bat", ShellWindow::NormalFocus));
        for (DWORD waited = 0; waited < kPatience && !fs::exists(fs::u8path(done)); waited += 50)
            ::Sleep(50);
        EXPECT_TRUE(fs::exists(fs::u8path(done))) << "the batch file did not run to its end";

        // The words are compared, not the raw lines, because the interpreter may change blanks
        // between them. The reference is the command that a direct build would start.
        for (const auto& [log, command] : runs) {
            SCOPED_TRACE(command);
            std::vector<std::string> lines = ReadLines(folder + "\\" + log);
            std::vector<std::string> start = lines.empty() ? lines : Split(lines[0]);
            // A tool that didn't start is reported and passed over, so the other logs are still
            // checked and no missing field is read.
            if (start.size() < 2) {
                ADD_FAILURE() << "the tool did not start";
                continue;
            }
            EXPECT_EQ(Words(start[1]), Words(command)) << start[1];
        }
        // If this file exists, a piece of the typed text ran as a command or took effect as a
        // redirection; its contents are then shown.
        EXPECT_FALSE(fs::exists(fs::u8path(injected))) << ReadBytes(injected);
    }
}

// The batch file as the batch build starts it, watched in a job: the first stage that fails
// or leaves its leak trace stops it with a line that says so, and nothing after it runs,
// the game neither; a file that got through every stage ends with status 0.
TEST_F(StandIns, BatchFileStopsAtTheFirstFailedStageOrLeak) {
    KeepCurrentFolder keep;
    const std::string folder = temp_ / "stop 100%";
    struct Case {
        const char* q3mapConfig;
        // The batch file's own exit status, not the tool's: a Bsp stage that ends with 3 makes the
        // file end with 1.
        std::uint32_t status;
        const char* said;  // in the file's output; "" for a file that ran through
    };
    // The stages fail by exit status, then by a new trace despite status 0, and then not at all.
    // In the last case the old trace written below is there at the start, and the file must still
    // run through.
    const Case cases[] = {
        {"log=order.log\nms=0\nexit=3\n", 1,
         "Bsp failed (exit status 3), so the batch file stopped there."},
        // A stand-in that writes the trace as the real tools do on a leak, with status 0.
        {"log=order.log\nms=0\nwrite=.lin\nwrite-bytes=64\n", 1, "The map leaked: its trace is \""},
        {"log=order.log\nms=0\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q3mapConfig);
        const std::string q3map = Install("q3map", c.q3mapConfig, "stop 100%");
        const std::string bspc = Install("bspc", "log=order.log\nms=0\n", "stop 100%");
        const std::string quake3 = Install("quake3", "log=order.log\nms=0\n", "stop 100%");
        const std::string map = folder + "\\a.map", lin = folder + "\\a.lin";
        ::DeleteFileA((folder + "\\order.log").c_str());
        // A trace of an earlier build is no leak of this one.
        std::ofstream(lin) << "old";
        std::string bytes;
        for (const std::string& line :
             BatchFileLines({{"Bsp", "\"" + q3map + "\" \"" + map + "\"", {}, lin},
                             {"Bspc", "\"" + bspc + "\" -bsp2aas \"" + folder + "\\a.bsp\"", {}}},
                            "\"" + quake3 + "\" +devmap a"))
            bytes += line + "\r\n";
        platform_.ChDir(folder);
        platform_.WriteBinaryFile("Zarnith.bat", bytes);
        // The output captured; without standard input the pause returns at once.
        Handle read = 0, write = 0;
        // The child's output goes to the write end of this pipe, so the line that tells why it
        // stopped can be read back.
        ASSERT_TRUE(platform_.CreatePipe(read, write));
        const Handle job = platform_.CreateJobObjectA();
        ProcessInformation pi{};
        ASSERT_TRUE(platform_.CreateProcessInJob("Zarnith.bat", kSwHide, folder, write, job, pi));
        // The test's own copy of the write end has to be closed before reading. While it was open
        // the pipe would never break, and the loop below would run to its time limit.
        platform_.CloseHandle(write);
        std::string said;
        std::uint32_t available = 0;
        // PeekNamedPipe tells how much can be read without blocking, and it fails once the last
        // writer is gone, which ends the loop. The count of waits is the bound should a child
        // hang.
        for (DWORD waited = 0; waited < kPatience && platform_.PeekNamedPipe(read, available);
             waited += 10) {
            // The buffer has at least one byte, so it isn't empty even when nothing is available.
            // Only the bytes really read are added to the text.
            std::vector<std::uint8_t> buffer(available ? available : 1);
            std::uint32_t got = 0;
            if (available && platform_.ReadFile(read, buffer, got))
                said.append(buffer.begin(), buffer.begin() + got);
            else
                ::Sleep(10);
        }
        platform_.CloseHandle(read);
        EXPECT_EQ(platform_.WaitForSingleObject(pi.hProcess, kPatience), kWaitObject0);
        std::uint32_t status = 99;
        EXPECT_TRUE(platform_.GetExitCodeProcess(pi.hProcess, status));
        EXPECT_EQ(status, c.status);
        platform_.CloseHandle(pi.hProcess);
        platform_.CloseHandle(pi.hThread);
        platform_.CloseHandle(job);
        std::vector<std::string> programs;
        // All three tools write to the same order.log, so its "start" lines give both which
        // programs ran and in what order.
        for (const std::string& line : ReadLines(folder + "\\order.log"))
            if (line.rfind("start\t", 0) == 0) programs.push_back(Words(Split(line)[1])[0]);
        // A case with a message expects Bsp alone, since neither Bspc nor the game may start after
        // the stop. The case without one expects all three in order.
        const std::vector<std::string> expected =
            *c.said ? std::vector<std::string>{q3map}
                    : std::vector<std::string>{q3map, bspc, quake3};
        EXPECT_EQ(programs, expected);
        if (*c.said)
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        else
            EXPECT_EQ(said.find("stopped there"), std::string::npos) << said;
    }
}

// A composed command reaches a program's C run time as exactly its words, started as a
// stage is or as the game is: blanks, quotes, $, backslashes and a leading "-" each in one
// argument, however they meet the quotes.
TEST_F(StandIns, ACommandLineGivesTheProgramItsWordsEachAsOneArgument) {
    KeepCurrentFolder keep;
    const std::string exe = Install("q3map", "ms=0\nargs=args.txt\n", "tools 2");
    const std::string args = temp_ / "tools 2\\args.txt";
    // Typed text is split at blanks and tabs, so " -threads  2\t-fast" gives three words, while
    // each Quoted value stays a single word whatever it holds. A backslash at the end of a value
    // is the hard case: left as it is, it would escape the closing quote and join the next word
    // on.
    const CommandLine line = CommandLine{}
                                 .Quoted(exe)
                                 .Bare("-vis")
                                 .Typed(" -threads  2\t-fast")
                                 .Quoted("C:\\maps\\my map.bsp")
                                 .Quoted("say \"hi\"")
                                 .Quoted("$HOME")
                                 .Quoted("-dash")
                                 .Quoted("end\\")
                                 .Quoted("q\\\"")
                                 .Quoted("D:\\")
                                 .Quoted("");
    // These are the thirteen words expected. The last is empty and must still arrive as an
    // argument.
    const std::vector<std::string> words = {exe,
                                            "-vis",
                                            "-threads",
                                            "2",
                                            "-fast",
                                            "C:\\maps\\my map.bsp",
                                            "say \"hi\"",
                                            "$HOME",
                                            "-dash",
                                            "end\\",
                                            "q\\\"",
                                            "D:\\",
                                            ""};
    // The composer's own reading of the line is checked first. If it already differs, starting a
    // process would only blur where the fault lies.
    ASSERT_EQ(CommandWords(line), words);

    ProcessInformation pi{};
    ASSERT_TRUE(platform_.StartProcess(line, kSwHide, "c:\\windows", 0, 0, pi));
    // Started without the fixture's Start, so it is handed to TearDown here for its handles to be
    // closed.
    started_.push_back(pi);
    ASSERT_EQ(platform_.WaitForSingleObject(pi.hProcess, kPatience), kWaitObject0);
    // The file was written by the program from its own arguments, one a line, so this shows what
    // its run time made of the command line.
    EXPECT_EQ(ReadLines(args), words);

    ::DeleteFileA(args.c_str());
    platform_.ChDir(temp_.path());
    ASSERT_NO_THROW(platform_.StartDetached(line, ShellWindow::NormalFocus));
    // A detached start gives no handle, so the arguments file, deleted just before, is polled
    // until it holds as many lines as there are words.
    for (DWORD waited = 0; waited < kPatience && ReadLines(args).size() < words.size();
         waited += 50)
        ::Sleep(50);
    EXPECT_EQ(ReadLines(args), words);
}

}  // namespace
}  // namespace zarnith
