// Runs the composed stages one after another, timing each, and starts the game.
#include <cstdio>

#include "build/stage_time.h"
#include "window/frm_main.h"

namespace zarnith {

// Rounds to whole seconds with exact halves going to the even second: 500 ms gives 0, 1500 ms
// gives 2, 2500 ms gives 2. For 3725500 ms, 3725 is odd and becomes 3726, shown as 01:02:06.
std::string StageTimeCaption(const std::string& prefix, std::uint32_t elapsedMs) {
    std::uint32_t seconds = elapsedMs / 1000;
    std::uint32_t rest = elapsedMs % 1000;
    if (rest > 500 || (rest == 500 && seconds % 2 == 1)) ++seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60,
                  seconds % 60);
    return prefix + text;
}

void frmMain::RunStages() {
    struct Row {
        const std::string* command;
        const char* prefix;
        const char* windowTitle;
    };
    // A row's position is also its lblCompile index, so the order here must match the labels.
    const Row stages[] = {{&g.BspCommand, "Bsp ", "Q3Map"},
                          {&g.VisCommand, "Vis ", "Q3Map"},
                          {&g.LightCommand, "Light ", "Q3Map"},
                          {&g.BspcCommand, "Bspc ", "Bspc"}};
    auto idle = [this] {
        window.SetPointer(MousePointer::Default);
        cmdZarnith(0).SetVisible(true);
        cmdCancel->SetVisible(false);
    };
    auto stop = [&](const std::string& message) {
        idle();
        platform.MsgBox(message, MsgBoxButtons::OK, "Zarnith");
    };

    // Cleared before events are first processed, so a Cancel click handled from then on is kept.
    g.CancelBuild = kFalse;
    cmdZarnith(0).SetVisible(false);
    cmdCancel->SetVisible(true);
    window.SetPointer(MousePointer::Hourglass);
    platform.DoEvents();
    // The window may be closed whenever events are processed: nothing more is started then.
    if (unloaded_) return;

    const std::string folder = GameFolder(g.Quake3Exe);
    try {
        platform.ChDrive(folder.substr(0, 1));
        platform.ChDir(folder);
    } catch (const RuntimeError& error) {
        stop("The game folder " + folder + " could not be made the current folder (" +
             error.what() + "), so no stage was run.");
        return;
    }

    const std::uint16_t show = optWindow(0).Value() ? kSwShowNormal : kSwHide;
    for (std::size_t s = 0; s < 4; ++s) {
        const Row& stage = stages[s];
        Label& label = lblCompile(static_cast<int>(s));
        // An empty command leaves its label as it was. After a cancel the remaining rows are
        // passed over one by one, and the code after the loop still restores the buttons.
        if (stage.command->empty() || g.CancelBuild != kFalse) continue;
        ProcessInformation pi{};
        if (!platform.CreateProcessA(*stage.command, show, "c:\\windows", pi)) {
            stop("This command could not be started, so the build was stopped:\r\n" +
                 *stage.command);
            return;
        }
        platform.WaitForInputIdle(pi.hProcess, kInfinite);
        // Taken after the wait for input idle, so that wait is not timed. The unsigned subtraction
        // survives the counter's wrap: from 4294967290 to 10 is 16 ms.
        const std::uint32_t start = platform.GetTickCount();
        for (;;) {
            label.SetCaption(StageTimeCaption(stage.prefix, platform.GetTickCount() - start));
            platform.DoEvents();
            // The started process is left running; only its handles are released.
            if (unloaded_) {
                platform.CloseHandle(pi.hThread);
                platform.CloseHandle(pi.hProcess);
                return;
            }
            // Until a window with the stage's title is found, the loop goes on and looks again
            // each turn. If the process ends first, the check at the top of the next stage takes
            // over.
            if (g.CancelBuild != kFalse) {
                if (Handle found = platform.FindWindowA(stage.windowTitle)) {
                    platform.SendMessageA(found, kWmClose, 0, 0);
                    platform.CloseHandle(pi.hThread);
                    platform.CloseHandle(pi.hProcess);
                    idle();
                    return;
                }
            }
            // Waiting at most 250 ms a turn keeps the label and the Cancel button responsive.
            if (platform.WaitForSingleObject(pi.hProcess, 250) == kWaitObject0) break;
        }
        // The loop's last caption was set before the final wait, so the finished time is written
        // again.
        label.SetCaption(StageTimeCaption(stage.prefix, platform.GetTickCount() - start));
        platform.CloseHandle(pi.hThread);
        platform.CloseHandle(pi.hProcess);
    }

    idle();
    // A close handled here still prevents the launch.
    platform.DoEvents();
    if (unloaded_) return;
    if (chkLaunch(0).Value() == 1 && g.CancelBuild == kFalse) {
        try {
            platform.Shell(g.LaunchCommand, ShellWindow::MinimizedFocus);
        } catch (const RuntimeError&) {
            // A game that cannot be started ends the run silently.
        }
    }
}

}  // namespace zarnith
