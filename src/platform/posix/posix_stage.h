// A stage on a POSIX machine: its program in a process group the keeper holds, so that the
// group and whatever the program left are ended together. The tools are console programs
// with no window of their own: a close is never asked of them, they are ended.
#pragma once

#include <algorithm>
#include <memory>

#include "platform/posix/posix_platform.h"

namespace zarnith {

class PosixStage final : public StageProcess {
  public:
    // The keeper asks a group to end and kills what is left two seconds later: the wait
    // outlasts the kill, or a program that ignores the request would be left running.
    static constexpr std::uint32_t kEndTimeoutMs = 2500;
    static constexpr std::uint32_t kEndSliceMs = 10;

    static std::unique_ptr<StageProcess> Start(PosixPlatform& machine, const StageStart& start) {
        auto stage = std::unique_ptr<PosixStage>(new PosixStage(machine));
        stage->group_ = machine.CreateJobObjectA();
        Handle write = 0;
        if (!start.capture || !machine.CreatePipe(stage->pipe_, write)) {
            stage->pipe_ = 0;
            if (!machine.StartProcess(start.command, 0, start.folder, start.outputFile,
                                      stage->group_, stage->pi_))
                return nullptr;
            return stage;
        }
        const bool started =
            machine.StartProcess(start.command, 0, start.folder, write, stage->group_, stage->pi_);
        // Only the program holds the write end once it is started.
        machine.CloseHandle(write);
        if (!started) return nullptr;
        return stage;
    }

    ~PosixStage() override {
        if (pipe_) machine_.CloseHandle(pipe_);
        if (pi_.hProcess) machine_.CloseHandle(pi_.hProcess);
        if (pi_.hThread) machine_.CloseHandle(pi_.hThread);
        if (group_) machine_.CloseHandle(group_);
    }

    // A program here takes no window input to wait for: it is under way once started.
    bool WaitReady(std::uint32_t) override { return true; }
    bool Wait(std::uint32_t ms) override {
        return machine_.WaitForSingleObject(pi_.hProcess, ms) == kWaitObject0;
    }
    bool Captured() const override { return pipe_ != 0; }
    std::size_t Read(std::span<std::uint8_t> buffer) override {
        std::uint32_t available = 0;
        if (!pipe_ || !machine_.PeekNamedPipe(pipe_, available) || !available) return 0;
        std::uint32_t read = 0;
        const auto want =
            static_cast<std::uint32_t>(std::min<std::size_t>(available, buffer.size()));
        if (!machine_.ReadFile(pipe_, buffer.first(want), read)) return 0;
        return read;
    }
    Close RequestClose(std::uint32_t) override { return Close::NoWindow; }
    bool End() override { return machine_.TerminateProcess(pi_.hProcess, 1); }
    void EndTree() override {
        if (!group_ || !machine_.TerminateJobObject(group_, 1)) return;
        for (std::uint32_t waited = 0; waited < kEndTimeoutMs; waited += kEndSliceMs) {
            const std::optional<std::uint32_t> running = machine_.JobActiveProcesses(group_);
            if (!running || *running == 0) return;
            machine_.WaitForSingleObject(group_, kEndSliceMs);
        }
    }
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

  private:
    explicit PosixStage(PosixPlatform& machine) : machine_(machine) {}

    PosixPlatform& machine_;
    Handle group_ = 0;
    Handle pipe_ = 0;  // the read end of its output, when captured
    ProcessInformation pi_{};
};

}  // namespace zarnith
