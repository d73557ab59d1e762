// What a stage is on every machine that holds its programs in a group (a Windows job, a
// POSIX process group): the group made, the output's pipe made when it is captured, the
// start, the reads and the bounded end. Over a machine that answers those calls by their
// Win32 names; each machine's own stage adds how it waits for a start and asks for a close.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/platform.h"

namespace zarnith {

template <class Machine>
class GroupStage : public StageProcess {
  public:
    ~GroupStage() override {
        if (pipe_) machine_.CloseHandle(pipe_);
        if (pi_.hProcess) machine_.CloseHandle(pi_.hProcess);
        if (pi_.hThread) machine_.CloseHandle(pi_.hThread);
        if (group_) machine_.CloseHandle(group_);
    }

    bool Wait(std::uint32_t ms) override {
        return machine_.WaitForSingleObject(pi_.hProcess, ms) == kWaitObject0;
    }
    bool Captured() const override { return pipe_ != 0; }
    // On a pipe ReadFile blocks while nothing waits: no more is read than PeekNamedPipe said.
    std::size_t Read(std::span<std::uint8_t> buffer) override {
        std::uint32_t available = 0;
        if (!pipe_ || !machine_.PeekNamedPipe(pipe_, available) || !available) return 0;
        std::uint32_t read = 0;
        const auto want =
            static_cast<std::uint32_t>(std::min<std::size_t>(available, buffer.size()));
        if (!machine_.ReadFile(pipe_, buffer.first(want), read)) return 0;
        return read;
    }
    bool End() override { return machine_.TerminateProcess(pi_.hProcess, 1); }
    std::optional<std::uint32_t> ExitStatus() override {
        std::uint32_t code = 0;
        if (!machine_.GetExitCodeProcess(pi_.hProcess, code)) return std::nullopt;
        return code;
    }
    std::optional<std::uint32_t> EndTick() override {
        return machine_.ProcessEndTick(pi_.hProcess);
    }

    // For the machine's own tests: the job or group that holds the stage's programs.
    Handle Group() const { return group_; }

  protected:
    static constexpr std::uint32_t kEndSliceMs = 10;

    explicit GroupStage(Machine& machine) : machine_(machine) {}

    // The stage and everything it starts in one group, to be ended together; false when the
    // program could not be started.
    bool Begin(const StageStart& start, std::uint16_t showWindow) {
        group_ = machine_.CreateJobObjectA();
        Handle write = 0;
        if (!start.capture || !machine_.CreatePipe(pipe_, write)) {
            pipe_ = 0;
            return machine_.StartProcess(start.command, showWindow, start.folder, start.outputFile,
                                         group_, pi_);
        }
        const bool started =
            machine_.StartProcess(start.command, showWindow, start.folder, write, group_, pi_);
        // Only the program holds the write end once it is started, so the pipe breaks when it
        // lets go.
        machine_.CloseHandle(write);
        return started;
    }

    // Bounded: a program the system cannot end does not hold the caller.
    void EndGroup(std::uint32_t timeoutMs) {
        if (!group_ || !machine_.TerminateJobObject(group_, 1)) return;
        for (std::uint32_t waited = 0; waited < timeoutMs; waited += kEndSliceMs) {
            const std::optional<std::uint32_t> running = machine_.JobActiveProcesses(group_);
            if (!running || *running == 0) return;
            machine_.WaitForSingleObject(group_, kEndSliceMs);
        }
    }

    Machine& machine_;
    Handle group_ = 0;
    Handle pipe_ = 0;  // the read end of its output, when captured
    ProcessInformation pi_{};
};

}  // namespace zarnith
