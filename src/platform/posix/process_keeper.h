#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <cstdint>

namespace zarnith {

// A program started under a keeper of its own: a small process of ours, forked for it, that
// adopts every process the program leaves behind (a subreaper), so that a child that leaves
// the program's group or session, or a daemon's double fork, is still found and ended.
struct KeptProcess {
    pid_t keeper = 0;  // our child
    pid_t pid = 0;     // the program, the keeper's child
    // Ours to write: a byte, or its close (Zarnith's end included), asks the keeper to end
    // everything it keeps: SIGTERM, then SIGKILL two seconds later to what is left.
    int control = -1;
    // Ours to read: the program's wait status, once it has ended.
    int report = -1;
    // The keeper has said it keeps nothing more.
    bool empty = false;
};

// Starts a program as posix_spawn (or posix_spawnp) would, under a keeper; `output` is the
// descriptor the file actions give the program, or -1. False when it could not start.
bool StartKept(const char* program, bool searchPath, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attr, char* const argv[], int output, KeptProcess& kept);

// Asks a keeper to end everything it keeps; nothing when it has ended already.
void EndKept(const KeptProcess& kept);

// The program's wait status when it has ended; `ended` stays false while it runs.
void ReadKeptStatus(KeptProcess& kept, bool& ended, int& status);

// The processes a keeper keeps that have not ended, from /proc unless it has said it keeps
// nothing more.
std::uint32_t KeptAlive(KeptProcess& kept);

}  // namespace zarnith
