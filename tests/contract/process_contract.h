// What the window's processes and windows must do on any platform, for Cancel: which
// program a top-level window belongs to, and a program ended by the one that started it.
// Each platform's test program supplies a fixture and runs every check.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zarnith::contract {

struct ProcessFixture {
    virtual ~ProcessFixture();
    virtual zarnith::Platform& platform() = 0;
    // Starts, through CreateProcessA, a program that runs for a minute. With a title it
    // shows a top-level window of its own with that title and ends when the window is
    // closed; without one it has no window of its own, as a console tool. Captured, its
    // output goes to a pipe, as a build log's stage is started.
    virtual ProcessInformation Start(const std::string& title, bool captured = false) = 0;
    // Returns once that many top-level windows with the title exist (bounded).
    virtual void AwaitWindows(const std::string& title, int count) = 0;
    // A title that no other program on the machine shows.
    virtual std::string UniqueTitle() = 0;
    // Starts, through CreateProcessInJob with its output captured, a console program that
    // runs for a minute and at once starts a program of its own, inheriting its output, that
    // would outlive it.
    virtual ProcessInformation StartWithChild(Handle job) = 0;
    // Windows machines only. A folder of the fixture's own, made, whose path is that many
    // characters long without a last backslash.
    virtual std::string FolderOfLength(std::size_t length);
    // Starts, through CreateProcessInJob without a job, a console program that runs for a
    // minute in that current folder; false when it cannot be started.
    virtual bool StartIn(const std::string& folder, ProcessInformation& pi);
};

// FindWindowExA walks every top-level window of a title, each once; GetWindowThreadProcessId
// names the process that CreateProcessA reported for it, with its output captured or not; a program
// without a window of its own owns none of them.
void CheckWindowsOfATitleNameTheirPrograms(ProcessFixture& fixture);

// TerminateProcess ends a running program at once, window or not, with the given status.
void CheckTerminateEndsTheProgram(ProcessFixture& fixture);

// A job holds a program started in it and the programs that one starts; TerminateJobObject
// ends them all, and JobActiveProcesses counts them until they are gone.
void CheckAJobEndsEveryProgramInIt(ProcessFixture& fixture);

// ProcessEndTick tells nothing while a program runs, and once it has ended, the moment it
// ended: a program that ends while its starter looks elsewhere (waits on another program)
// is timed to its end, not to the moment its starter looked again.
void CheckTheEndIsTimedAsItHappened(ProcessFixture& fixture);

// A Windows machine makes no folder current that is longer than kMaxCurrentFolder
// characters without its last backslash: a program is not started in it, and ChDir raises
// 76. A folder of the limit is taken, with its last backslash or without.
void CheckAFolderTooLongToBeCurrentIsRefused(ProcessFixture& fixture);

}  // namespace zarnith::contract
