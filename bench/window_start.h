// One start of a window program, measured from outside: until its window is shown, until it
// answers a message, its peak memory once started, and how many child windows it then has.
// Closed by WM_CLOSE afterwards.
#pragma once

#include <windows.h>

#include <psapi.h>

#include <chrono>
#include <string>

namespace zarnith::bench {

struct Sample {
    double seconds = 0;
    double readySeconds = 0;  // until it answers a message: every window made, input taken
    double peakMiB = 0;
    int children = 0;
};

inline BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

inline bool Measure(const std::string& exe, const char* title, Sample& sample,
                    const std::string& arguments = "") {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string command = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
    auto start = std::chrono::steady_clock::now();
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    HWND window = nullptr;
    for (int i = 0; i < 20000 && !window; ++i) {
        HWND found = FindWindowA(nullptr, title);
        if (found && IsWindowVisible(found))
            window = found;
        else
            Sleep(1);
    }
    sample.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    DWORD_PTR result = 0;
    if (window) SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result);
    sample.readySeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Sleep(300);  // let it settle before reading its memory and counting its windows
    sample.children = 0;
    if (window) EnumChildWindows(window, CountChild, reinterpret_cast<LPARAM>(&sample.children));
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(pi.hProcess, &counters, sizeof counters);
    sample.peakMiB = counters.PeakWorkingSetSize / 1048576.0;
    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return window != nullptr;
}

}  // namespace zarnith::bench
