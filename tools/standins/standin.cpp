// A stand-in for one of the game's programs, for tests and demos. It logs how it was
// started, shows a top-level window with the real program's title for a while, and
// ends early when that window is told to close.
//
// Settings, in <exe name>.cfg beside the exe, one key=value a line (all optional):
//   log=<file>     appends "start\t<command line>\t<current folder>" and later
//                  "end\t<title>" or "closed\t<title>" (relative to the exe's folder)
//   ms=<n>[,<n>]   run time; a list gives successive starts their times in order and
//                  the last one holds after that (starts are counted in <exe name>.count)
//   title=<text>   window title instead of the program's own
//   startup=1      the start line also carries "\t<dwFlags>\t<wShowWindow>" of the
//                  starter's STARTUPINFO (decimal), to tell how it was started
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef STANDIN_TITLE
#define STANDIN_TITLE "Stand-in"
#endif

namespace {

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

unsigned RunTime(const std::string& list, const std::string& countPath) {
    std::vector<unsigned> times;
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ','))
        if (!Trim(item).empty()) times.push_back(std::strtoul(Trim(item).c_str(), nullptr, 10));
    if (times.empty()) return 0;
    if (times.size() == 1) return times[0];
    unsigned start = NextStart(countPath);
    return times[start < times.size() ? start : times.size() - 1];
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            KillTimer(hwnd, 1);
            AppendLog("end\t" + g_title);
            DestroyWindow(hwnd);
            return 0;
        case WM_CLOSE:
            KillTimer(hwnd, 1);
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

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string base = exe;
    std::size_t slash = base.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);

    unsigned runTime = 0;
    bool logStartup = false;
    std::ifstream config(base + ".cfg");
    std::string line;
    while (std::getline(config, line)) {
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = Trim(line.substr(0, equals));
        std::string value = Trim(line.substr(equals + 1));
        if (key == "log") {
            bool absolute = value.size() > 1 && (value[1] == ':' || value[0] == '\\');
            g_log = absolute || value.empty() ? value : folder + value;
        } else if (key == "ms") {
            runTime = RunTime(value, base + ".count");
        } else if (key == "title" && !value.empty()) {
            g_title = value;
        } else if (key == "startup") {
            logStartup = value == "1";
        }
    }

    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    std::string started = std::string("start\t") + GetCommandLineA() + "\t" + current;
    if (logStartup) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        GetStartupInfoA(&startup);
        started +=
            "\t" + std::to_string(startup.dwFlags) + "\t" + std::to_string(startup.wShowWindow);
    }
    AppendLog(started);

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
    if (!hwnd) return 1;
    // Carries the starter's wShowWindow (SW_HIDE for a hidden compile window).
    ShowWindow(hwnd, showCommand);
    SetTimer(hwnd, 1, runTime, nullptr);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
