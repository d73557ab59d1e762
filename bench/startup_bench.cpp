// Start-up to the window shown, and peak memory after start-up, of zarnith.exe against the
// bare window program, alternating in one run. Usage: startup_bench ZARNITH.EXE BARE.EXE
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include "timing.h"

namespace {

using zarnith::bench::Median;

struct Sample {
    double seconds = 0;
    double readySeconds = 0;  // until it answers a message: every window made, input taken
    double peakMiB = 0;
};

bool Measure(const std::string& exe, const char* title, Sample& sample) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string command = "\"" + exe + "\"";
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
    Sleep(300);  // let it settle before reading its memory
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: startup_bench ZARNITH.EXE BARE.EXE\n");
        return 2;
    }
    std::vector<double> zt, bt, zr, br, zm, bm;
    // One start of each first, untimed: Wine's first starts in a prefix are slow.
    Sample warm;
    Measure(argv[1], "Zarnith - (no map)", warm);
    Measure(argv[2], "Bare", warm);
    for (int round = 0; round < 7; ++round) {
        Sample z, b;
        if (!Measure(argv[1], "Zarnith - (no map)", z) || !Measure(argv[2], "Bare", b)) {
            std::fprintf(stderr, "a window did not appear\n");
            return 1;
        }
        zt.push_back(z.seconds), bt.push_back(b.seconds), zr.push_back(z.readySeconds),
            br.push_back(b.readySeconds), zm.push_back(z.peakMiB), bm.push_back(b.peakMiB);
    }
    std::printf(
        "start-up to window shown: zarnith %.0f ms, bare %.0f ms; ratio %.2f (target <= 1.5)\n",
        Median(zt) * 1e3, Median(bt) * 1e3, Median(zt) / Median(bt));
    std::printf(
        "start-up to first message answered (every page made): zarnith %.0f ms, bare %.0f ms; "
        "ratio %.2f (no target)\n",
        Median(zr) * 1e3, Median(br) * 1e3, Median(zr) / Median(br));
    std::printf(
        "peak memory after start-up: zarnith %.1f MiB, bare %.1f MiB; ratio %.2f (target <= 2)\n",
        Median(zm), Median(bm), Median(zm) / Median(bm));
    return 0;
}
