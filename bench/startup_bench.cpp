// Start-up to the window shown, to its first message answered, and peak memory after
// start-up, of zarnith.exe against the bare window program holding as many controls,
// alternating in one run. Usage: startup_bench ZARNITH.EXE BARE.EXE
#include <cstdio>
#include <string>

#include "timing.h"
#include "window_start.h"

using zarnith::bench::Measure;
using zarnith::bench::Ratio;
using zarnith::bench::Sample;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: startup_bench ZARNITH.EXE BARE.EXE\n");
        return 2;
    }
    const char* const title = "Zarnith - (no map)";
    // One start of each first, untimed: Wine's first starts in a prefix are slow. Zarnith's
    // tells how many controls the bare window is to hold.
    Sample warm;
    if (!Measure(argv[1], title, warm) || warm.children <= 0) {
        std::fprintf(stderr, "the window did not appear\n");
        return 1;
    }
    const std::string controls = std::to_string(warm.children);
    Measure(argv[2], "Bare", warm, controls);
    // Against the empty window too: what every control made costs, Zarnith's and the bare's.
    Ratio shown(1.3), ready(1.5), memory(2), shownEmpty, readyEmpty;
    bool failed = false;
    zarnith::bench::Alternate(9, 41, {&shown, &ready, &memory}, [&](bool bareFirst) {
        Sample z, b, e;
        for (int side = 0; side < 3; ++side) {
            const int which = bareFirst ? 2 - side : side;
            if (which == 0   ? !Measure(argv[1], title, z)
                : which == 1 ? !Measure(argv[2], "Bare", b, controls)
                             : !Measure(argv[2], "Bare", e))
                failed = true;
        }
        shown.Add(z.seconds, b.seconds);
        ready.Add(z.readySeconds, b.readySeconds);
        memory.Add(z.peakMiB, b.peakMiB);
        shownEmpty.Add(z.seconds, e.seconds);
        readyEmpty.Add(z.readySeconds, e.readySeconds);
    });
    if (failed) {
        std::fprintf(stderr, "a window did not appear\n");
        return 1;
    }
    std::printf("start-up to window shown (%s controls): zarnith %.0f ms, bare %.0f ms; %s\n",
                controls.c_str(), shown.Side() * 1e3, shown.Yardstick() * 1e3,
                shown.Text().c_str());
    std::printf(
        "start-up to first message answered (every page made): zarnith %.0f ms, bare %.0f ms; "
        "%s\n",
        ready.Side() * 1e3, ready.Yardstick() * 1e3, ready.Text().c_str());
    std::printf(
        "  against a bare window with no controls (%.0f ms shown, %.0f ms answered): "
        "shown %s\n  answered %s\n",
        shownEmpty.Yardstick() * 1e3, readyEmpty.Yardstick() * 1e3, shownEmpty.Text().c_str(),
        readyEmpty.Text().c_str());
    std::printf("peak memory after start-up: zarnith %.1f MiB, bare %.1f MiB; %s\n", memory.Side(),
                memory.Yardstick(), memory.Text().c_str());
    return 0;
}
