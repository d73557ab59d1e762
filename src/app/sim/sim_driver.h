// The scenario language's driver over the in-memory machine and the program's own window:
// zarnith-sim.
#pragma once

#include <functional>
#include <memory>

#include "app/sim/memory_driver.h"
#include "window/frm_main.h"

namespace zarnith {

class SimDriver : public MemoryDriver, public scenario::ProgramInside {
  public:
    SimDriver();
    ~SimDriver() override;
    // Runs whenever the program processes its events (the interpreter's due steps).
    void OnEvents(std::function<void()> hook) { onEvents_ = std::move(hook); }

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
    void Focus(const scenario::Target& box) override;
    void Set(const scenario::Target& t, scenario::Property property,
             const scenario::Value& value) override;
    void Call(const std::string& procedure) override;

    scenario::Value Read(const scenario::Target& t, scenario::Property property) override;
    scenario::Value Global(const std::string& name) override;
    std::string MapName() override { return Form().g.MapName; }
    bool Ended() override { return ended_; }

  private:
    // Runs the program's own code, which may end the program or ask for an answer.
    void Act(const std::function<void()>& code);
    void Mnemonic(char letter);

    std::unique_ptr<frmMain> form_;
    std::function<void()> onEvents_;
    bool ended_ = false;
};

}  // namespace zarnith
