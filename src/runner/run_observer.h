// What a runner tells the window, and asks it, while a build runs; the window implements it.
#pragma once

#include <optional>
#include <string>

#include "shared/stage_table.h"

namespace zarnith {

class RunObserver {
  public:
    virtual ~RunObserver() = default;
    // The stage's time label ("Bsp 00:00:12").
    virtual void ShowStageTime(const StageRow& stage, const std::string& caption) = 0;
    // The running stage's percentage done, for the window's title and taskbar button; none
    // when unknown, and once the stage has ended.
    virtual void ShowStageProgress(const StageRow&, std::optional<int>) {}
    // The stage's time label marked as the one running, or not.
    virtual void MarkStage(const StageRow& stage, bool running) = 0;
    // The running stage's latest line of output; empty for none.
    virtual void ShowOutputLine(const std::string& line) = 0;
    // The build's last lines of output, "\r\n" between them, where no console
    // window shows a stage's output (a POSIX machine); told only there, and only while
    // "Show compile window" is chosen.
    virtual void ShowOutput(const std::string&) {}
    // Cancel instead of Build, and the busy pointer, while the stages run; and back.
    virtual void ShowRunning(bool running) = 0;
    // A message to the user, titled "Zarnith"; returns once it is answered.
    virtual void Tell(const std::string& text) = 0;
    // A question titled "Zarnith" whose Yes may be regretted: Yes and No, No the default;
    // true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // Cancel was pressed since the run began.
    virtual bool CancelPressed() = 0;
    // A new run: no Cancel pressed yet.
    virtual void ClearCancel() = 0;
    // The window was closed: nothing more is started.
    virtual bool Closed() = 0;
    // "Run Quake after build" is ticked now.
    virtual bool GameWanted() = 0;
    // A queue of several maps: the map whose stages run now, its place in the queue from 1.
    virtual void ShowQueuePlace(const std::string&, int, int) {}
    // The Cancel pressed in a queue is for every map left, not only the one being built.
    virtual bool CancelEndsQueue() { return true; }
    // The window is to close once the build has returned: nothing is told any more.
    virtual bool Closing() { return Closed(); }
};

}  // namespace zarnith
