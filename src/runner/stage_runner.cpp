// Runs the composed stages one after another, timing each, and starts the game.
#include "runner/stage_time.h"
#include "window/frm_main.h"

namespace zarnith {
namespace {

// Far more top-level windows than a desktop holds: the search ends even if windows come
// and go while it runs.
constexpr int kMostWindows = 65536;

// The top-level window with the stage's title that belongs to the stage program itself. A
// window of that title of any other program (another build, the game, another tool) is not
// the stage's to close.
Handle FindStageWindow(Platform& platform, const std::string& title, std::uint32_t processId) {
    Handle window = 0;
    for (int i = 0; i < kMostWindows; ++i) {
        window = platform.FindWindowExA(0, window, title);
        if (!window) return 0;
        std::uint32_t owner = 0;
        if (platform.GetWindowThreadProcessId(window, &owner) && owner == processId) return window;
    }
    return 0;
}

// Cancel during a stage: its own window is asked to close; a stage program without one
// (the real tools are console programs, their window titled with their path) is ended,
// for it would otherwise run to its end, for hours on a large map. Neither is waited for.
void EndStage(Platform& platform, const std::string& title, const ProcessInformation& pi) {
    if (Handle window = FindStageWindow(platform, title, pi.dwProcessId))
        platform.SendMessageA(window, kWmClose, 0, 0);
    else
        platform.TerminateProcess(pi.hProcess, 1);
}

}  // namespace

void frmMain::SetRunning(bool running) {
    if (running) {
        cmdZarnith(kBuildButton).SetVisible(false);
        cmdCancel->SetVisible(true);
        window.SetPointer(MousePointer::Hourglass);
    } else {
        // Build shows before Cancel hides, so that one of them is always there.
        window.SetPointer(MousePointer::Default);
        cmdZarnith(kBuildButton).SetVisible(true);
        cmdCancel->SetVisible(false);
    }
}

void frmMain::StopRun(const std::string& message) {
    SetRunning(false);
    platform.MsgBox(message, MsgBoxButtons::OK, "Zarnith");
}

frmMain::StageEnd frmMain::RunStage(const StagePage& page, std::uint16_t show) {
    const StageRow& stage = *page.row;
    const std::string& command = g.*stage.command;
    ProcessInformation pi{};
    if (!platform.CreateProcessA(command, show, "c:\\windows", pi)) {
        StopRun("This command could not be started, so the build was stopped:\r\n" + command);
        return StageEnd::Failed;
    }
    const OwnedHandle process(platform, pi.hProcess), thread(platform, pi.hThread);
    platform.WaitForInputIdle(pi.hProcess, kInfinite);
    const std::uint32_t start = platform.GetTickCount();
    for (;;) {
        page.timeLabel->SetCaption(
            StageTimeCaption(stage.timePrefix, platform.GetTickCount() - start));
        platform.DoEvents();
        if (unloaded_) return StageEnd::Unloaded;
        if (g.CancelBuild != kFalse) {
            EndStage(platform, stage.cancelTitle, pi);
            return StageEnd::Cancelled;
        }
        if (platform.WaitForSingleObject(pi.hProcess, 250) == kWaitObject0) break;
    }
    page.timeLabel->SetCaption(StageTimeCaption(stage.timePrefix, platform.GetTickCount() - start));
    return StageEnd::Finished;
}

void frmMain::RunStages() {
    g.CancelBuild = kFalse;
    SetRunning(true);
    platform.DoEvents();
    // The window may be closed whenever events are processed: nothing more is started then.
    if (unloaded_) return;

    const std::string folder = GameFolder(g.Quake3Exe);
    try {
        platform.ChDrive(folder.substr(0, 1));
        platform.ChDir(folder);
    } catch (const RuntimeError& error) {
        StopRun("The game folder " + folder + " could not be made the current folder (" +
                error.what() + "), so no stage was run.");
        return;
    }

    const std::uint16_t show = optWindow(kShowCompileWindow).Value() ? kSwShowNormal : kSwHide;
    for (const StagePage& page : stages_) {
        if ((g.*page.row->command).empty() || g.CancelBuild != kFalse) continue;
        switch (RunStage(page, show)) {
            case StageEnd::Finished:
                continue;
            case StageEnd::Cancelled:
                SetRunning(false);
                return;
            case StageEnd::Failed:
            case StageEnd::Unloaded:
                return;
        }
    }

    SetRunning(false);
    platform.DoEvents();
    if (unloaded_) return;
    if (chkLaunch(kRunGame).Value() == 1 && g.CancelBuild == kFalse) {
        try {
            platform.Shell(g.LaunchCommand, ShellWindow::MinimizedFocus);
        } catch (const RuntimeError&) {
            // A game that cannot be started ends the run silently.
        }
    }
}

}  // namespace zarnith
