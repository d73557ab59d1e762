// A stage as Windows runs one, in the Win32 calls: the job made, the pipe made, the start;
// the wait for input idle; the window of the stage's title that is the program's own found
// and sent WM_CLOSE; the job ended. Over a machine that answers those calls by their names:
// the Win32 machine, and the in-memory one, which models Windows and plays the same calls so
// that a scenario sees the waits and their order as Windows has them.
#pragma once

#include <memory>
#include <string>

#include "platform/group_stage.h"

namespace zarnith {

template <class Machine>
class WindowsStage final : public GroupStage<Machine> {
  public:
    // Far more top-level windows than a desktop holds: the search ends even if windows come
    // and go while it runs.
    static constexpr int kMostWindows = 65536;
    // How long the programs of an ended stage may take to be gone.
    static constexpr std::uint32_t kEndTimeoutMs = 2000;

    static std::unique_ptr<StageProcess> Start(Machine& machine, const StageStart& start) {
        auto stage = std::unique_ptr<WindowsStage>(new WindowsStage(machine, start.windowTitle));
        if (!stage->Begin(start, start.showWindow ? kSwShowNormal : kSwHide)) return nullptr;
        return stage;
    }

    bool WaitReady(std::uint32_t ms) override {
        return machine_.WaitForInputIdle(pi_.hProcess, ms) != kWaitTimeout;
    }
    StageProcess::Close RequestClose(std::uint32_t answerMs) override {
        using Close = StageProcess::Close;
        const Handle window = OwnWindow();
        if (!window) return Close::NoWindow;
        // A window that does not answer must not hold the caller with it.
        std::uintptr_t answer = 0;
        return machine_.SendMessageTimeoutA(window, kWmClose, 0, 0, kSmtoAbortIfHung, answerMs,
                                            answer) != 0
                   ? Close::Answered
                   : Close::NotAnswered;
    }
    void EndTree() override { this->EndGroup(kEndTimeoutMs); }

  private:
    using GroupStage<Machine>::machine_;
    using GroupStage<Machine>::pi_;

    WindowsStage(Machine& machine, std::string title)
        : GroupStage<Machine>(machine), title_(std::move(title)) {}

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

    std::string title_;
};

}  // namespace zarnith
