#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zarnith {

// The keeper: a small process of ours that starts each stage's program as its own child and
// adopts every process the program leaves behind (a subreaper), so that a child that leaves
// the program's group or session, or a daemon's double fork, is still found and ended. It is
// forked at the first program it is to start and kept for every later one, and ends what it
// keeps when Zarnith ends, however Zarnith ends.
class ProcessKeeper {
  public:
    ProcessKeeper() = default;
    ProcessKeeper(const ProcessKeeper&) = delete;
    ProcessKeeper& operator=(const ProcessKeeper&) = delete;
    // Lets go of the keeper, which ends what it keeps and then itself.
    ~ProcessKeeper();

    // Starts `program` (looked up on PATH when searchPath) with these words and our
    // environment, its input from /dev/null and its output into `output` when that is not
    // -1, in the folder `folder` (a descriptor of it) when that is not -1, in a process
    // group of its own. Its id for the calls below, 0 (errno set) when it could not start.
    std::uint32_t Start(const std::string& program, bool searchPath,
                        const std::vector<std::string>& words, int folder, int output, pid_t& pid);

    // The program's wait status and the tick it ended at, once it has ended.
    bool Ended(std::uint32_t id, int& status, std::uint32_t& tick);
    // Waits up to `milliseconds` (-1: no bound) for the program's end; `pidfd`, the
    // program's own, or -1.
    void AwaitEnd(std::uint32_t id, int pidfd, int milliseconds);

    // SIGTERM to the program and all it left, SIGKILL two seconds later to what is left;
    // nothing when that is over already.
    void End(std::uint32_t id);
    // The processes of the program's, itself included, that have not ended.
    std::uint32_t Alive(std::uint32_t id);

    // The job lets go of the program: what is left of it ends as with End.
    void Release(std::uint32_t id);
    // The program's handle lets go of it.
    void Forget(std::uint32_t id);

  private:
    struct Kept {
        bool ended = false;
        int status = 0;
        std::uint32_t tick = 0;
        bool empty = false;  // the keeper has said nothing of it is alive
        bool released = false;
        bool forgotten = false;
        bool counted = false;
        std::uint32_t count = 0;
    };

    bool Fork();
    void Lost();
    bool Send(const void* frame, std::size_t size);
    // Takes the keeper's words that have come; true while the keeper is there.
    bool Hear();
    // Hears until done() holds; awake for a moment first when the keeper's answer is near.
    template <typename Done>
    void HearUntil(Done done, bool awake);
    void Drop(std::uint32_t id);

    pid_t pid_ = 0;
    int channel_ = -1;
    std::uint32_t lastId_ = 0;
    std::map<std::uint32_t, Kept> kept_;
    // Let go of with nothing left: the keeper is told with the next start, unwoken.
    std::vector<std::uint32_t> letGo_;
    std::string heard_;
    // The start being answered.
    std::uint32_t starting_ = 0;
    bool answered_ = false;
    int startError_ = 0;
    pid_t startedPid_ = 0;
};

}  // namespace zarnith
