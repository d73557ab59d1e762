// On Linux, side by side in one run: start-up to the window shown, and peak memory (the
// process's largest resident size), of the Linux window on the Linux machine against a bare
// Qt window with as many child widgets, each start a process of its own, offscreen.
// Usage: qt_startup_bench ZARNITH_WINDOW BARE_WINDOW STANDINS_FOLDER MAPS_FOLDER
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "timing.h"

extern char** environ;

namespace fs = std::filesystem;
using zarnith::bench::Now;
using zarnith::bench::Ratio;

namespace {

struct Sample {
    double seconds = 0;
    double peakMiB = 0;
    int children = 0;
};

// One start: until the program says its window is shown, then its peak once it has ended.
bool Measure(const std::vector<std::string>& words, Sample& sample) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end at a number of its own, open across the start.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    ::setenv("ZARNITH_BENCH_FD", "3", 1);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double start = Now();
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failed) {
        ::close(ends[0]);
        return false;
    }
    std::string line;
    char c = 0;
    pollfd fd{ends[0], POLLIN, 0};
    if (::poll(&fd, 1, 20000) == 1 && ::read(ends[0], &c, 1) == 1 && c == 's') {
        sample.seconds = Now() - start;
        while (::poll(&fd, 1, 20000) == 1 && ::read(ends[0], &c, 1) == 1 && c != '\n') line += c;
    }
    ::close(ends[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    sample.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    sample.children = line.empty() ? -1 : std::atoi(line.c_str());
    return !line.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: qt_startup_bench ZARNITH_WINDOW BARE_WINDOW STANDINS_FOLDER "
                     "MAPS_FOLDER\n");
        return 2;
    }
    std::string temp = (fs::temp_directory_path() / "zarnith-startup-XXXXXX").string();
    if (!::mkdtemp(temp.data())) return 1;
    const fs::path home = temp;
    // A home of the run's own, its settings seeded as a user's after the first run.
    for (const char* folder : {"config/Zarnith", "data", "cache", "run", "game/baseq3/maps"})
        fs::create_directories(home / folder);
    fs::permissions(home / "run", fs::perms::owner_all);
    const fs::path game = home / "game";
    for (const char* exe : {"quake3", "q3map", "bspc"})
        fs::copy_file(fs::path(argv[3]) / exe, game / exe);
    for (const auto& map : fs::directory_iterator(argv[4]))
        if (map.path().extension() == ".map")
            fs::copy_file(map.path(), game / "baseq3/maps" / map.path().filename());
    std::ofstream(home / "config/Zarnith/Zarnith.conf")
        << "[Program%20Locations]\nquake3=" << (game / "quake3").string()
        << "\nq3map=" << (game / "q3map").string() << "\nbspc=" << (game / "bspc").string()
        << "\ngame%20folder=" << game.string() << "\n";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // One start of each first, untimed, which also tells how many widgets the window has.
    Sample warm;
    if (!Measure({argv[1]}, warm) || warm.children <= 0) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    const std::string children = std::to_string(warm.children);
    if (!Measure({argv[2], children}, warm)) return 1;
    Ratio shown(1.3), memory(1.3);
    bool failed = false;
    zarnith::bench::Alternate(15, 61, {&shown, &memory}, [&](bool bareFirst) {
        Sample z, b;
        for (int side = 0; side < 2; ++side)
            if ((side == 0) != bareFirst ? !Measure({argv[1]}, z)
                                         : !Measure({argv[2], children}, b))
                failed = true;
        shown.Add(z.seconds, b.seconds);
        memory.Add(z.peakMiB, b.peakMiB);
    });
    if (failed) {
        std::fprintf(stderr, "a window did not show\n");
        return 1;
    }
    std::printf(
        "start-up to window shown (offscreen, %s child widgets): zarnith %.0f ms, bare Qt "
        "window %.0f ms; %s\n",
        children.c_str(), shown.Side() * 1e3, shown.Yardstick() * 1e3, shown.Text().c_str());
    std::printf("peak memory: zarnith %.1f MiB, bare Qt window %.1f MiB; %s\n", memory.Side(),
                memory.Yardstick(), memory.Text().c_str());
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
