// Under Wine (or on Windows), side by side in one run:
//  - a direct build of four stand-in stages that end at once, against a bare launcher
//    that starts each of the same commands and waits for it;
//  - the CPU the window's runner uses while a stage runs for 10 s;
//  - SaveSettings plus LoadSettings against as many bare RegSetValueExA/RegQueryValueExA.
// Usage: win_bench STANDINS_FOLDER  (the stand-ins are copied into a game folder of its own)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "settings/registry_access.h"
#include "timing.h"
#include "window/frm_main.h"

namespace fs = std::filesystem;
using namespace zarnith;

namespace {

using zarnith::bench::Median;
using zarnith::bench::Now;
using zarnith::bench::Ratio;

double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto value = [](FILETIME t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
}

// The compile tools' run time; each start logs itself in stages.log.
void SetRunTime(const fs::path& game, int ms) {
    for (const char* exe : {"q3map", "bspc"})
        std::ofstream(game / (std::string(exe) + ".cfg")) << "ms=" << ms << "\nlog=stages.log\n";
}

// How many stages have started and how many ran to their end, from the stand-ins' log.
std::pair<int, int> StagesLogged(const fs::path& game) {
    std::ifstream log(game / "stages.log");
    std::pair<int, int> count;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("start\t", 0) == 0) ++count.first;
        if (line.rfind("end\t", 0) == 0) ++count.second;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: win_bench STANDINS_FOLDER\n");
        return 2;
    }
    fs::path game = fs::temp_directory_path() / "zarnith-bench-game";
    fs::remove_all(game);
    fs::create_directories(game / "baseq3" / "maps");
    for (const char* exe : {"quake3.exe", "q3map.exe", "bspc.exe"})
        fs::copy_file(fs::path(argv[1]) / exe, game / exe);
    std::ofstream(game / "baseq3" / "maps" / "bench.map");
    SetRunTime(game, 0);

    Win32Platform platform;
    frmMain form(platform);
    form.ResetSettings();
    form.g.Quake3Exe = (game / "quake3.exe").string();
    form.g.Q3MapExe = (game / "q3map.exe").string();
    form.g.BspcExe = (game / "bspc.exe").string();
    form.g.MapsFolder = (game / "baseq3" / "maps").string() + "\\";
    form.chkLaunch(0).SetValue(0);
    form.optWindow(1).SetValue(true);
    form.RefreshMapList();
    form.lstMap->SetListIndex(0);

    // Four stages that end at once, against a bare launcher of the same commands.
    auto launch = [&](bool waitIdle) {
        double start = Now();
        for (const std::string* command :
             {&form.g.BspCommand, &form.g.VisCommand, &form.g.LightCommand, &form.g.BspcCommand}) {
            STARTUPINFOA si{};
            si.cb = sizeof si;
            si.dwFlags = STARTF_USESHOWWINDOW;
            si.wShowWindow = SW_HIDE;
            PROCESS_INFORMATION pi{};
            std::string line = *command;
            if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                                NORMAL_PRIORITY_CLASS, nullptr, "c:\\windows", &si, &pi))
                std::exit(1);
            if (waitIdle) WaitForInputIdle(pi.hProcess, INFINITE);
            WaitForSingleObject(pi.hProcess, INFINITE);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        return Now() - start;
    };
    Ratio direct(1.02), directIdle;
    bool built = true;
    zarnith::bench::Alternate(11, 61, {&direct}, [&](bool bareFirst) {
        double runner = 0, bare = 0, bareIdle = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) != bareFirst) {
                const int ended = StagesLogged(game).second;
                const double start = Now();
                form.BuildMap();
                runner = Now() - start;
                built = built && StagesLogged(game).second == ended + 4;
            } else {
                bare = launch(false);
                bareIdle = launch(true);
            }
        }
        direct.Add(runner, bare);
        directIdle.Add(runner, bareIdle);
    });
    if (!built) {
        std::fprintf(stderr, "a build did not run its four stages\n");
        return 1;
    }
    std::printf("direct build of four instant stages: runner %.0f ms, bare launcher %.0f ms; %s\n",
                direct.Side() * 1e3, direct.Yardstick() * 1e3, direct.Text().c_str());
    // The runner must wait for input idle after each start; this shows what that costs.
    std::printf("  bare launcher that also waits for input idle: %.0f ms; %s\n",
                directIdle.Yardstick() * 1e3, directIdle.Text().c_str());

    // One stage of 10 s: how much of a core the runner's polling takes.
    SetRunTime(game, 10000);
    for (const StagePage& page : form.Stages())
        if (std::string(page.row->name) != "Bsp") (*page.modes)(0).SetValue(true);
    const std::pair<int, int> before = StagesLogged(game);
    double cpu = CpuSeconds(), wall = Now();
    form.BuildMap();
    cpu = CpuSeconds() - cpu;
    wall = Now() - wall;
    const std::pair<int, int> after = StagesLogged(game);
    // A build that refused, or a stage that ended early, would measure nothing.
    if (after.first != before.first + 1 || after.second != before.second + 1 || wall < 10) {
        std::fprintf(stderr,
                     "CPU while a stage runs: the build ran %d stage(s) for %.1f s, not one "
                     "of 10 s; nothing measured\n",
                     after.first - before.first, wall);
        return 1;
    }
    std::printf("CPU while a stage runs %.1f s: %.2f%% of one core (target <= 1%%)\n", wall,
                100 * cpu / wall);

    // Saving and loading every setting, against the same number of bare registry calls.
    int values = 32;
    for (const Control* c : form.AllControls())
        if (c->Kind() == ControlKind::CheckBox || c->Kind() == ControlKind::OptionButton ||
            (c->Kind() == ControlKind::TextBox && !c->Tag().empty()))
            ++values;
    for (int i = 0; i < 3; ++i) {
        std::string location = (i == 0   ? form.g.Quake3Exe
                                : i == 1 ? form.g.Q3MapExe
                                         : form.g.BspcExe);
        modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                          modRegistryAccess::kProgramLocationsKey,
                                          kPrograms[i].valueName, location);
    }
    // The bare calls on one open key, and the same calls each inside its own open and close,
    // as the store must make them: the floor for any store that works value by value.
    auto bareCalls = [&](bool eachOpen) {
        double start = Now();
        const char* path = "Software\\ZarnithBench";
        HKEY key = nullptr;
        if (!eachOpen)
            RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr);
        for (int v = 0; v < values; ++v) {
            const std::string name = std::string(1, 'v').append(std::to_string(v));
            if (eachOpen)
                RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr);
            RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("True"), 5);
            if (eachOpen) RegCloseKey(key);
        }
        for (int v = 0; v < values; ++v) {
            const std::string name = std::string(1, 'v').append(std::to_string(v));
            if (eachOpen) RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key);
            BYTE buffer[1024];
            DWORD size = sizeof buffer, type = 0;
            RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer, &size);
            if (eachOpen) RegCloseKey(key);
        }
        if (!eachOpen) RegCloseKey(key);
        return Now() - start;
    };
    Ratio settings(2), eachOpen, settingsEachOpen;
    zarnith::bench::Alternate(9, 41, {&settings}, [&](bool bareFirst) {
        double store = 0, raw = 0, rawEachOpen = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) != bareFirst) {
                double start = Now();
                modRegistryAccess::SaveSettings(form);
                frmMain loaded(platform);
                modRegistryAccess::LoadSettings(loaded);
                store = Now() - start;
            } else {
                raw = bareCalls(false);
                rawEachOpen = bareCalls(true);
            }
        }
        settings.Add(store, raw);
        eachOpen.Add(rawEachOpen, raw);
        settingsEachOpen.Add(store, rawEachOpen);
    });
    std::printf("SaveSettings + LoadSettings (%d values): %.1f ms, bare calls %.1f ms; %s\n",
                values, settings.Side() * 1e3, settings.Yardstick() * 1e3, settings.Text().c_str());
    std::printf(
        "  bare calls each with its own open and close: %.1f ms; ratio to bare calls %.2f, "
        "SaveSettings + LoadSettings to these %s\n",
        eachOpen.Side() * 1e3, eachOpen.Median(), settingsEachOpen.Text().c_str());
    // The runner left the game folder current; Windows keeps a current folder in use.
    SetCurrentDirectoryA(fs::temp_directory_path().string().c_str());
    std::error_code ignored;
    fs::remove_all(game, ignored);
    return 0;
}
