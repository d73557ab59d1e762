#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zarnith {

// A program started under the keeper: a small process of ours that starts each stage's
// program as its own child and adopts every process the program leaves behind (a
// subreaper), so that a child that leaves the program's group or session, or a daemon's
// double fork, is still found and ended.
struct KeptProcess {
    pid_t pid = 0;  // the program, the keeper's child
    // Ours to write: a byte asks the keeper to end the program and all it left: SIGTERM,
    // then SIGKILL two seconds later to what is left. Its close, Zarnith's end included,
    // does the same and lets go of them.
    int control = -1;
    // Ours to read: the program's wait status and the moment it ended, once it has.
    int report = -1;
    // The keeper has said nothing of the program's is left.
    bool empty = false;
};

// The keeper, forked at the first program it is to start and kept for every later one:
// one fork for all the stages of all the builds.
class ProcessKeeper {
  public:
    ProcessKeeper() = default;
    ProcessKeeper(const ProcessKeeper&) = delete;
    ProcessKeeper& operator=(const ProcessKeeper&) = delete;
    // Lets go of the keeper, which ends what it keeps and then itself; still ours to reap.
    ~ProcessKeeper();

    // Starts `program` (looked up on PATH when searchPath) with these words, our
    // environment, its input from /dev/null and its output into `output` when that is not
    // -1, in the folder `folder` (a descriptor of it) when that is not -1, in a process
    // group of its own. False, errno set, when it could not start.
    bool Start(const std::string& program, bool searchPath, const std::vector<std::string>& words,
               int folder, int output, KeptProcess& kept);

  private:
    bool Fork();
    void Lost();

    pid_t pid_ = 0;
    int channel_ = -1;
};

// Asks the keeper to end a program and all it left; nothing when that is over already.
void EndKept(KeptProcess& kept);

// The program's wait status and the tick it ended at, once it has ended; false while it runs.
bool ReadKeptEnd(KeptProcess& kept, int& status, std::uint32_t& tick);

// The processes of a program's, itself included, that have not ended.
std::uint32_t KeptAlive(KeptProcess& kept);

}  // namespace zarnith
