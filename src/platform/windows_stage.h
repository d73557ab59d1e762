// A stage as Windows runs one, in the Win32 calls: the job made, the pipe made, the start;
// the wait for input idle; the window of the stage's title that is the program's own found
// and sent WM_CLOSE; the job ended. Over a machine that answers those calls by their names:
// the Win32 machine, and the in-memory one, which models Windows and plays the same calls so
// that a scenario sees the waits and their order as Windows has them.
#pragma once

#include <algorithm>
#include <memory>

#include "platform/platform.h"

namespace zarnith {

template <class Machine>
class WindowsStage final : public StageProcess {
  public:
    // Far more top-level windows than a desktop holds: the search ends even if windows come
    // and go while it runs.
    static constexpr int kMostWindows = 65536;
    // How long the programs of an ended stage may take to be gone.
    static constexpr std::uint32_t kEndTimeoutMs = 2000;
    static constexpr std::uint32_t kEndSliceMs = 10;

    static std::unique_ptr<StageProcess> Start(Machine& machine, const StageStart& start) {
        // The stage and everything it starts, to be ended together.
        auto stage = std::unique_ptr<WindowsStage>(new WindowsStage(machine, start.windowTitle));
        stage->job_ = machine.CreateJobObjectA();
        const std::uint16_t show = start.showWindow ? kSwShowNormal : kSwHide;
        Handle write = 0;
        if (!start.capture || !machine.CreatePipe(stage->pipe_, write)) {
            stage->pipe_ = 0;
            if (!machine.StartProcess(start.command, show, start.folder, start.outputFile,
                                      stage->job_, stage->pi_))
                return nullptr;
            return stage;
        }
        const bool started =
            machine.StartProcess(start.command, show, start.folder, write, stage->job_, stage->pi_);
        // Only the program holds the write end once it is started, so the pipe breaks when it
        // lets go.
        machine.CloseHandle(write);
        if (!started) return nullptr;
        return stage;
    }

    ~WindowsStage() override {
        if (pipe_) machine_.CloseHandle(pipe_);
        if (pi_.hProcess) machine_.CloseHandle(pi_.hProcess);
        if (pi_.hThread) machine_.CloseHandle(pi_.hThread);
        if (job_) machine_.CloseHandle(job_);
    }

    bool WaitReady(std::uint32_t ms) override {
        return machine_.WaitForInputIdle(pi_.hProcess, ms) != kWaitTimeout;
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
    Close RequestClose(std::uint32_t answerMs) override {
        const Handle window = OwnWindow();
        if (!window) return Close::NoWindow;
        // A window that does not answer must not hold the caller with it.
        std::uintptr_t answer = 0;
        return machine_.SendMessageTimeoutA(window, kWmClose, 0, 0, kSmtoAbortIfHung, answerMs,
                                            answer) != 0
                   ? Close::Answered
                   : Close::NotAnswered;
    }
    bool End() override { return machine_.TerminateProcess(pi_.hProcess, 1); }
    // Bounded: a program the system cannot end does not hold the caller.
    void EndTree() override {
        if (!job_ || !machine_.TerminateJobObject(job_, 1)) return;
        for (std::uint32_t waited = 0; waited < kEndTimeoutMs; waited += kEndSliceMs) {
            const std::optional<std::uint32_t> running = machine_.JobActiveProcesses(job_);
            if (!running || *running == 0) return;
            machine_.WaitForSingleObject(job_, kEndSliceMs);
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
    Handle Group() const { return job_; }

  private:
    WindowsStage(Machine& machine, std::string title)
        : machine_(machine), title_(std::move(title)) {}

    // The top-level window with the stage's title that belongs to the stage program itself. A
    // window of that title of any other program (another build, the game, another tool) is
    // not the stage's to close.
    Handle OwnWindow() {
        Handle window = 0;
        for (int i = 0; i < kMostWindows; ++i) {
            window = machine_.FindWindowExA(0, window, title_);
            if (!window) return 0;
            std::uint32_t owner = 0;
            if (machine_.GetWindowThreadProcessId(window, &owner) && owner == pi_.dwProcessId)
                return window;
        }
        return 0;
    }

    Machine& machine_;
    std::string title_;
    Handle job_ = 0;
    Handle pipe_ = 0;  // the read end of its output, when captured
    ProcessInformation pi_{};
};

}  // namespace zarnith
