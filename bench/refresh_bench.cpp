// RefreshMapList over a large maps folder, against a bare listing of the same folder in
// the same run; and its growth from n to 2n files (n log n stays near 2, n^2 near 4).
// Natively on the in-memory machine; on Windows (or under Wine) on a real folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "timing.h"
#include "window/frm_main.h"

#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#else
#include "platform/memory/memory_machine.h"
#endif

namespace {

using namespace zarnith;

double Best(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

struct Folder {
    std::unique_ptr<Platform> platform;
    std::string path;
};

std::string Name(int i) {
    // Names in no particular order, so the list really has to sort them.
    unsigned h = static_cast<unsigned>(i) * 2654435761u;
    return "map" + std::to_string(h % 1000003) + "_" + std::to_string(i) + ".map";
}

// Natively the folder is made in memory; on Windows it is given, since making 50,000 files
// through Wine takes minutes (bench/run-benchmarks.sh makes them from outside).
Folder MakeFolder(int files, const char* given) {
    Folder folder;
#ifdef _WIN32
    (void)files;
    folder.platform = std::make_unique<Win32Platform>();
    folder.path = std::string(given) + "\\";
#else
    (void)given;
    auto machine = std::make_unique<MemoryMachine>();
    for (int i = 0; i < files; ++i) machine->MakeFile("C:\\maps\\" + Name(i));
    folder.platform = std::move(machine);
    folder.path = "C:\\maps\\";
#endif
    return folder;
}

double Refresh(Folder& folder) {
    frmMain form(*folder.platform);
    form.g.MapsFolder = folder.path;
    form.optBsp(1).SetValue(true);
    return Best(3, [&] { form.RefreshMapList(); });
}

double Listing(Folder& folder) {
    return Best(3, [&] { folder.platform->FolderFiles(folder.path); });
}

}  // namespace

// Usage: refresh_bench [FOLDER_OF_N FOLDER_OF_HALF_N]   (folders on Windows only)
int main(int argc, char** argv) {
    const int n = 50000;
    if (argc != 1 && argc != 3) return 2;
    Folder big = MakeFolder(n, argc == 3 ? argv[1] : "");
    Folder half = MakeFolder(n / 2, argc == 3 ? argv[2] : "");
    // Each round times the three in turn, the order changing from round to round.
    zarnith::bench::Ratio againstListing(3), againstHalf;
    zarnith::bench::Alternate(9, 31, {&againstListing}, [&](bool listingFirst) {
        double listing = 0, refresh = 0, refreshHalf = 0;
        if (listingFirst) listing = Listing(big);
        refresh = Refresh(big);
        refreshHalf = Refresh(half);
        if (!listingFirst) listing = Listing(big);
        againstListing.Add(refresh, listing);
        againstHalf.Add(refresh, refreshHalf);
    });
    std::printf("RefreshMapList, %d files: %.1f ms; bare listing: %.1f ms\n", n,
                againstListing.Side() * 1e3, againstListing.Yardstick() * 1e3);
    std::printf("refresh/listing: %s\n", againstListing.Text().c_str());
    std::printf("refresh(%d)/refresh(%d): %s; n log n ~2.1, n^2 ~4\n", n, n / 2,
                againstHalf.Text().c_str());
    return 0;
}
