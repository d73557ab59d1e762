// On Linux, side by side in one run: a direct build of four stand-in stages that end at
// once, through the runner and the Linux machine, against a bare posix_spawn and waitpid
// loop of the same programs; and settings written value by value, each on its own, alone and
// under a hold of the store as the window's save writes them.
// Usage: posix_bench STANDINS_FOLDER  (the stand-ins are copied into a folder of their own)
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "quiet_observer.h"
#include "runner/build_plan.h"
#include "runner/direct_runner.h"
#include "runner/run_observer.h"
#include "settings/registry_access.h"
#include "shared/command_line.h"
#include "timing.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace zarnith;
using zarnith::bench::Now;
using zarnith::bench::QuietObserver;
using zarnith::bench::Ratio;

namespace {}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: posix_bench STANDINS_FOLDER\n");
        return 2;
    }
    std::string temp = (fs::temp_directory_path() / "zarnith-bench-XXXXXX").string();
    if (!::mkdtemp(temp.data())) return 1;
    const fs::path game = temp;
    ::setenv("XDG_CONFIG_HOME", (game / "config").c_str(), 1);
    for (const char* exe : {"q3map", "bspc"}) {
        fs::copy_file(fs::path(argv[1]) / exe, game / exe);
        std::ofstream(game / (std::string(exe) + ".cfg")) << "ms=0\n";
    }

    BuildPlan plan;
    for (const StageRow& row : kStages) {
        const std::string exe =
            (game / (row.program == Program::BotCompiler ? "bspc" : "q3map")).string();
        PlannedStage& stage = plan.stages.emplace_back(PlannedStage{&row, {}, "", {}});
        stage.line = CommandLine().Quoted(exe).Bare("-v").Quoted((game / "bench.map").string());
        stage.command = WindowsCommandLine(stage.line);
        stage.words = CommandWords(stage.line);
    }
    plan.stageFolder = game.string() + "/";
    plan.gameFolder = game.string() + "/";
    plan.logPath = (game / "bench.log").string();
    plan.mapName = "bench";
    plan.showCompileWindow = false;

    PosixPlatform platform;
    QuietObserver observer;
    auto bare = [&] {
        const double start = Now();
        for (const PlannedStage& stage : plan.stages) {
            std::vector<char*> words;
            for (const std::string& word : stage.words)
                words.push_back(const_cast<char*>(word.c_str()));
            words.push_back(nullptr);
            pid_t pid = 0;
            if (::posix_spawn(&pid, words[0], nullptr, nullptr, words.data(), environ) != 0)
                std::exit(1);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        return Now() - start;
    };
    // The machine alone: the same starts and waits through the platform interface.
    auto machine = [&] {
        const double start = Now();
        for (const PlannedStage& stage : plan.stages) {
            const Handle job = platform.CreateJobObjectA();
            Handle read = 0, write = 0;
            platform.CreatePipe(read, write);
            ProcessInformation pi;
            if (!platform.CreateProcessInJob(stage.command, kSwHide, plan.stageFolder, write, job,
                                             pi))
                std::exit(1);
            platform.CloseHandle(write);
            platform.WaitForSingleObject(pi.hProcess, kInfinite);
            platform.CloseHandle(pi.hThread);
            platform.CloseHandle(pi.hProcess);
            platform.CloseHandle(read);
            platform.CloseHandle(job);
        }
        return Now() - start;
    };
    // The window holds its settings store through a build: its stage times wait in the store
    // for one write of the file when the build is over, after the runner.
    Handle hold = 0;
    if (platform.RegCreateKeyExA(kHkeyCurrentUser, "Software\\Zarnith", kKeyAccess, hold) != 0)
        return 1;
    // The same build with its log in memory (tmpfs), where the system has one: what is left
    // between the runner and the bare loop that is the log file's disk.
    BuildPlan inMemory = plan;
    std::string memoryFolder = "/dev/shm/zarnith-bench-XXXXXX";
    const bool haveMemory = fs::is_directory("/dev/shm") && ::mkdtemp(memoryFolder.data());
    inMemory.logPath = memoryFolder + "/bench.log";
    Ratio direct(1.02), alone, memoryLog;
    zarnith::bench::Alternate(41, 201, {&direct}, [&](bool bareFirst) {
        double runner = 0, loop = 0, machineOnly = 0, inMemoryRunner = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) != bareFirst) {
                const double start = Now();
                DirectRunner(platform, plan, observer).Run();
                runner = Now() - start;
                if (!haveMemory) continue;
                const double memoryStart = Now();
                DirectRunner(platform, inMemory, observer).Run();
                inMemoryRunner = Now() - memoryStart;
            } else {
                loop = bare();
                machineOnly = machine();
            }
        }
        direct.Add(runner, loop);
        alone.Add(machineOnly, loop);
        if (haveMemory) memoryLog.Add(inMemoryRunner, loop);
    });
    const double saveStart = Now();
    if (platform.RegCloseKey(hold) != 0)
        std::fprintf(stderr, "the settings file was not written\n");
    const double save = Now() - saveStart;
    std::printf(
        "direct build of four instant stages: runner %.2f ms, bare posix_spawn+waitpid %.2f ms; "
        "%s\n",
        direct.Side() * 1e3, direct.Yardstick() * 1e3, direct.Text().c_str());
    std::printf("  the same starts and waits through the machine alone: %.2f ms; %s\n",
                alone.Side() * 1e3, alone.Text().c_str());
    if (haveMemory)
        std::printf("  the runner with its build log on tmpfs: %.2f ms; %s\n",
                    memoryLog.Side() * 1e3, memoryLog.Text().c_str());

    std::printf("  the save that writes those stage times to the settings file: %.2f ms\n",
                save * 1e3);

    // 64 values, each written on its own: alone, each is a write of the whole file; under
    // a hold, as the window's save writes them, the file is written once.
    Ratio held64;
    zarnith::bench::Alternate(9, 9, {&held64}, [&](bool heldFirst) {
        double took[2] = {0, 0};
        for (bool held : {heldFirst, !heldFirst}) {
            const double start = Now();
            Handle key = 0;
            if (held)
                platform.RegCreateKeyExA(kHkeyCurrentUser, "Software\\ZarnithBench", kKeyAccess,
                                         key);
            for (int v = 0; v < 64; ++v)
                modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                                  "Software\\ZarnithBench\\Values",
                                                  "v" + std::to_string(v), held ? "True" : "False");
            if (held) platform.RegCloseKey(key);
            took[held] = Now() - start;
        }
        held64.Add(took[1], took[0]);
    });
    std::printf(
        "64 settings written one by one: each its own file write %.1f ms, under one hold "
        "%.1f ms; %s\n",
        held64.Yardstick() * 1e3, held64.Side() * 1e3, held64.Text().c_str());
    std::error_code ignored;
    fs::remove_all(game, ignored);
    if (haveMemory) fs::remove_all(memoryFolder, ignored);
    return 0;
}
