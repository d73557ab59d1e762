// Under Wine (or on Windows), side by side in one run:
//  - a console stand-in writing 50 MB in 64-byte lines, its output read into the build log,
//    against the same stand-in whose output a bare reader throws away as fast as it comes;
//  - four instant stages run as the direct build runs them, with capture against without.
// Usage: capture_bench STANDINS_FOLDER [MEGABYTES]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "runner/build_log.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace zarnith;

namespace {

using zarnith::bench::Now;
using zarnith::bench::Ratio;

// One stage as the runner drives it: start in a job, wait in 250 ms slices with the
// window's events between them, end the job, end. Light, whose output is also read for its
// progress.
void RunStage(Win32Platform& platform, BuildLog& log, const std::string& command) {
    const StageRow& light = kStages[2];
    const CommandLine line = CommandLine::FromText(command);
    const std::unique_ptr<StageProcess> stage =
        platform.StartStage({line, "c:\\windows", log.Capturing()});
    if (!stage) std::exit(1);
    log.Started(light, line, *stage);
    while (!log.Wait(*stage, 250)) platform.DoEvents();
    stage->EndTree();
    log.Finished(light, *stage, 0);
}

// The same start with the output going to a pipe that a bare loop empties and forgets.
void RunThrownAway(const std::string& command) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    CreatePipe(&read, &write, &inherit, 1 << 20);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.wShowWindow = SW_HIDE;
    si.hStdOutput = si.hStdError = write;
    PROCESS_INFORMATION pi{};
    std::string line = command;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS,
                        nullptr, "c:\\windows", &si, &pi))
        std::exit(1);
    CloseHandle(write);
    static char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got) {
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(read);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: capture_bench STANDINS_FOLDER [MEGABYTES]\n");
        return 2;
    }
    const long megabytes = argc > 2 ? std::atol(argv[2]) : 50;
    fs::path folder = fs::temp_directory_path() / "zarnith-capture-bench";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(argv[1]) / "console" / "q3map.exe", folder / "q3map.exe");
    const std::string exe = "\"" + (folder / "q3map.exe").string() + "\"";
    const std::string log = (folder / "bench.log").string();
    Win32Platform platform;

    std::ofstream(folder / "q3map.cfg") << "stdout-bytes=" << (megabytes << 20) << "\nchunk=64\n";
    // Each round of the big stage takes Wine minutes: three rounds.
    Ratio big(1.05);
    zarnith::bench::Alternate(3, 3, {&big}, [&](bool thrownFirst) {
        double captured = 0, thrown = 0;
        for (int side = 0; side < 2; ++side) {
            const double start = Now();
            if ((side == 0) != thrownFirst) {
                BuildLog capture(platform, true, log);
                RunStage(platform, capture, exe);
                captured = Now() - start;
            } else {
                RunThrownAway(exe);
                thrown = Now() - start;
            }
        }
        big.Add(captured, thrown);
    });
    std::printf(
        "a stage writing %ld MB in 64-byte lines: captured %.0f ms, thrown away %.0f ms; %s\n",
        megabytes, big.Side() * 1e3, big.Yardstick() * 1e3, big.Text().c_str());

    std::ofstream(folder / "q3map.cfg") << "ms=0\n";
    Ratio instant(1.05);
    zarnith::bench::Alternate(11, 41, {&instant}, [&](bool withoutFirst) {
        double with = 0, without = 0;
        for (bool capture : {!withoutFirst, withoutFirst}) {
            const double start = Now();
            BuildLog build(platform, capture, log);
            for (int stage = 0; stage < 4; ++stage) RunStage(platform, build, exe);
            (capture ? with : without) = Now() - start;
        }
        instant.Add(with, without);
    });
    std::printf(
        "a direct build of four instant stages: with capture %.0f ms, without %.0f ms; %s\n",
        instant.Side() * 1e3, instant.Yardstick() * 1e3, instant.Text().c_str());
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
