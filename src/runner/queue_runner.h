// A queue of maps built directly, one after another, each with its own log and its own stage
// times; one report at the end lists how each map ended, then the game starts on the first
// map that was built.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "runner/build_log.h"
#include "runner/build_plan.h"
#include "runner/run_observer.h"

namespace zarnith {

// How one map of a queue ended.
struct MapOutcome {
    enum class End { Built, Failed, Leaked, Cancelled, Skipped };
    std::string mapName;
    End end = End::Skipped;
    std::string stage = {};       // Failed, Leaked: the first stage that did
    std::string firstError = {};  // Failed: the line that said so, or its exit status
    std::string logPath = {};     // where its output is kept; empty for none
    bool operator==(const MapOutcome&) const = default;
};

// The map's end, from its stages' outcomes as its log has them.
MapOutcome QueuedMapOutcome(const std::string& mapName, const std::vector<StageOutcome>& outcomes,
                            const std::string& logPath);

// The report box's text: a line for each map, in the queue's order, and under each that did
// not build the log to read.
std::string QueueReport(const std::vector<MapOutcome>& maps);

class QueueRunner {
  public:
    QueueRunner(Platform& platform, const std::vector<BuildPlan>& plans, RunObserver& observer)
        : platform_(platform), plans_(plans), observer_(observer) {}
    void Run();

  private:
    Platform& platform_;
    const std::vector<BuildPlan>& plans_;
    RunObserver& observer_;
};

}  // namespace zarnith
