// One press of Build, knowing no control: the request planned once, what the build refuses
// before it starts anything, the run handed to its runner, and whether it runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runner/build_plan.h"
#include "runner/run_observer.h"

namespace zarnith {

// Why the build does not start, in the user's words. Most stop it; a question lets the user
// build anyway.
struct Refusal {
    enum class Answer { Ok, YesNo };  // YesNo: Yes builds as planned
    std::string text;
    Answer answer = Answer::Ok;
    bool operator==(const Refusal&) const = default;
};

enum class BuildState {
    Idle,
    Running,
    Cancelling,  // Cancel was pressed: no more stages start, the running one is ended
    Closing,     // as Cancelling, and the window closes once the build has returned
};

// What a runner refuses of a plan before it starts anything: a command or a folder the
// system would not take, a batch file that could not hold the commands. The runners tell the
// first and run nothing.
std::vector<Refusal> DirectRefusals(Platform& platform, const BuildPlan& plan);
std::vector<Refusal> BatchRefusals(Platform& platform, const BuildPlan& plan);
// Those of the plan's own runner.
std::vector<Refusal> StartRefusals(Platform& platform, const BuildPlan& plan);

class Build {
  public:
    explicit Build(Platform& platform) : platform_(platform) {}

    // A press: the request planned, once. A stage whose page has no mode selected keeps the
    // command of the last plan run. With a queue of two maps or more, each is planned, and the
    // plan is the first map's.
    const BuildPlan& Press(BuildRequest request, const std::vector<QueuedMap>& queue = {});
    const BuildPlan& Plan() const { return plan_; }
    // The press's maps planned, in order, when there are two or more; else empty.
    const std::vector<BuildPlan>& Queue() const { return queue_; }
    // What the press refuses before the window shows a build under way, in the order the
    // user meets them; the window stops at the first that stops, or is answered No.
    std::vector<Refusal> Refusals() const;
    // And what its runner refuses, once the window shows it under way.
    std::vector<Refusal> StartRefusals() const;

    // Runs the press's plan, kept from now as the last one; true when the window is to close
    // now that it has returned.
    bool Run(RunObserver& observer);
    BuildState State() const { return state_; }
    // In a queue, wholeQueue false leaves the maps after the one being built to build.
    void Cancel(bool wholeQueue = true);
    bool CancelEndsQueue() const { return wholeQueue_; }
    // The window closed while the stages ran: they stop as on Cancel.
    void Close();
    bool CancelPressed() const;
    // A new run of stages: no Cancel pressed yet.
    void ClearCancel();

  private:
    // What a program receives of the text through the ANSI code page, when that is not the
    // text itself.
    std::optional<std::string> ThroughAnsi(const std::string& text) const;

    Platform& platform_;
    BuildRequest request_;
    BuildPlan plan_;
    std::vector<BuildPlan> queue_;
    std::optional<BuildPlan> last_;
    bool wholeQueue_ = true;
    BuildState state_ = BuildState::Idle;
};

}  // namespace zarnith
