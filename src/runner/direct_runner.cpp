#include "runner/direct_runner.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "runner/build.h"
#include "runner/build_checks.h"
#include "runner/build_log.h"
#include "runner/stage_progress.h"
#include "runner/stage_time.h"

namespace zarnith {
namespace {

// Slices of the wait for a new program to take input: the window stays live between them.
constexpr std::uint32_t kIdleSliceMs = 100;
// How long a stage's window may take to answer Cancel's close.
constexpr std::uint32_t kCloseTimeoutMs = 1000;
// How long a stage that took Cancel's close may take to end.
constexpr std::uint32_t kEndTimeoutMs = 2000;
// A running stage's time label and output are brought up to date this often.
constexpr std::uint32_t kPollMs = 250;
// A stage's time, from its start to its end as the system saw it. That end lies between the
// last moment the stage was seen running and now: a stage that ended while the window was
// held (a question up) counts none of the time it was held after the stage's end.
std::uint32_t StageElapsed(std::uint32_t start, std::uint32_t seenRunning, std::uint32_t now,
                           std::optional<std::uint32_t> ended) {
    if (!ended) return now - start;
    if (static_cast<std::int32_t>(*ended - seenRunning) < 0) return seenRunning - start;
    return std::min(*ended - start, now - start);
}

// What a stage works on that an earlier stage of the build makes: Bsp makes the map, and
// the portal file only when the map does not leak.
constexpr struct {
    const char* stage;
    const char* madeBy;
    bool portals;
} kInputs[] = {{"Vis", "Bsp", true}, {"Light", "Bsp", false}, {"Bspc", "Bsp", false}};

// Why the stage cannot work, given how the stages before it ended in this build.
std::pair<Skip, const StageRow*> CannotWork(const StageRow& stage,
                                            const std::vector<StageOutcome>& before,
                                            bool stopAtFailure) {
    if (stopAtFailure)
        for (const StageOutcome& o : before)
            if (Failed(o)) return {Skip::Stopped, o.stage};
    for (const auto& input : kInputs) {
        if (std::string_view(stage.name) != input.stage) continue;
        for (const StageOutcome& o : before) {
            if (std::string_view(o.stage->name) != input.madeBy) continue;
            // A leak alone leaves the map made; a failed status or line, or no run, does not.
            const bool made =
                o.skipped == Skip::None && !o.failure.row && (!o.exitCode || *o.exitCode == 0);
            if (!made) return {Skip::NoMap, o.stage};
            if (input.portals && o.leaked) return {Skip::NoPortals, o.stage};
        }
    }
    return {Skip::None, nullptr};
}

}  // namespace

void DirectRunner::StopRun(const std::string& message) {
    observer_.ShowRunning(false);
    observer_.Tell(message);
}

// Once, after the stages: the stages that failed or missed the game's data (not after a
// cancel) and a log that could not be written. Missed data is told, but the map is built: the
// game follows as after any build.
bool DirectRunner::Report(const BuildLog& log, bool gameToStart) {
    const std::vector<StageOutcome> outcomes =
        observer_.CancelPressed() ? std::vector<StageOutcome>() : log.Outcomes();
    const std::string text =
        BuildReport(outcomes, plan_.mapName, log.Capturing() ? log.LogPath() : "", log.Problem(),
                    log.CutStages(), platform_.Traits().gameFolderIsASetting, !log.Capturing());
    // A game on a map that failed to build is rarely wanted: a leaked map, bots without
    // their routes.
    if (gameToStart && AnyFailed(outcomes))
        return observer_.Confirm(text + "\r\n\r\nStart the game anyway?");
    if (!text.empty()) observer_.Tell(text);
    return true;
}

// Whether the file changed is told by its last-write time, not by the clock: a tool's file
// time need not agree with Zarnith's clock, and a trace left by an earlier build keeps its
// time. Only a write within the file system's time step of the earlier one would be missed.
bool DirectRunner::LeakTraceWritten(const PlannedStage& stage,
                                    std::optional<std::uint64_t> before) {
    if (stage.leakTrace.empty()) return false;
    const std::optional<std::uint64_t> after = platform_.LastWriteTime(stage.leakTrace);
    return after && after != before;
}

DirectRunner::StageEnd DirectRunner::RunStage(const PlannedStage& planned, BuildLog& log) {
    const StageRow& stage = *planned.row;
    // Read before the stage starts, so that no time of the stage's goes to it.
    const std::optional<std::uint32_t> last = StoredStageTime(platform_, plan_.mapName, stage);
    const std::optional<std::uint64_t> traceBefore =
        planned.leakTrace.empty() ? std::nullopt : platform_.LastWriteTime(planned.leakTrace);
    const std::unique_ptr<StageProcess> process =
        platform_.StartStage({planned.line, plan_.stageFolder, log.Capturing(),
                              plan_.showCompileWindow, stage.cancelTitle});
    if (!process) {
        StopRun("This command could not be started, so the build was stopped:\r\n" +
                QuotedCommand(planned.command));
        return StageEnd::Failed;
    }
    log.Started(stage, planned.line, *process);
    observer_.MarkStage(stage, true);
    const StageEnd end = WatchStage(planned, *process, last, traceBefore, log);
    // A closed window is shown nothing more.
    if (end == StageEnd::Closed) return end;
    observer_.MarkStage(stage, false);
    observer_.ShowStageProgress(stage, std::nullopt);
    if (!shownLine_.empty()) observer_.ShowOutputLine("");
    return end;
}

DirectRunner::StageEnd DirectRunner::WatchStage(const PlannedStage& planned, StageProcess& process,
                                                std::optional<std::uint32_t> last,
                                                std::optional<std::uint64_t> traceBefore,
                                                BuildLog& log) {
    const StageRow& stage = *planned.row;
    shownAnsi_.clear();
    shownLine_.clear();
    if (std::optional<StageEnd> end = AwaitInputIdle(stage, process)) {
        if (*end != StageEnd::Closed) {
            // Its time was never taken.
            observer_.ShowStageTime(stage, CancelledStageCaption(stage, std::nullopt));
            process.EndTree();
            log.Cancelled(stage, 0, !unended_);
        }
        return *end;
    }
    const std::uint32_t start = platform_.GetTickCount();
    std::uint32_t seenRunning = start;
    for (;;) {
        const std::uint32_t shown = platform_.GetTickCount() - start;
        // The tool's own word once it has said any; until then, or where it says none, the
        // last build's time.
        const std::optional<int> told = log.Progress().Percent();
        observer_.ShowStageTime(stage, RunningStageCaption(stage, shown, last, told));
        observer_.ShowStageProgress(stage, told ? told : EstimatedPercent(shown, last));
        ShowLatestLine(log);
        ShowLiveOutput(log);
        platform_.DoEvents();
        if (observer_.Closed()) return StageEnd::Closed;
        if (std::optional<StageEnd> end = CloseOnCancel(stage, process)) {
            const std::uint32_t cancelledAt = platform_.GetTickCount() - start;
            observer_.ShowStageTime(stage, CancelledStageCaption(stage, shown));
            // Every program it started, so that nothing writes on after the build log says
            // the stage is over.
            process.EndTree();
            log.Cancelled(stage, cancelledAt, !unended_);
            return *end;
        }
        if (log.Wait(process, kPollMs)) break;
        seenRunning = platform_.GetTickCount();
    }
    const std::uint32_t elapsed =
        StageElapsed(start, seenRunning, platform_.GetTickCount(), process.EndTick());
    observer_.ShowStageTime(stage, StageTimeCaption(stage.timePrefix, elapsed));
    // A program the stage left running would write on into the next stage's log.
    process.EndTree();
    log.Finished(stage, process, elapsed, LeakTraceWritten(planned, traceBefore));
    // A failed stage stops early, or does not do its work: its time tells nothing of the
    // next build's.
    const std::optional<std::uint32_t>& code = log.Outcomes().back().exitCode;
    if (code && *code == 0) times_.emplace_back(&stage, elapsed);
    return StageEnd::Finished;
}

void DirectRunner::ShowLiveOutput(const BuildLog& log, bool now) {
    if (!live_ || log.Tail().Fed() == liveFed_) return;
    const std::uint32_t tick = platform_.GetTickCount();
    if (!now && liveShownAt_ && tick - *liveShownAt_ < kPollMs) return;
    liveFed_ = log.Tail().Fed();
    liveShownAt_ = tick;
    observer_.ShowOutput(platform_.FromAnsi(log.Tail().Text()));
}

// Called once a poll, and the polls are a 250 ms wait apart: the line changes no more often
// than a reader can follow, and the output is read on at the runner's pace between them.
void DirectRunner::ShowLatestLine(const BuildLog& log) {
    const std::string& latest = log.LatestLine();
    if (latest.empty() || latest == shownAnsi_) return;
    shownAnsi_ = latest;
    shownLine_ = platform_.FromAnsi(latest);
    observer_.ShowOutputLine(shownLine_);
}

std::optional<DirectRunner::StageEnd> DirectRunner::AwaitInputIdle(const StageRow& stage,
                                                                   StageProcess& process) {
    while (!process.WaitReady(kIdleSliceMs)) {
        platform_.DoEvents();
        if (observer_.Closed()) return StageEnd::Closed;
        if (std::optional<StageEnd> end = CloseOnCancel(stage, process)) return end;
    }
    return std::nullopt;
}

std::optional<DirectRunner::StageEnd> DirectRunner::CloseOnCancel(const StageRow& stage,
                                                                  StageProcess& process) {
    if (!observer_.CancelPressed()) return std::nullopt;
    switch (process.RequestClose(kCloseTimeoutMs)) {
        case StageProcess::Close::NoWindow:
            // The real tools are console programs, their only window titled with their path:
            // without this a Cancel would wait for the stage's end, hours on a large map.
            EndStageProgram(stage, process);
            break;
        case StageProcess::Close::Answered:
            // A stage that took the close is given a moment to end as it does.
            if (!process.Wait(kEndTimeoutMs)) EndStageProgram(stage, process);
            break;
        case StageProcess::Close::NotAnswered:
            // A window that does not answer must not hold Zarnith's window with it; the
            // program is Zarnith's own, so it is ended as one without a window would be.
            EndStageProgram(stage, process);
            break;
    }
    return StageEnd::Cancelled;
}

void DirectRunner::EndStageProgram(const StageRow& stage, StageProcess& process) {
    // A program that ended meanwhile cannot be ended, and needs not be.
    if (process.End() || process.Wait(0)) return;
    unended_ = stage.name;
}

void DirectRunner::StartGame() {
    // Composed at Build: a game ticked only while the stages ran was not asked for.
    if (plan_.gameCommand.empty()) return;
    try {
        // As the batch file is started: a game in a window must not stay a taskbar button.
        platform_.StartDetached(plan_.gameLine, ShellWindow::NormalFocus);
    } catch (const RuntimeError& error) {
        observer_.Tell("The game could not be started (" + std::string(error.what()) +
                       "); the build itself is done.\r\n" + QuotedCommand(plan_.gameCommand) +
                       "\r\nCheck the game's path on the Settings page.");
    }
}

bool DirectRunner::EnterGameFolder() {
    const std::string& folder = plan_.gameFolder;
    try {
        // A network folder has no drive to make current; it can be made current itself.
        if (HasDriveLetter(folder)) platform_.ChDrive(folder.substr(0, 1));
        platform_.ChDir(folder);
    } catch (const RuntimeError& error) {
        StopRun("The game folder " + folder + " could not be made the current folder (" +
                error.what() + "), so no stage was run.");
        return false;
    }
    return true;
}

DirectRunner::StageEnd DirectRunner::RunStages(BuildLog& log) {
    for (const PlannedStage& stage : plan_.stages) {
        if (stage.line.empty() || observer_.CancelPressed()) continue;
        if (const auto [why, after] = CannotWork(*stage.row, log.Outcomes(), plan_.stopAtFailure);
            why != Skip::None) {
            observer_.ShowStageTime(*stage.row, std::string(stage.row->timePrefix) + "skipped");
            log.Skipped(*stage.row, why, *after);
            continue;
        }
        const StageEnd end = RunStage(stage, log);
        if (end != StageEnd::Closed) ShowLiveOutput(log, true);
        if (end != StageEnd::Finished) return end;
    }
    return StageEnd::Finished;
}

void DirectRunner::TellUnended() {
    if (!unended_) return;
    observer_.Tell(
        std::string("Cancel could not end the program of ") + unended_ +
        ": the system refused, so it may still be running and writing its "
        "files.\r\nEnd it with " +
        (platform_.Traits().stageConsoles ? "the Task Manager" : "the system monitor or kill") +
        " before you build again.");
}

DirectRunner::QueuedEnd DirectRunner::RunQueued() {
    if (!EnterGameFolder()) return {StageEnd::Failed, {}, {}};
    const bool consoles = platform_.Traits().stageConsoles;
    live_ = !consoles && plan_.showCompileWindow;
    BuildLog log(platform_, !consoles || !plan_.showCompileWindow, plan_.logPath);
    if (live_) log.KeepTail();
    const StageEnd end = RunStages(log);
    if (end == StageEnd::Finished && !observer_.CancelPressed())
        StoreStageTimes(platform_, plan_.mapName, times_);
    return {end, log.Outcomes(), log.Capturing() ? log.LogPath() : std::string()};
}

void DirectRunner::Run() {
    if (const std::vector<Refusal> refusals = DirectRefusals(platform_, plan_); !refusals.empty()) {
        observer_.Tell(refusals.front().text);
        return;
    }
    const bool consoles = platform_.Traits().stageConsoles;
    observer_.ClearCancel();
    observer_.ShowRunning(true);
    platform_.DoEvents();
    // The window may be closed whenever events are processed: nothing more is started then.
    if (observer_.Closed()) return;
    if (!EnterGameFolder()) return;

    // The output is read only while no console shows it. A POSIX machine has no console
    // windows: the output is always read, and shown in Zarnith's own window if asked.
    live_ = !consoles && plan_.showCompileWindow;
    BuildLog log(platform_, !consoles || !plan_.showCompileWindow, plan_.logPath);
    if (live_) log.KeepTail();
    switch (RunStages(log)) {
        case StageEnd::Finished:
            break;
        case StageEnd::Cancelled:
            observer_.ShowRunning(false);
            Report(log);
            TellUnended();
            return;
        case StageEnd::Failed:
        case StageEnd::Closed:
            return;
    }

    // The build ran to its end: its stages' times are the map's estimates from now on.
    if (!observer_.CancelPressed()) StoreStageTimes(platform_, plan_.mapName, times_);
    observer_.ShowRunning(false);
    platform_.DoEvents();
    if (observer_.Closed()) return;
    const bool gameToStart =
        !plan_.gameCommand.empty() && observer_.GameWanted() && !observer_.CancelPressed();
    if (!Report(log, gameToStart)) return;
    // A window closed while the report was up starts nothing more.
    if (observer_.Closed()) return;
    if (observer_.GameWanted() && !observer_.CancelPressed()) StartGame();
}

}  // namespace zarnith
