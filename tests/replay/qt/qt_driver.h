// The scenario language's driver over the Qt window, worked from outside as a user works it:
// the machine under the window is the in-memory one the scenario seeds (its message boxes
// and open-file dialog take the queued answers, as in the sim), the user's steps are input
// events to the real widgets, and what is printed is read off the widgets. The window logic
// is reached only through the view, as the input reaches it.
#pragma once

#include <functional>
#include <memory>

#include "app/sim/memory_driver.h"
#include "view/qt/qt_view.h"
#include "window/frm_main.h"

class QWidget;

namespace zarnith::replay {

class QtDriver : public MemoryDriver {
  public:
    QtDriver();
    ~QtDriver() override;
    // Runs whenever the program processes its events (the interpreter's due steps).
    void OnEvents(std::function<void()> hook) { onEvents_ = std::move(hook); }

    std::string Unfit(const scenario::Words& step) const override;
    bool Strict() const override { return true; }

    frmMain& Form() override;
    void Start(const std::string& argument) override;
    void Arrow(const scenario::Target& option, bool down) override;
    void Drop(const std::vector<std::string>& paths) override;
    void Click(const scenario::Target& t) override;
    void Select(const scenario::Target& list, int item) override;
    void SelectWith(const scenario::Target& list, int item, bool shift) override;
    void SelectAll(const scenario::Target& list) override;
    void DoubleClick(const scenario::Target& list, int item, const std::string& text) override;
    void Type(const scenario::Target& box, const std::string& text) override;
    void Leave(const scenario::Target& box) override;
    void ShowTab(const scenario::Target& strip, int position) override;
    void Escape() override;
    void Alt(char letter) override;
    void Close() override;
    void Activate() override;

    scenario::Value Read(const scenario::Target& t, scenario::Property property) override;
    std::string MapName() override;
    bool Ended() override;

  private:
    QWidget* WidgetOf(const scenario::Target& t);
    // Delivers input to the window and lets what it posted run; the input went only to a
    // widget a user can reach, and what the program did may have ended it.
    void Input(QWidget* target, const std::function<void()>& deliver);
    void Gone();

    std::unique_ptr<frmMain> form_;
    std::unique_ptr<QtView> view_;
    std::function<void()> onEvents_;
    bool started_ = false;
    bool endedByItself_ = false;  // the program ended without waiting for its window
};

}  // namespace zarnith::replay
