// A runner's observer that shows nothing and answers no to every question: a bench's build
// runs on its own. What the runner tells is printed, but for what the bench expects to hear.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "runner/run_observer.h"

namespace zarnith::bench {

class QuietObserver : public RunObserver {
  public:
    explicit QuietObserver(std::function<bool(const std::string&)> expected = {})
        : expected_(std::move(expected)) {}
    void ShowStageTime(const StageRow&, const std::string&) override {}
    void MarkStage(const StageRow&, bool) override {}
    void ShowOutputLine(const std::string&) override {}
    void ShowRunning(bool) override {}
    void Tell(const std::string& text) override {
        if (!expected_ || !expected_(text)) std::fprintf(stderr, "told: %s\n", text.c_str());
    }
    bool Confirm(const std::string&) override { return false; }
    bool CancelPressed() override { return false; }
    void ClearCancel() override {}
    bool Closed() override { return false; }
    bool GameWanted() override { return false; }

  private:
    std::function<bool(const std::string&)> expected_;
};

}  // namespace zarnith::bench
