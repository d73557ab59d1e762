// A stand-in for one of the game's programs, for tests and demos. It logs how it was
// started, shows a top-level window with the real program's title for a while, and
// ends early when that window is told to close. Built as a GUI program (standins/) and,
// like the real compile tools, as a console program (standins/console/) whose only
// window is the console the system gives it.
//
// Settings, in <exe name>.cfg beside the exe, one key=value a line (all optional):
//   log=<file>     appends "start\t<command line>\t<current folder>" and later
//                  "end\t<title>" or "closed\t<title>" (relative to the exe's folder)
//   ms=<n>[,<n>]   run time; a list gives successive starts their times in order and
//                  the last one holds after that (starts are counted in <exe name>.count)
//   title=<text>   window title instead of the program's own; the console build sets it
//                  as its console's title (otherwise the system's: the exe's path)
//   args=<file>    writes its arguments as its C run time split them (argv, its own path
//                  first) to this file, one a line (relative to the exe's folder)
//   startup=1      the start line also carries "\t<dwFlags>\t<wShowWindow>" of the
//                  starter's STARTUPINFO (decimal), to tell how it was started
//
// Misbehaving like real or hostile programs:
//   exit=<n>[,<n>] exit status (decimal, or hex as 0x...), whether it runs to its end or
//                  is closed; a list per start as for ms
//   window=<how>   normal: answers its window until the run time ends or it is closed
//                  (the GUI build's default);
//                  none: no window of its own (the console build's default); on Windows
//                  the console closing or Ctrl+C logs "closed" (Wine just ends it);
//                  busy: shows its window but never reads a message, so it never becomes
//                  input-idle and cannot be closed;
//                  hung: answers its window for its first 200 ms, then stops answering;
//                  both end by themselves when the run time ends
//   stdout=<file>  these bytes go to standard output exactly as they are (relative to
//   stderr=<file>  the exe's folder), followed by
//   stdout-bytes=<n>  n bytes of generated 64-byte lines: line k (from 0) is k in 10
//   stderr-bytes=<n>  digits, a blank, 51 letters from 'a'+k%26 on, CR LF
//   write=<file>   makes this file anew and writes write-bytes of generated lines to it;
//                  ".ext" names the last argument (the map) with its extension changed,
//                  as the real tools write "<map>.bsp"; else relative to the exe's folder
//   write-bytes=<n>  (default 65536)
//   write-here=<file>  makes this empty file in its current folder as it starts, as bspc
//                  writes its bspc.log there
//   early=<n>      of each output (stdout, stderr, the written file) only the first n
//                  bytes are written at the start, the rest when the run time ends (not
//                  when closed); without it everything is written at the start
//   chunk=<n>      bytes per write (default 65536; 64 writes line by line)
//   close-output=1 closes standard output and error after the start's writes
//   child=<ms>     starts a copy of itself that inherits standard output and error, does
//                  nothing and ends ms after this program ends, however it ends; logs
//                  "child\t<process id>"
//   lines-every=<ms>  without a window of its own: "line <k>" and CR LF to standard
//                  output every ms while it runs, k from 1, as a tool tells its progress
//   line-tail=<text>  written after "line <k>" and a blank
//   pacifier=<names>  without a window of its own: q3map2's progress lines on standard
//                  output, a phase for each comma-separated name ("TraceGrid,MapRawLightmap"),
//                  the phases sharing the run time equally
//   crash=1        ends in an access violation (exit status 0xC0000005, no crash dialog)
//                  when the run time ends
//
// The native Linux build is a console program and knows log, ms, args, exit, child, stdout
// (written as it starts), lines-every, line-tail and pacifier as above (its start line carries its
// words joined by blanks), and:
//   sigterm=ignore ignores SIGTERM, as a tool that only SIGKILL ends; its child too
//   child-leaves=session  the child leaves the tool's process group: it calls setsid()
//   child-leaves=daemon   ... and forks again, the middle process ending at once, as a
//                  daemon does; the last one logs "child\t<process id>" itself and ends ms
//                  after the tool ends
// Its window build (standins/window/, STANDIN_WINDOW, Qt Widgets), the native demo's game,
// shows a window titled like the real program for its run time, saying how it was started;
// it logs "shown\t<title>" once the window is on screen, and "closed\t<title>" when the
// window is closed before the run time ends.
#include "pacifier.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef STANDIN_TITLE
#define STANDIN_TITLE "Stand-in"
#endif

namespace {

constexpr char kChildSwitch[] = "--standin-child";

std::string g_title = STANDIN_TITLE;
std::string g_log;

std::string Trim(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

// One write per line, in append mode, so that stand-ins running at once interleave by
// whole lines.
void AppendLog(const std::string& line) {
    if (g_log.empty()) return;
    HANDLE file = CreateFileA(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Which start this is (0 for the first), counted in a file beside the exe.
unsigned NextStart(const std::string& countPath) {
    unsigned count = 0;
    {
        std::ifstream in(countPath);
        in >> count;
    }
    std::ofstream out(countPath, std::ios::trunc);
    out << count + 1;
    return count;
}

unsigned long Number(const std::string& text) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return std::strtoul(text.c_str(), nullptr, hex ? 16 : 10);
}

std::uint64_t Count(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 10);
}

std::vector<unsigned long> List(const std::string& list) {
    std::vector<unsigned long> items;
    std::stringstream text(list);
    std::string item;
    while (std::getline(text, item, ','))
        if (!Trim(item).empty()) items.push_back(Number(Trim(item)));
    return items;
}

unsigned long Pick(const std::vector<unsigned long>& items, unsigned start) {
    if (items.empty()) return 0;
    return items[start < items.size() ? start : items.size() - 1];
}

std::string InFolder(const std::string& folder, const std::string& path) {
    bool absolute = path.size() > 1 && (path[1] == ':' || path[0] == '\\');
    return absolute || path.empty() ? path : folder + path;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The last argument of a command line, without its quotes.
std::string LastArgument(const char* commandLine) {
    std::string last;
    std::string word;
    bool quoted = false;
    bool any = false;
    for (const char* c = commandLine;; ++c) {
        if (*c == '"') {
            quoted = !quoted;
            any = true;
        } else if (*c == '\0' || (!quoted && (*c == ' ' || *c == '\t'))) {
            if (any) last = word;
            word.clear();
            any = false;
            if (*c == '\0') break;
        } else {
            word += *c;
            any = true;
        }
    }
    return last;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    std::size_t slash = path.find_last_of("\\/");
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + extension;
    return path.substr(0, dot) + extension;
}

// Bytes given as they are, then generated lines, written in two parts.
class Output {
  public:
    Output(HANDLE handle, std::string given, std::uint64_t generated, std::size_t chunk)
        : handle_(handle),
          given_(std::move(given)),
          size_(given_.size() + generated),
          chunk_(chunk ? chunk : 1) {}

    void WriteUpTo(std::uint64_t end) {
        if (end > size_) end = size_;
        std::string buffer;
        while (handle_ && handle_ != INVALID_HANDLE_VALUE && written_ < end) {
            std::size_t length =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, end - written_));
            Fill(written_, length, buffer);
            DWORD done = 0;
            // A reader gone away: the rest would fail the same way.
            if (!WriteFile(handle_, buffer.data(), static_cast<DWORD>(length), &done, nullptr) ||
                done == 0)
                return;
            written_ += done;
        }
    }
    void WriteAll() { WriteUpTo(size_); }

  private:
    void Fill(std::uint64_t from, std::size_t length, std::string& buffer) const {
        buffer.resize(length);
        for (std::size_t i = 0; i < length; ++i) {
            std::uint64_t at = from + i;
            if (at < given_.size()) {
                buffer[i] = given_[at];
                continue;
            }
            at -= given_.size();
            std::uint64_t line = at / 64;
            unsigned column = static_cast<unsigned>(at % 64);
            char c;
            if (column < 10) {
                std::uint64_t digits = line;
                for (unsigned d = column; d < 9; ++d) digits /= 10;
                c = static_cast<char>('0' + digits % 10);
            } else if (column == 10) {
                c = ' ';
            } else if (column < 62) {
                c = static_cast<char>('a' + (line + column - 11) % 26);
            } else {
                c = column == 62 ? '\r' : '\n';
            }
            buffer[i] = c;
        }
    }

    HANDLE handle_;
    std::string given_;
    std::uint64_t size_;
    std::size_t chunk_;
    std::uint64_t written_ = 0;
};

// What the run does besides its window, once the settings are read.
struct Run {
    std::vector<Output> outputs;
    std::uint64_t early = UINT64_MAX;
    DWORD exitCode = 0;
    bool crash = false;
    bool closed = false;
};

Run g_run;

void FinishOutputs() {
    for (Output& output : g_run.outputs) output.WriteAll();
}

LONG WINAPI EndOnException(EXCEPTION_POINTERS*) {
    return EXCEPTION_EXECUTE_HANDLER;
}

// Ends the way the settings say; the process's exit status is the crash's code.
int End() {
    if (g_run.crash) {
        // Ends the process with the exception's code instead of calling a debugger in.
        SetUnhandledExceptionFilter(EndOnException);
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        *static_cast<volatile int*>(nullptr) = 0;
    }
    return static_cast<int>(g_run.exitCode);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            KillTimer(hwnd, 1);
            FinishOutputs();
            AppendLog("end\t" + g_title);
            DestroyWindow(hwnd);
            return 0;
        case WM_CLOSE:
            KillTimer(hwnd, 1);
            g_run.closed = true;
            AppendLog("closed\t" + g_title);
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

BOOL WINAPI OnConsoleClose(DWORD) {
    AppendLog("closed\t" + g_title);
    ExitProcess(g_run.exitCode);
}

void Pump() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Does nothing until the program that started it has ended, and then for `ms` more.
int RunAsChild(const char* arguments) {
    char* rest = nullptr;
    DWORD parent = std::strtoul(arguments, &rest, 10);
    DWORD ms = std::strtoul(rest, nullptr, 10);
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, parent)) {
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    Sleep(ms);
    return 0;
}

void StartChild(const std::string& exe, unsigned long ms) {
    std::string commandLine = "\"" + exe + "\" " + kChildSwitch + " " +
                              std::to_string(GetCurrentProcessId()) + " " + std::to_string(ms);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &child))
        return;
    AppendLog("child\t" + std::to_string(child.dwProcessId));
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

HWND MakeWindow(HINSTANCE instance, int showCommand) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "ZarnithStandIn";
    RegisterClassA(&windowClass);
    HWND hwnd = CreateWindowExA(0, windowClass.lpszClassName, g_title.c_str(), WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 320, 120, nullptr, nullptr, instance,
                                nullptr);
    // Carries the starter's wShowWindow (SW_HIDE for a hidden compile window).
    if (hwnd) ShowWindow(hwnd, showCommand);
    return hwnd;
}

int StandIn(HINSTANCE instance, int showCommand, bool console) {
    const char* commandLine = GetCommandLineA();
    if (const char* child = std::strstr(commandLine, kChildSwitch))
        return RunAsChild(child + sizeof kChildSwitch - 1);

    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string base = exe;
    std::size_t slash = base.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);

    std::map<std::string, std::string> settings;
    std::ifstream config(base + ".cfg");
    std::string line;
    while (std::getline(config, line)) {
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        settings[Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
    }
    auto setting = [&settings](const std::string& key) {
        auto found = settings.find(key);
        return found == settings.end() ? std::string() : found->second;
    };

    g_log = InFolder(folder, setting("log"));
    if (!setting("title").empty()) g_title = setting("title");
    std::vector<unsigned long> times = List(setting("ms"));
    std::vector<unsigned long> exits = List(setting("exit"));
    // Starts are counted only when some list needs it.
    unsigned start = times.size() > 1 || exits.size() > 1 ? NextStart(base + ".count") : 0;
    DWORD runTime = Pick(times, start);
    g_run.exitCode = Pick(exits, start);
    g_run.crash = setting("crash") == "1";
    std::string window = setting("window");
    if (window.empty()) window = console ? "none" : "normal";

    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    std::string started = std::string("start\t") + commandLine + "\t" + current;
    if (setting("startup") == "1") {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        GetStartupInfoA(&startup);
        started +=
            "\t" + std::to_string(startup.dwFlags) + "\t" + std::to_string(startup.wShowWindow);
    }
    AppendLog(started);
    if (const std::string args = setting("args"); !args.empty()) {
        std::ofstream words(InFolder(folder, args), std::ios::binary);
        for (int i = 0; i < __argc; ++i) words << __argv[i] << '\n';
    }

    if (!setting("child").empty()) StartChild(exe, Number(setting("child")));

    std::size_t chunk = setting("chunk").empty() ? 65536 : Count(setting("chunk"));
    const struct {
        DWORD handle;
        const char* key;
    } streams[] = {{STD_OUTPUT_HANDLE, "stdout"}, {STD_ERROR_HANDLE, "stderr"}};
    for (const auto& stream : streams) {
        std::string given = setting(stream.key).empty()
                                ? std::string()
                                : ReadBytes(InFolder(folder, setting(stream.key)));
        std::uint64_t generated = Count(setting(std::string(stream.key) + "-bytes"));
        if (!given.empty() || generated)
            g_run.outputs.emplace_back(GetStdHandle(stream.handle), given, generated, chunk);
    }
    HANDLE written = INVALID_HANDLE_VALUE;
    if (std::string target = setting("write"); !target.empty()) {
        target = target[0] == '.' ? WithExtension(LastArgument(commandLine), target)
                                  : InFolder(folder, target);
        written = CreateFileA(target.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string size = setting("write-bytes");
        g_run.outputs.emplace_back(written, std::string(), size.empty() ? 65536 : Count(size),
                                   chunk);
    }
    if (std::string here = setting("write-here"); !here.empty()) {
        HANDLE made = CreateFileA(here.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
    }
    if (!setting("early").empty()) g_run.early = Count(setting("early"));
    for (Output& output : g_run.outputs) output.WriteUpTo(g_run.early);
    if (setting("close-output") == "1") {
        CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
        CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
        SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
        SetStdHandle(STD_ERROR_HANDLE, nullptr);
    }

    if (window == "none") {
        if (console) {
            SetConsoleCtrlHandler(OnConsoleClose, TRUE);
            if (!setting("title").empty()) SetConsoleTitleA(g_title.c_str());
        }
        if (const std::string phases = setting("pacifier"); !phases.empty()) {
            const DWORD began = GetTickCount();
            for (const standin::TimedText& line : standin::PacifierLines(phases, runTime, "\r\n")) {
                const DWORD spent = GetTickCount() - began;
                if (line.at > spent) Sleep(line.at - spent);
                DWORD done = 0;
                WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.text.data(),
                          static_cast<DWORD>(line.text.size()), &done, nullptr);
            }
        } else if (const DWORD every = Number(setting("lines-every"))) {
            const DWORD began = GetTickCount();
            for (unsigned k = 1;; ++k) {
                const DWORD spent = GetTickCount() - began;
                if (spent >= runTime) break;
                const std::string tail = setting("line-tail");
                const std::string text =
                    "line " + std::to_string(k) + (tail.empty() ? "" : " " + tail) + "\r\n";
                DWORD done = 0;
                WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(),
                          static_cast<DWORD>(text.size()), &done, nullptr);
                Sleep(std::min(every, runTime - spent));
            }
        } else {
            Sleep(runTime);
        }
        FinishOutputs();
        AppendLog("end\t" + g_title);
    } else {
        HWND hwnd = MakeWindow(instance, showCommand);
        if (!hwnd) return 1;
        if (window == "busy" || window == "hung") {
            // Reading no message at all keeps it from becoming input-idle; the hung one
            // first answers long enough to be idle and found, like a program that froze.
            DWORD began = GetTickCount();
            if (window == "hung") {
                SetTimer(hwnd, 2, std::min<DWORD>(200, runTime), nullptr);
                MSG msg;
                while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != WM_TIMER)
                    DispatchMessageA(&msg);
                KillTimer(hwnd, 2);
                if (g_run.closed) return End();
            }
            while (GetTickCount() - began < runTime) Sleep(10);
            FinishOutputs();
            AppendLog("end\t" + g_title);
        } else {
            SetTimer(hwnd, 1, runTime, nullptr);
            Pump();
        }
    }
    if (written != INVALID_HANDLE_VALUE) CloseHandle(written);
    return End();
}

}  // namespace

#ifdef STANDIN_CONSOLE
int main() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    int show = startup.dwFlags & STARTF_USESHOWWINDOW ? startup.wShowWindow : SW_SHOWDEFAULT;
    return StandIn(GetModuleHandleA(nullptr), show, true);
}
#else
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    return StandIn(instance, showCommand, false);
}
#endif
#else  // _WIN32

#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#ifdef STANDIN_WINDOW
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#endif
#include <cstdio>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr char kChildSwitch[] = "--standin-child";

std::string Trim(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

unsigned long Number(const std::string& text) {
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return std::strtoul(text.c_str(), nullptr, hex ? 16 : 10);
}

void Sleep(unsigned long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Does nothing until the program that started it has ended, and then for `ms` more.
int RunAsChild(pid_t parent, unsigned long ms) {
    while (::getppid() == parent) Sleep(10);
    Sleep(ms);
    return 0;
}

#ifdef STANDIN_WINDOW
// The window for the run time; true when it was closed before.
template <class Log>
bool ShowWindow(int argc, char** argv, const std::string& words, unsigned long ms, Log append) {
    QApplication app(argc, argv);
    QLabel window(QString::fromStdString("The stand-in game, started as:\n\n" + words +
                                         "\n\nIt ends by itself in " + std::to_string(ms / 1000) +
                                         " s, or when this window is closed."));
    window.setWindowTitle(QStringLiteral(STANDIN_TITLE));
    window.setWordWrap(true);
    window.setMargin(24);
    window.resize(480, 200);
    bool ended = false;
    QTimer::singleShot(static_cast<int>(ms), &app, [&] {
        ended = true;
        app.quit();
    });
    window.show();
    // Told once the window can be seen, if that happens before the run time ends.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
        append("shown\t" STANDIN_TITLE);
        poll.stop();
    });
    poll.start(10);
    app.exec();
    return !ended;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kChildSwitch)
        return RunAsChild(static_cast<pid_t>(Number(argv[2])), Number(argv[3]));

    char exe[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string self = length > 0 ? std::string(exe, static_cast<std::size_t>(length)) : "";
    const std::string folder = self.substr(0, self.find_last_of('/') + 1);
    std::map<std::string, std::string> settings;
    std::ifstream config(self + ".cfg");
    std::string line;
    while (std::getline(config, line)) {
        std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            settings[Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
    }
    auto setting = [&settings](const std::string& key) {
        auto found = settings.find(key);
        return found == settings.end() ? std::string() : found->second;
    };
    if (setting("sigterm") == "ignore") ::signal(SIGTERM, SIG_IGN);

    std::string log = setting("log");
    if (!log.empty() && log[0] != '/') log = folder + log;
    auto append = [&log](const std::string& text) {
        if (log.empty()) return;
        std::ofstream(log, std::ios::app) << text << "\n" << std::flush;
    };
    std::string words;
    for (int i = 0; i < argc; ++i) words += (i ? " " : "") + std::string(argv[i]);
    char current[4096] = {};
    if (!::getcwd(current, sizeof current)) current[0] = 0;
    append("start\t" + words + "\t" + current);
    if (std::string args = setting("args"); !args.empty()) {
        if (args[0] != '/') args = folder + args;
        std::ofstream argvFile(args, std::ios::binary);
        for (int i = 0; i < argc; ++i) argvFile << argv[i] << '\n';
    }

    if (std::string given = setting("stdout"); !given.empty()) {
        if (given[0] != '/') given = folder + given;
        std::ifstream in(given, std::ios::binary);
        std::cout << in.rdbuf() << std::flush;
    }

    if (const std::string leaves = setting("child-leaves"); !leaves.empty()) {
        // The tool goes on once the child is logged: the pipe breaks when the last of its
        // children lets go of the write end.
        int logged[2];
        if (::pipe(logged) != 0) return 1;
        const pid_t tool = ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(logged[0]);
            ::setsid();
            if (leaves == "daemon") {
                if (::fork() != 0) ::_exit(0);
                append("child\t" + std::to_string(::getpid()));
                ::close(logged[1]);
                // Its parent is gone: the tool is watched by its id.
                while (::kill(tool, 0) == 0) Sleep(10);
                Sleep(Number(setting("child")));
                ::_exit(0);
            }
            ::close(logged[1]);
            ::_exit(RunAsChild(tool, Number(setting("child"))));
        }
        ::close(logged[1]);
        if (child > 0 && leaves != "daemon") append("child\t" + std::to_string(child));
        char byte = 0;
        while (::read(logged[0], &byte, 1) != 0 && errno == EINTR) {
        }
        ::close(logged[0]);
    } else if (!setting("child").empty()) {
        const std::string parent = std::to_string(::getpid());
        const std::string ms = std::to_string(Number(setting("child")));
        char* childArgv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(kChildSwitch),
                             const_cast<char*>(parent.c_str()), const_cast<char*>(ms.c_str()),
                             nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, childArgv, environ) == 0)
            append("child\t" + std::to_string(child));
    }

    const unsigned long runTime = Number(setting("ms"));
    const auto began = std::chrono::steady_clock::now();
    auto spent = [&began] {
        return static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - began)
                                              .count());
    };
    if (const std::string phases = setting("pacifier"); !phases.empty()) {
        for (const standin::TimedText& line : standin::PacifierLines(phases, runTime, "\n")) {
            if (line.at > spent()) Sleep(line.at - spent());
            std::fputs(line.text.c_str(), stdout);
            std::fflush(stdout);
        }
    } else if (const unsigned long every = Number(setting("lines-every"))) {
        const std::string tail = setting("line-tail");
        for (unsigned k = 1; spent() < runTime; ++k) {
            std::printf("line %u%s\r\n", k, tail.empty() ? "" : (" " + tail).c_str());
            std::fflush(stdout);
            Sleep(std::min(every, runTime - std::min(runTime, spent())));
        }
    } else {
#ifdef STANDIN_WINDOW
        if (ShowWindow(argc, argv, words, runTime, append)) {
            append("closed\t" STANDIN_TITLE);
            return static_cast<int>(Number(setting("exit")));
        }
#else
        Sleep(runTime);
#endif
    }
    append("end\t" STANDIN_TITLE);
    return static_cast<int>(Number(setting("exit")));
}

#endif  // _WIN32
