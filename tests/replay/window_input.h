// zarnith.exe run for a scenario and worked from outside as a user works it: started in a job
// (whatever it starts ends with the scenario), given input, and its open-file dialogs and
// message boxes answered from the queued answers as they appear. Each input waits until
// the program has done what it made it do; every wait is bounded.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario/driver.h"

namespace zarnith::replay {

class WindowInput {
  public:
    explicit WindowInput(std::string exe) : exe_(std::move(exe)) {}
    ~WindowInput();
    // Called in every wait: the steps that wait for a window may be due.
    void OnWait(std::function<void()> hook) { onWait_ = std::move(hook); }

    void QueueDialog(const std::optional<std::string>& path) { dialogs_.push_back(path); }
    void QueueAnswer(bool yes) { answers_.push_back(yes); }

    // argument: the command line's word after the program's name, empty for none.
    void Start(const std::string& argument);
    bool Started() const { return app_.hProcess != nullptr; }
    bool Running() const;
    HWND Main() const;
    // The window, or StepError when the program has not started or has ended.
    HWND NeedMain();

    // Each input goes only to a control a user can reach; it does nothing otherwise.
    void Click(HWND button);
    void Select(HWND list, int item);
    void SelectWith(HWND list, int item, bool shift);
    // Ctrl+A to the list, with Ctrl held in the program's own keyboard state.
    void SelectAll(HWND list);
    // item -1: beside the items.
    void DoubleClick(HWND list, const std::string& name, int item, const std::string& text);
    void Type(HWND box, const std::string& text);
    // Tab in the box, through the program's message loop, which moves the focus on.
    void Leave(HWND box, HWND list);
    // A click with the mouse's own messages into the middle of a text box; `list` takes the
    // marker that shows the click was taken.
    void ClickInto(HWND box, const std::string& name, HWND list);
    void ShowTab(HWND strip, int position);
    // Esc, or Alt and a letter: to the control with the focus, as the keyboard sends them.
    // `list` takes the markers that show the keys were taken; `cancel` shows a build.
    void Key(bool alt, char letter, const std::string& key, HWND list, HWND cancel);
    // Up or Down to an option button, as with the focus on it: the window's keyboard
    // handling (the dialog manager) takes it from the message queue.
    void Arrow(HWND option, bool down, HWND list);
    void Close();
    // Another window takes the foreground, then the program's window gets it back.
    void Activate(HWND list);
    // The program is in its event processing: it has taken a message posted to the list.
    void ReachEvents(HWND list, const std::string& why);
    // The window is drawn as the last input left it.
    void Settle();

    const std::vector<scenario::MessageBoxShown>& MessageBoxes() const { return msgboxes_; }
    const std::vector<std::pair<std::string, std::string>>& DialogsSeen() const { return seen_; }
    int DialogsShown() const { return static_cast<int>(seen_.size()); }

  private:
    void Perform(const std::function<void()>& send);
    bool AnswerDialog();
    void WaitMarker(HWND list);
    void AfterProgramStep();
    void Waiting() {
        if (onWait_) onWait_();
    }

    std::string exe_;
    PROCESS_INFORMATION app_{};
    HANDLE job_ = nullptr;                            // zarnith.exe and everything it starts
    std::deque<std::optional<std::string>> dialogs_;  // nothing for a cancel
    std::deque<bool> answers_;
    std::vector<scenario::MessageBoxShown> msgboxes_;
    std::vector<std::pair<std::string, std::string>> seen_;  // each dialog's title and name
    std::function<void()> onWait_;
};

}  // namespace zarnith::replay
