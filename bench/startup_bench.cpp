// Start-up to the window shown, and peak memory after start-up, of zarnith.exe against the
// bare window program, alternating in one run. Usage: startup_bench ZARNITH.EXE BARE.EXE
#include <cstdio>
#include <vector>

#include "timing.h"
#include "window_start.h"

using zarnith::bench::Measure;
using zarnith::bench::Median;
using zarnith::bench::Sample;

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
