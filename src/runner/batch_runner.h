// The batch runner: the plan's commands written into Zarnith.bat in the game folder, which
// the command interpreter then runs on its own; on a POSIX machine into zarnith.sh there,
// which sh runs in the desktop's terminal, or without one on its own into the build log.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runner/build_plan.h"
#include "runner/run_observer.h"

namespace zarnith {

// The batch build's commands in order: each stage's (empty where it does not run), then the
// game's.
std::vector<std::string> BatchCommands(const BuildPlan& plan);

class BatchRunner {
  public:
    BatchRunner(Platform& platform, const BuildPlan& plan, RunObserver& observer)
        : platform_(platform), plan_(plan), observer_(observer) {}
    void Run();

  private:
    std::string BatchFileBytes(const std::vector<std::string>& lines);
    bool WriteInGameFolder(const std::string& name, const std::string& what,
                           const std::string& bytes);
    void RunScript();

    Platform& platform_;
    const BuildPlan& plan_;
    RunObserver& observer_;
};

}  // namespace zarnith
