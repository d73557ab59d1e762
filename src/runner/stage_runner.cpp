// Runs the composed stages one after another, timing each, and starts the game.
#include "runner/build_checks.h"
#include "runner/build_log.h"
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

// Slices of the wait for a new program to take input: the window stays live between them.
constexpr std::uint32_t kIdleSliceMs = 100;
// How long a stage's window may take to answer Cancel's close.
constexpr std::uint32_t kCloseTimeoutMs = 1000;
// How long a stage that took Cancel's close may take to end, and how long the programs of
// an ended stage may take to be gone.
constexpr std::uint32_t kEndTimeoutMs = 2000;
constexpr std::uint32_t kEndSliceMs = 10;

// Ends what is left of a stage: every program it started, so that nothing writes on after
// the build log says the stage is over. Bounded: a program the system cannot end does not
// hold the window.
void EndStagePrograms(Platform& platform, Handle job) {
    if (!job || !platform.TerminateJobObject(job, 1)) return;
    for (std::uint32_t waited = 0; waited < kEndTimeoutMs; waited += kEndSliceMs) {
        const std::optional<std::uint32_t> running = platform.JobActiveProcesses(job);
        if (!running || *running == 0) return;
        platform.WaitForSingleObject(job, kEndSliceMs);
    }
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

// Once, after the stages: the stages that failed (not after a cancel) and a log that could
// not be written.
void frmMain::ReportBuild(const BuildLog& log) {
    const std::string text = BuildReport(
        g.CancelBuild != kFalse ? std::vector<StageOutcome>() : log.Outcomes(), g.MapName,
        log.Capturing() ? log.LogPath() : "", log.Problem(), log.CutStages());
    if (!text.empty()) platform.MsgBox(text, MsgBoxButtons::OK, "Zarnith");
}

frmMain::StageEnd frmMain::RunStage(const StagePage& page, std::uint16_t show, BuildLog& log) {
    const StageRow& stage = *page.row;
    const std::string& command = g.*stage.command;
    ProcessInformation pi{};
    // The stage and everything it starts, to be ended together.
    const OwnedHandle job(platform, platform.CreateJobObjectA());
    if (!log.Start(stage, command, show, job.get(), pi)) {
        StopRun("This command could not be started, so the build was stopped:\r\n" +
                QuotedCommand(command));
        return StageEnd::Failed;
    }
    const OwnedHandle process(platform, pi.hProcess), thread(platform, pi.hThread);
    if (std::optional<StageEnd> end = AwaitInputIdle(stage, pi)) {
        if (*end != StageEnd::Unloaded) {
            EndStagePrograms(platform, job.get());
            log.Cancelled(stage, 0);
        }
        return *end;
    }
    const std::uint32_t start = platform.GetTickCount();
    for (;;) {
        page.timeLabel->SetCaption(
            StageTimeCaption(stage.timePrefix, platform.GetTickCount() - start));
        platform.DoEvents();
        if (unloaded_) return StageEnd::Unloaded;
        if (std::optional<StageEnd> end = CloseOnCancel(stage, pi)) {
            const std::uint32_t cancelledAt = platform.GetTickCount() - start;
            EndStagePrograms(platform, job.get());
            log.Cancelled(stage, cancelledAt);
            return *end;
        }
        if (log.Wait(pi.hProcess, 250)) break;
    }
    const std::uint32_t elapsed = platform.GetTickCount() - start;
    page.timeLabel->SetCaption(StageTimeCaption(stage.timePrefix, elapsed));
    // A program the stage left running would write on into the next stage's log.
    EndStagePrograms(platform, job.get());
    log.Finished(stage, pi.hProcess, elapsed);
    return StageEnd::Finished;
}

std::optional<frmMain::StageEnd> frmMain::AwaitInputIdle(const StageRow& stage,
                                                         const ProcessInformation& pi) {
    while (platform.WaitForInputIdle(pi.hProcess, kIdleSliceMs) == kWaitTimeout) {
        platform.DoEvents();
        if (unloaded_) return StageEnd::Unloaded;
        if (std::optional<StageEnd> end = CloseOnCancel(stage, pi)) return end;
    }
    return std::nullopt;
}

std::optional<frmMain::StageEnd> frmMain::CloseOnCancel(const StageRow& stage,
                                                        const ProcessInformation& pi) {
    if (g.CancelBuild == kFalse) return std::nullopt;
    const Handle found = FindStageWindow(platform, stage.cancelTitle, pi.dwProcessId);
    if (!found) {
        // The real tools are console programs, their only window titled with their path:
        // without this a Cancel would wait for the stage's end, hours on a large map.
        platform.TerminateProcess(pi.hProcess, 1);
        return StageEnd::Cancelled;
    }
    // A window that does not answer must not hold Zarnith's window with it; the program
    // is Zarnith's own, so it is ended as one without a window would be.
    std::uintptr_t answer = 0;
    const bool answered = platform.SendMessageTimeoutA(found, kWmClose, 0, 0, kSmtoAbortIfHung,
                                                       kCloseTimeoutMs, answer) != 0;
    // A stage that took the close is given a moment to end as it does.
    if (!answered || platform.WaitForSingleObject(pi.hProcess, kEndTimeoutMs) != kWaitObject0)
        platform.TerminateProcess(pi.hProcess, 1);
    return StageEnd::Cancelled;
}

bool frmMain::RefuseTooLong(std::size_t limit, const std::string& limitOf, bool withGame) {
    std::vector<BuildLine> lines;
    for (const StagePage& page : stages_)
        lines.push_back({page.row->name, platform.ToAnsi(g.*page.row->command).size()});
    if (withGame) lines.push_back({"", platform.ToAnsi(g.LaunchCommand).size()});
    const std::optional<std::string> message = TooLongMessage(lines, limit, limitOf);
    if (message) platform.MsgBox(*message, MsgBoxButtons::OK, "Zarnith");
    return message.has_value();
}

void frmMain::StartGame() {
    // Composed at Build: a game ticked only while the stages ran was not asked for.
    if (g.LaunchCommand.empty()) return;
    try {
        platform.Shell(g.LaunchCommand, ShellWindow::MinimizedFocus);
    } catch (const RuntimeError& error) {
        platform.MsgBox("The game could not be started (" + std::string(error.what()) +
                            "); the build itself is done.\r\n" + QuotedCommand(g.LaunchCommand) +
                            "\r\nCheck the game's path on the Settings page.",
                        MsgBoxButtons::OK, "Zarnith");
    }
}

void frmMain::RunStages() {
    if (RefuseTooLong(kMaxCommandLine, "Windows can start", chkLaunch(kRunGame).Value() == 1))
        return;
    g.CancelBuild = kFalse;
    SetRunning(true);
    platform.DoEvents();
    // The window may be closed whenever events are processed: nothing more is started then.
    if (unloaded_) return;

    const std::string folder = GameFolder(g.Quake3Exe);
    try {
        // A network folder has no drive to make current; it can be made current itself.
        if (HasDriveLetter(folder)) platform.ChDrive(folder.substr(0, 1));
        platform.ChDir(folder);
    } catch (const RuntimeError& error) {
        StopRun("The game folder " + folder + " could not be made the current folder (" +
                error.what() + "), so no stage was run.");
        return;
    }

    const std::uint16_t show = optWindow(kShowCompileWindow).Value() ? kSwShowNormal : kSwHide;
    // The output is read only while no console shows it.
    BuildLog log(platform, show == kSwHide, g.MapsFolder + g.MapName + ".log");
    for (const StagePage& page : stages_) {
        if ((g.*page.row->command).empty() || g.CancelBuild != kFalse) continue;
        switch (RunStage(page, show, log)) {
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
    // A window closed while the report was up starts nothing more.
    if (unloaded_) return;
    if (chkLaunch(kRunGame).Value() == 1 && g.CancelBuild == kFalse) StartGame();
}

}  // namespace zarnith
