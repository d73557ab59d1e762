// What a stage's process must do on any platform, for Cancel: its own window closed and no
// other program's, the program ended by its starter, everything it started ended with it, and
// its end timed as it happened. Each platform's test program supplies a fixture and runs
// every check.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zarnith::contract {

struct ProcessFixture {
    virtual ~ProcessFixture();
    virtual zarnith::Platform& platform() = 0;
    // A program that runs for a minute, started as a stage whose window has the title. With
    // shown, it shows a top-level window of its own with that title and ends when the window
    // is closed; without, it has no window of its own, as a console tool.
    virtual StageStart Program(const std::string& title, bool shown) = 0;
    // Returns once that many top-level windows with the title exist (bounded).
    virtual void AwaitWindows(const std::string& title, int count) = 0;
    // A title that no other program on the machine shows.
    virtual std::string UniqueTitle() = 0;
    // A console program, its output captured, that runs for a minute and at once starts a
    // program of its own, inheriting its output, that would outlive it.
    virtual StageStart ProgramWithChild() = 0;
    // How many programs of the stage have not ended yet, as its machine counts them.
    virtual std::optional<std::uint32_t> Running(StageProcess& stage) = 0;
    // Windows machines only. A folder of the fixture's own, made, whose path is that many
    // characters long without a last backslash.
    virtual std::string FolderOfLength(std::size_t length);
    // A console program that runs for a minute in that current folder.
    virtual StageStart ProgramIn(const std::string& folder);

    // Starts it through the platform, kept until EndStarted; nullptr when it did not start.
    StageProcess* Start(const StageStart& start);
    // Ends every stage started that still runs; the fixture's own destructor calls it while
    // its platform is still there.
    void EndStarted();

  private:
    std::vector<std::unique_ptr<StageProcess>> started_;
};

// RequestClose closes the stage program's own window of the stage's title, captured or not,
// and leaves the window of that title of any other program alone: a program without a window
// of its own has none to close.
void CheckCloseReachesOnlyTheStagesOwnWindow(ProcessFixture& fixture);

// End ends a running program at once, window or not.
void CheckEndEndsTheProgram(ProcessFixture& fixture);

// A stage holds its program and the programs that one starts; EndTree ends them all.
void CheckEndTreeEndsEveryProgramOfTheStage(ProcessFixture& fixture);

// EndTick tells nothing while a program runs, and once it has ended, the moment it ended: a
// program that ends while its starter looks elsewhere (waits on another program) is timed to
// its end, not to the moment its starter looked again.
void CheckTheEndIsTimedAsItHappened(ProcessFixture& fixture);

// A Windows machine makes no folder current that is longer than kMaxCurrentFolder
// characters without its last backslash: a stage is not started in it, and ChDir raises 76.
// A folder of the limit is taken, with its last backslash or without.
void CheckAFolderTooLongToBeCurrentIsRefused(ProcessFixture& fixture);

}  // namespace zarnith::contract
