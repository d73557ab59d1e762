// The direct runner: the plan's stages one after another, each timed and cancellable, its
// output into the build log when no console shows it, then the game.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "runner/build_log.h"
#include "runner/build_plan.h"
#include "runner/run_observer.h"

namespace zarnith {

class DirectRunner {
  public:
    DirectRunner(Platform& platform, const BuildPlan& plan, RunObserver& observer)
        : platform_(platform), plan_(plan), observer_(observer) {}
    void Run();

    enum class StageEnd { Finished, Cancelled, Failed, Closed };
    // One map of a queue, the window already showing it under way: its stages as Run runs
    // them, into its own log, with neither report nor game. Failed: the queue cannot go on,
    // and the user was told why.
    struct QueuedEnd {
        StageEnd end;
        std::vector<StageOutcome> outcomes;
        std::string logPath;  // empty where no log was kept
    };
    QueuedEnd RunQueued();
    // Cancel could not end a stage's program: the user is told to.
    void TellUnended();
    void StartGame();

  private:
    // The game folder made current; false when the user was told why not.
    bool EnterGameFolder();
    // The plan's stages in order, into the log.
    StageEnd RunStages(BuildLog& log);
    StageEnd RunStage(const PlannedStage& stage, BuildLog& log);
    // The stage wrote its leak trace since `before` was read.
    bool LeakTraceWritten(const PlannedStage& stage, std::optional<std::uint64_t> before);
    // From the program's start to its end: its time label, its output line, Cancel.
    StageEnd WatchStage(const PlannedStage& stage, StageProcess& process,
                        std::optional<std::uint32_t> last, std::optional<std::uint64_t> traceBefore,
                        BuildLog& log);
    void ShowLatestLine(const BuildLog& log);
    // The build's last lines, when they show live: at most one change a poll apart, or at
    // once when `now`.
    void ShowLiveOutput(const BuildLog& log, bool now = false);
    std::optional<StageEnd> AwaitInputIdle(const StageRow& stage, StageProcess& process);
    // Cancel: the stage program's own window is closed, a program without one is ended.
    std::optional<StageEnd> CloseOnCancel(const StageRow& stage, StageProcess& process);
    // Ends the stage's program as its starter; one the system will not end is remembered.
    void EndStageProgram(const StageRow& stage, StageProcess& process);
    void StopRun(const std::string& message);
    // Tells what went wrong; with the game to start after a failed build, asks whether to
    // start it, and gives false for No.
    bool Report(const BuildLog& log, bool gameToStart = false);

    Platform& platform_;
    const BuildPlan& plan_;
    RunObserver& observer_;
    const char* unended_ = nullptr;  // the stage whose program Cancel could not end
    // The stages that ended with exit status 0, and their times, for the estimates of the
    // map's next build.
    std::vector<std::pair<const StageRow*, std::uint32_t>> times_;
    // The running stage's output line shown, as read and as shown.
    std::string shownAnsi_, shownLine_;
    // Whether the build's output shows live in the window, and how much of it had come
    // when it was shown, and when.
    bool live_ = false;
    std::uint64_t liveFed_ = 0;
    std::optional<std::uint32_t> liveShownAt_;
};

}  // namespace zarnith
