// Runs the composed stages one after another, timing each, and starts the game.
#include "runner/build_log.h"
#include "runner/stage_time.h"
#include "window/frm_main.h"

namespace zarnith {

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

// Once, after the stages: the stages that failed (not after a cancel) and a log that could
// not be written.
void frmMain::ReportBuild(const BuildLog& log) {
    const std::string text =
        BuildReport(g.CancelBuild != kFalse ? std::vector<StageOutcome>() : log.Outcomes(),
                    g.MapName, log.Capturing() ? log.LogPath() : "", log.Problem());
    if (!text.empty()) platform.MsgBox(text, MsgBoxButtons::OK, "Zarnith");
}

frmMain::StageEnd frmMain::RunStage(const StagePage& page, std::uint16_t show) {
    const StageRow& stage = *page.row;
    const std::string& command = g.*stage.command;
    ProcessInformation pi{};
    if (!log_->Start(stage, command, show, pi)) {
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
            if (Handle found = platform.FindWindowA(stage.cancelTitle)) {
                platform.SendMessageA(found, kWmClose, 0, 0);
                log_->Cancelled(stage, platform.GetTickCount() - start);
                return StageEnd::Cancelled;
            }
        }
        if (log_->Wait(pi.hProcess, 250)) break;
    }
    const std::uint32_t elapsed = platform.GetTickCount() - start;
    page.timeLabel->SetCaption(StageTimeCaption(stage.timePrefix, elapsed));
    log_->Finished(stage, pi.hProcess, elapsed);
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
    // The output is read only while no console shows it.
    BuildLog log(platform, show == kSwHide, g.MapsFolder + g.MapName + ".log");
    log_ = &log;
    struct Forget {
        BuildLog*& log;
        ~Forget() { log = nullptr; }
    } forget{log_};
    for (const StagePage& page : stages_) {
        if ((g.*page.row->command).empty() || g.CancelBuild != kFalse) continue;
        switch (RunStage(page, show)) {
            case StageEnd::Finished:
                continue;
            case StageEnd::Cancelled:
                SetRunning(false);
                ReportBuild(log);
                return;
            case StageEnd::Failed:
            case StageEnd::Unloaded:
                return;
        }
    }

    SetRunning(false);
    platform.DoEvents();
    if (unloaded_) return;
    ReportBuild(log);
    if (chkLaunch(kRunGame).Value() == 1 && g.CancelBuild == kFalse) {
        try {
            platform.Shell(g.LaunchCommand, ShellWindow::MinimizedFocus);
        } catch (const RuntimeError&) {
            // A game that cannot be started ends the run silently.
        }
    }
}

}  // namespace zarnith
