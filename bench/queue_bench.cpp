// On Linux, side by side in one run: a queue of small maps, four stand-in stages each, built
// one after another through the queue runner and the Linux machine, against a bare
// posix_spawn and waitpid loop of the same command lines; at 12 maps, then Zarnith's own
// cost per map (its time less the loop's, over the maps) as the queue grows to 48 and 192.
// Usage: queue_bench STANDINS_FOLDER  (the stand-ins are copied into a folder of their own)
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
#include "runner/queue_runner.h"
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

namespace {

std::vector<BuildPlan> Queue(const fs::path& game, int maps) {
    std::vector<BuildPlan> plans;
    for (int m = 0; m < maps; ++m) {
        const std::string name = "map" + std::to_string(m);
        BuildPlan& plan = plans.emplace_back();
        for (const StageRow& row : kStages) {
            const std::string exe =
                (game / (row.program == Program::BotCompiler ? "bspc" : "q3map")).string();
            PlannedStage& stage = plan.stages.emplace_back(PlannedStage{&row, {}, "", {}});
            stage.line =
                CommandLine().Quoted(exe).Bare("-v").Quoted((game / (name + ".map")).string());
            stage.command = WindowsCommandLine(stage.line);
            stage.words = CommandWords(stage.line);
        }
        plan.stageFolder = game.string() + "/";
        plan.gameFolder = game.string() + "/";
        plan.logPath = (game / (name + ".log")).string();
        plan.mapName = name;
        plan.showCompileWindow = false;
    }
    return plans;
}

double Bare(const std::vector<BuildPlan>& plans) {
    const double start = Now();
    for (const BuildPlan& plan : plans)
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
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: queue_bench STANDINS_FOLDER\n");
        return 2;
    }
    std::string temp = (fs::temp_directory_path() / "zarnith-queue-bench-XXXXXX").string();
    if (!::mkdtemp(temp.data())) return 1;
    const fs::path game = temp;
    ::setenv("XDG_CONFIG_HOME", (game / "config").c_str(), 1);
    // A small map's stage: 5 ms of work.
    for (const char* exe : {"q3map", "bspc"}) {
        fs::copy_file(fs::path(argv[1]) / exe, game / exe);
        std::ofstream(game / (std::string(exe) + ".cfg")) << "ms=5\n";
    }
    PosixPlatform platform;
    // The report that ends every queue is expected; anything else is a fault of the run.
    QuietObserver observer([](const std::string& text) {
        return text.find("maps of the build:") != std::string::npos &&
               text.find("failed") == std::string::npos;
    });
    // As the window holds its settings store through a build.
    Handle hold = 0;
    if (platform.RegCreateKeyExA(kHkeyCurrentUser, "Software\\Zarnith", kKeyAccess, hold) != 0)
        return 1;

    struct Size {
        int maps, least, most;
    };
    double perMapAt12 = 0;
    for (const Size size : {Size{12, 15, 61}, Size{48, 7, 7}, Size{192, 3, 3}}) {
        const std::vector<BuildPlan> plans = Queue(game, size.maps);
        Ratio queue(size.maps == 12 ? 1.05 : 0);
        std::vector<double> perMap;
        zarnith::bench::Alternate(size.least, size.most, {&queue}, [&](bool bareFirst) {
            double runner = 0, loop = 0;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) != bareFirst) {
                    const double start = Now();
                    QueueRunner(platform, plans, observer).Run();
                    runner = Now() - start;
                } else {
                    loop = Bare(plans);
                }
            }
            queue.Add(runner, loop);
            perMap.push_back((runner - loop) / size.maps);
        });
        const double own = zarnith::bench::Median(perMap);
        if (size.maps == 12) perMapAt12 = own;
        std::printf(
            "queue of %d maps, four 5 ms stages each, one at a time: queue runner %.0f ms, bare "
            "posix_spawn+waitpid loop %.0f ms; %s\n",
            size.maps, queue.Side() * 1e3, queue.Yardstick() * 1e3, queue.Text().c_str());
        std::printf("  Zarnith's own cost per map: %.2f ms (middle half %.2f-%.2f)", own * 1e3,
                    zarnith::bench::Quantile(perMap, 0.25) * 1e3,
                    zarnith::bench::Quantile(perMap, 0.75) * 1e3);
        if (size.maps != 12 && perMapAt12 > 0)
            std::printf(", %.2f times its cost at 12 maps", own / perMapAt12);
        std::printf("\n");
    }
    platform.RegCloseKey(hold);
    std::error_code ignored;
    fs::remove_all(game, ignored);
    return 0;
}
