// A stage on a POSIX machine: its program in a process group the keeper holds, so that the
// group and whatever the program left are ended together. The tools are console programs
// with no window of their own: a close is never asked of them, they are ended.
#pragma once

#include <memory>

#include "platform/group_stage.h"
#include "platform/posix/posix_platform.h"

namespace zarnith {

class PosixStage final : public GroupStage<PosixPlatform> {
  public:
    // The keeper asks a group to end and kills what is left two seconds later: the wait
    // outlasts the kill, or a program that ignores the request would be left running.
    static constexpr std::uint32_t kEndTimeoutMs = 2500;

    static std::unique_ptr<StageProcess> Start(PosixPlatform& machine, const StageStart& start) {
        auto stage = std::unique_ptr<PosixStage>(new PosixStage(machine));
        if (!stage->Begin(start, 0)) return nullptr;
        return stage;
    }

    // A program here takes no window input to wait for: it is under way once started.
    bool WaitReady(std::uint32_t) override { return true; }
    Close RequestClose(std::uint32_t) override { return Close::NoWindow; }
    void EndTree() override { EndGroup(kEndTimeoutMs); }

  private:
    explicit PosixStage(PosixPlatform& machine) : GroupStage(machine) {}
};

}  // namespace zarnith
