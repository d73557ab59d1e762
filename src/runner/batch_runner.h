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

class BatchRunner {
  public:
    BatchRunner(Platform& platform, const BuildPlan& plan, RunObserver& observer)
        : platform_(platform), plan_(plan), observer_(observer) {}
    void Run();

  private:
    // Each tells the user and gives true, or nothing, when the batch file cannot be made.
    bool RefuseNetworkFolder(const std::string& folder);
    std::optional<std::string> BatchFileBytes(const std::vector<std::string>& lines);
    bool WriteInGameFolder(const std::string& name, const std::string& what,
                           const std::string& bytes);
    void RunScript();

    Platform& platform_;
    const BuildPlan& plan_;
    RunObserver& observer_;
};

}  // namespace zarnith
