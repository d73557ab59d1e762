// The bot roster read from OpenArena's real archives (about 400 MB of .pk3) against an empty
// data folder, in the same run: what the game's data add to the program's start-up.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game_data_fixtures.h"
#include "launch/bot_roster.h"
#include "timing.h"

namespace {

using namespace zarnith;

struct Run {
    double seconds;
    std::size_t names;
    std::uint64_t bytesRead;
};

Run Roster(const std::string& folder) {
    fixtures::DiskGameData data;
    const double start = bench::Now();
    const BotRosterResult roster = BotRoster(data, {folder}, {"Sarge"});
    return {bench::Now() - start, roster.names.size(), data.bytesRead};
}

// Out of the page cache, so the first run reads from the disk as a program's first start
// after boot does.
void Evict(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

}  // namespace

// Usage: roster_bench [DATA_FOLDER]   (default: Debian's OpenArena data)
int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : fixtures::kOpenArenaBase;
    std::uintmax_t archives = 0;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec))
        if (item.path().extension() == ".pk3") {
            archives += item.file_size(ec);
            Evict(item.path());
        }
    if (archives == 0) {
        std::printf("bot roster: skipped, no .pk3 in %s (openarena-data)\n", folder.c_str());
        return 0;
    }
    fixtures::TempFolder empty;
    const Run first = Roster(folder);
    std::vector<double> real, bare;
    for (int i = 0; i < 21; ++i) {
        real.push_back(Roster(folder).seconds);
        bare.push_back(Roster(empty.path().string()).seconds);
    }
    const double realMs = bench::Median(real) * 1e3, bareMs = bench::Median(bare) * 1e3;
    std::printf(
        "bot roster of %s: %zu names, %.1f MB of .pk3, %.2f MB read\n"
        "  first run (archives out of the page cache) %.2f ms; median %.2f ms, empty folder %.3f "
        "ms: the archives add %.2f ms "
        "to start-up\n",
        folder.c_str(), first.names, archives / 1e6, first.bytesRead / 1e6, first.seconds * 1e3,
        realMs, bareMs, realMs - bareMs);
    return 0;
}
