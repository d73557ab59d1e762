// The batch runner: the plan's commands written into Zarnith.bat in the game folder, which
// the command interpreter then runs in a console of its own; on a POSIX machine into
// zarnith.sh there, which sh runs in the desktop's terminal, or without one into the build
// log. The window waits for it with its time in the strip and a Cancel that ends it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runner/batch_file.h"
#include "runner/build_plan.h"
#include "runner/run_observer.h"

namespace zarnith {

// The batch build's stages in order, each with its command (empty where it does not run).
std::vector<ScriptStage> BatchStages(const BuildPlan& plan);
// A queue's: each map's stages after the one before, each stage with its map.
std::vector<ScriptStage> BatchStages(const std::vector<BuildPlan>& plans);

class BatchRunner {
  public:
    BatchRunner(Platform& platform, const BuildPlan& plan, RunObserver& observer)
        : platform_(platform), plan_(plan), observer_(observer) {}
    // A queue: one file builds every map, one after another, and starts the game on the first.
    BatchRunner(Platform& platform, const std::vector<BuildPlan>& plans, RunObserver& observer)
        : platform_(platform), plan_(plans.front()), observer_(observer), queue_(&plans) {}
    void Run();

  private:
    std::string BatchFileBytes(const std::vector<std::string>& lines);
    bool WriteInGameFolder(const std::string& name, const std::string& what,
                           const std::string& bytes);
    void RunScript();
    // From the file's start to its end, or to Cancel, which ends it and what it started.
    void Watch(StageProcess& file);

    Platform& platform_;
    // The file's stages: the plan's, or the queue's.
    std::vector<ScriptStage> Stages() const;

    const BuildPlan& plan_;
    RunObserver& observer_;
    const std::vector<BuildPlan>* queue_ = nullptr;
};

}  // namespace zarnith
