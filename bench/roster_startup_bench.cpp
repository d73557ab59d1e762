// Start-up of zarnith.exe with a game whose data folder holds OpenArena's real archives
// (about 400 MB of .pk3) against a game whose data folder holds none, alternating in one
// run: what reading the game's bots adds to the wait for the window.
//   roster_startup_bench ZARNITH.EXE GAME_WITH_ARCHIVES.EXE GAME_WITHOUT.EXE [ROUNDS]
// The game's location is stored before each start, as the user's choice would be. The
// roster's own reading, through the program's platform, is timed beside it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launch/bot_roster.h"
#include "launch/platform_game_data.h"
#include "platform/win32/win32_platform.h"
#include "timing.h"
#include "window_start.h"

using zarnith::bench::Measure;
using zarnith::bench::Median;
using zarnith::bench::Sample;

namespace {

bool LocateGame(const std::string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zarnith\\Program Locations", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG set =
        RegSetValueExA(key, "quake3", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: roster_startup_bench ZARNITH.EXE GAME_WITH_ARCHIVES.EXE "
                     "GAME_WITHOUT.EXE [ROUNDS]\n");
        return 2;
    }
    const char* const title = "Zarnith - (no map)";
    const std::string games[2] = {argv[2], argv[3]};
    // One start of each first, untimed: Wine's first starts in a prefix are slow.
    for (const std::string& game : games) {
        Sample warm;
        if (!LocateGame(game) || !Measure(argv[1], title, warm)) {
            std::fprintf(stderr, "zarnith.exe did not start with %s\n", game.c_str());
            return 1;
        }
    }
    const int rounds = argc == 5 ? std::atoi(argv[4]) : 15;
    zarnith::bench::Ratio shown(1.2), ready(1.2), peak;
    bool failed = false;
    zarnith::bench::Alternate(rounds, rounds * 3, {&shown, &ready}, [&](bool withoutFirst) {
        Sample samples[2];
        for (int i : {withoutFirst ? 1 : 0, withoutFirst ? 0 : 1})
            if (!LocateGame(games[i]) || !Measure(argv[1], title, samples[i])) failed = true;
        shown.Add(samples[0].seconds, samples[1].seconds);
        ready.Add(samples[0].readySeconds, samples[1].readySeconds);
        peak.Add(samples[0].peakMiB, samples[1].peakMiB);
    });
    if (failed) {
        std::fprintf(stderr, "a window did not appear\n");
        return 1;
    }
    std::printf(
        "start-up to window shown with OpenArena's archives: %.0f ms, without: %.0f ms; %s\n",
        shown.Side() * 1e3, shown.Yardstick() * 1e3, shown.Text().c_str());
    std::printf(
        "start-up to first message answered with OpenArena's archives: %.0f ms, without: %.0f "
        "ms; %s\n",
        ready.Side() * 1e3, ready.Yardstick() * 1e3, ready.Text().c_str());
    std::printf("peak memory with the archives: %.1f MiB, without: %.1f MiB\n", peak.Side(),
                peak.Yardstick());
    // The data folder of the game with archives: its program's folder and baseoa.
    const std::string folder = games[0].substr(0, games[0].find_last_of('\\') + 1) + "baseoa";
    zarnith::Win32Platform platform;
    zarnith::PlatformGameData data(platform);
    std::vector<double> reads;
    std::size_t names = 0;
    for (int i = 0; i < 15; ++i) {
        const double start = zarnith::bench::Now();
        names = zarnith::BotRoster(data, {folder}, {"Sarge"}).names.size();
        reads.push_back(zarnith::bench::Now() - start);
    }
    std::printf("the roster alone (%zu names from %s): %.2f ms\n", names, folder.c_str(),
                Median(reads) * 1e3);
    return 0;
}
