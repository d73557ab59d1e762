#include "platform/posix/process_keeper.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <thread>

extern char** environ;

// The keeper is forked from a process with threads and never executes another program: from
// the fork on it calls only the system (and posix_spawn, which allocates nothing) and keeps
// its tables in memory of its own, never the heap another thread may have held locked. What
// a start takes from the heap (its file actions) is made before the fork.
//
// Which stage a process belongs to: that of the keeper's child it descends from. The
// keeper's children are the stages' programs and the processes it has adopted, and the system
// keeps no trace of where an adopted one came from: the keeper gives it the stage it was seen
// in at an earlier look (one is taken before a stage starts while others run), else the
// stage whose program leads its group or session, or that of a process seen before, else the
// stage begun last before it started. Stages that run one after another, as a build's do,
// are told apart exactly; at once, only a process forked in one after another began, and
// left by its parent before the keeper looked, can go with the wrong one.

namespace zarnith {
namespace {

// SIGKILL follows SIGTERM after this long, as for every program Zarnith ends.
constexpr long kKillAfterMs = 2000;
// While something is left after the kill (a process forked meanwhile, one the system is
// still ending), the kill is sent again from a fresh list this often.
constexpr int kKillAgainMs = 20;
// More processes than a desktop runs; the keeper's tables hold that many.
constexpr std::size_t kMostProcesses = std::size_t{1} << 17;
// More stages at once than Zarnith runs: it runs one at a time.
constexpr std::size_t kMostStages = 1024;

// The keeper's descriptors: its channel, and the output and folder a start hands over, at
// numbers of their own so that file actions made before the fork can name them.
constexpr int kChannel = 3;
constexpr int kOutput = 4;
constexpr int kFolder = 5;

// The channel carries frames from Zarnith: a start (with the descriptors of its output and
// folder, when it has them, and then `size` bytes: the program, the words and the
// environment, each ended by a NUL), and the asks about a stage.
constexpr std::uint32_t kStart = 'S';
constexpr std::uint32_t kEndAll = 'T';   // end the stage
constexpr std::uint32_t kCount = 'C';    // how many of its processes are alive?
constexpr std::uint32_t kRelease = 'R';  // Zarnith is done with it: end what is left
struct Frame {
    std::uint32_t kind = 0;
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint32_t words = 0;
    std::uint32_t environment = 0;
    std::uint8_t searchPath = 0;
    std::uint8_t output = 0;
    std::uint8_t folder = 0;
};

// And notes from the keeper.
constexpr std::uint32_t kStarted = 's';      // value: the error, more: the pid
constexpr std::uint32_t kNothingLeft = 'E';  // nothing of the stage is alive
constexpr std::uint32_t kEnded = 'X';        // value: the wait status, more: the tick
constexpr std::uint32_t kCounted = 'N';      // value: how many
struct Note {
    std::uint32_t kind = 0;
    std::uint32_t id = 0;
    std::int32_t value = 0;
    std::uint32_t more = 0;
};

// Whom a process belongs to: a stage's id, or one of these.
constexpr std::uint32_t kNobody = 0;              // not the keeper's
constexpr std::uint32_t kStray = 0xfffffffdu;     // the keeper's, with no stage to go to
constexpr std::uint32_t kClimbing = 0xfffffffeu;  // being looked up
constexpr std::uint32_t kUnknown = 0xffffffffu;

struct ProcEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    unsigned long long start = 0;  // in clock ticks after boot: a pid's reuse has another
    bool live = false;             // neither a zombie nor dead
    std::uint32_t owner = kNobody;
};

struct Stage {
    std::uint32_t id = 0;  // Zarnith's; 0: a free place
    pid_t pid = 0;
    unsigned long long begun = 0;  // in /proc's clock ticks after boot
    bool ended = false;            // its program, collected
    int status = 0;
    std::uint32_t tick = 0;
    bool reported = false;
    bool empty = false;  // ended, and nothing of it is alive
    bool told = false;
    bool ending = false;
    bool released = false;
    long killAt = 0;
};

// The descriptors a frame can bring.
constexpr int kMostDescriptors = 8;

struct Keeper {
    pid_t self = 0;
    int ended = -1;  // SIGCHLD's signalfd
    bool channelOpen = true;
    long ticksPerSecond = 100;
    const posix_spawnattr_t* attr = nullptr;
    // By output (1) and folder (2).
    const posix_spawn_file_actions_t* const* actions = nullptr;
    Stage stages[kMostStages];
    std::size_t places = 0;  // of stages in use, the last one's place and those before it
    int brought[kMostDescriptors];
    int broughtCount = 0;
    // The latest look at the processes, and the one before it, ordered by pid.
    ProcEntry* table = nullptr;
    ProcEntry* previous = nullptr;
    std::size_t size = 0;
    std::size_t previousSize = 0;
    // Adopted with no stage kept to go with: killed as soon as seen.
    bool strays = false;
    // A start's words and their lists.
    char* text = nullptr;
    std::size_t textRoom = 0;
};

bool Digits(const char* name) {
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// Fields 4 to 6 (the parent, group and session) and 22 (the start) of /proc/<pid>/stat, and
// the state; the command's name is in parentheses and may hold blanks, so the fields are
// counted after the last ')'.
bool ParseStat(const char* text, std::size_t size, ProcEntry& entry) {
    std::size_t at = size;
    while (at > 0 && text[at - 1] != ')') --at;
    if (at == 0) return false;
    char state = 0;
    for (int field = 0; field <= 19; ++field) {
        while (at < size && text[at] == ' ') ++at;
        if (at >= size) return false;
        if (field == 0) state = text[at];
        unsigned long long value = 0;
        for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at)
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
        while (at < size && text[at] != ' ') ++at;
        if (field == 1) entry.parent = static_cast<pid_t>(value);
        if (field == 2) entry.group = static_cast<pid_t>(value);
        if (field == 3) entry.session = static_cast<pid_t>(value);
        if (field == 19) entry.start = value;
    }
    entry.live = state != 'Z' && state != 'X' && state != 'x';
    return true;
}

bool ReadStat(int proc, const char* name, ProcEntry& entry) {
    char path[40];
    std::size_t length = 0;
    unsigned long long pid = 0;
    for (; name[length] && length < 20; ++length) {
        path[length] = name[length];
        pid = pid * 10 + static_cast<unsigned>(name[length] - '0');
    }
    const char tail[] = "/stat";
    for (std::size_t i = 0; i < sizeof tail; ++i) path[length + i] = tail[i];
    const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[1024];
    ssize_t got;
    do {
        got = ::read(fd, text, sizeof text);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0) return false;
    entry = {};
    entry.pid = static_cast<pid_t>(pid);
    return ParseStat(text, static_cast<std::size_t>(got), entry);
}

bool ReadStatOf(pid_t pid, ProcEntry& entry) {
    char name[24];
    int length = 0;
    for (unsigned long long left = static_cast<unsigned long long>(pid); left; left /= 10)
        name[length++] = static_cast<char>('0' + left % 10);
    std::reverse(name, name + length);
    name[length] = 0;
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return false;
    const bool read = ReadStat(proc, name, entry);
    ::close(proc);
    return read;
}

struct Dirent64 {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Every process /proc lists; take(entry) returns false to stop.
template <typename Take>
void ForEachProcess(Take take) {
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return;
    alignas(8) char buffer[8192];
    for (bool more = true; more;) {
        const long got = ::syscall(SYS_getdents64, proc, buffer, sizeof buffer);
        if (got <= 0) break;
        for (long at = 0; at < got && more;) {
            const Dirent64* entry = reinterpret_cast<const Dirent64*>(buffer + at);
            at += entry->length;
            ProcEntry process;
            if (Digits(entry->name) && ReadStat(proc, entry->name, process)) more = take(process);
        }
    }
    ::close(proc);
}

const ProcEntry* Find(const ProcEntry* table, std::size_t size, pid_t pid) {
    const ProcEntry* found = std::lower_bound(
        table, table + size, pid, [](const ProcEntry& e, pid_t p) { return e.pid < p; });
    return found != table + size && found->pid == pid ? found : nullptr;
}

long PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return ::syscall(SYS_pidfd_open, pid, 0);
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// The signal reaches the process listed, never one that took its pid since: the pidfd holds
// the process, and its start tells it is the one listed.
void Signal(const ProcEntry& process, int signal) {
    const long fd = PidfdOpen(process.pid);
    if (fd < 0) {
        if (errno == ENOSYS) ::kill(process.pid, signal);
        return;
    }
    ProcEntry now;
    if (ReadStatOf(process.pid, now) && now.start == process.start) {
#ifdef SYS_pidfd_send_signal
        ::syscall(SYS_pidfd_send_signal, static_cast<int>(fd), signal, nullptr, 0);
#else
        ::kill(process.pid, signal);
#endif
    }
    ::close(static_cast<int>(fd));
}

long Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Zarnith's tick: the monotonic clock's milliseconds.
std::uint32_t Tick() {
    return static_cast<std::uint32_t>(Now());
}

// The boot clock in /proc's ticks: a process started after this reads as at least this.
unsigned long long BootTicks(const Keeper& k) {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const unsigned long long per =
        1000000000ull / static_cast<unsigned long long>(k.ticksPerSecond);
    return (static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
            static_cast<unsigned long long>(now.tv_nsec)) /
           per;
}

Stage* StageOf(Keeper& k, std::uint32_t id) {
    if (id == kNobody || id >= kStray) return nullptr;
    for (std::size_t i = 0; i < k.places; ++i)
        if (k.stages[i].id == id) return &k.stages[i];
    return nullptr;
}

// The stage of a process whose parent is the keeper.
std::uint32_t Attribute(Keeper& k, const ProcEntry& child) {
    for (std::size_t i = 0; i < k.places; ++i) {
        const Stage& stage = k.stages[i];
        if (stage.id && !stage.ended && stage.pid == child.pid) return stage.id;
    }
    if (const ProcEntry* seen = Find(k.previous, k.previousSize, child.pid);
        seen && seen->start == child.start && StageOf(k, seen->owner))
        return seen->owner;
    for (const pid_t leader : {child.group, child.session}) {
        for (std::size_t i = 0; i < k.places; ++i)
            if (k.stages[i].id && k.stages[i].pid == leader) return k.stages[i].id;
        if (const ProcEntry* seen = Find(k.previous, k.previousSize, leader);
            seen && seen->start <= child.start && StageOf(k, seen->owner))
            return seen->owner;
    }
    const Stage* latest = nullptr;
    const Stage* first = nullptr;
    for (std::size_t i = 0; i < k.places; ++i) {
        const Stage& stage = k.stages[i];
        if (!stage.id) continue;
        if (!first || stage.id < first->id) first = &stage;
        if (stage.begun <= child.start && (!latest || stage.id > latest->id)) latest = &stage;
    }
    if (!latest) latest = first;
    return latest ? latest->id : kStray;
}

// A process's owner is that of the keeper's child it descends from.
void Resolve(Keeper& k, std::size_t index) {
    std::uint32_t owner = kNobody;
    for (std::size_t at = index;;) {
        ProcEntry& entry = k.table[at];
        if (entry.owner != kUnknown) {
            // A loop of parents, read while pids were reused: nobody's.
            owner = entry.owner == kClimbing ? kNobody : entry.owner;
            break;
        }
        entry.owner = kClimbing;
        if (entry.parent == k.self) {
            owner = Attribute(k, entry);
            break;
        }
        const ProcEntry* parent = Find(k.table, k.size, entry.parent);
        if (!parent) break;
        at = static_cast<std::size_t>(parent - k.table);
    }
    for (std::size_t at = index;;) {
        ProcEntry& entry = k.table[at];
        if (entry.owner != kClimbing) break;
        entry.owner = owner;
        if (entry.parent == k.self) break;
        const ProcEntry* parent = Find(k.table, k.size, entry.parent);
        if (!parent) break;
        at = static_cast<std::size_t>(parent - k.table);
    }
}

// A fresh look at every process, each given its owner.
void Survey(Keeper& k) {
    std::swap(k.table, k.previous);
    k.previousSize = k.size;
    k.size = 0;
    ForEachProcess([&](const ProcEntry& entry) {
        k.table[k.size++] = entry;
        return k.size < kMostProcesses;
    });
    std::sort(k.table, k.table + k.size,
              [](const ProcEntry& a, const ProcEntry& b) { return a.pid < b.pid; });
    // A parent that ended while the list was read: its child may have come to the keeper.
    for (std::size_t i = 0; i < k.size; ++i) {
        ProcEntry& entry = k.table[i];
        ProcEntry again;
        if (entry.parent > 0 && entry.parent != k.self && !Find(k.table, k.size, entry.parent) &&
            ReadStatOf(entry.pid, again) && again.start == entry.start)
            entry = again;
    }
    for (std::size_t i = 0; i < k.size; ++i) k.table[i].owner = kUnknown;
    k.strays = false;
    for (std::size_t i = 0; i < k.size; ++i) {
        Resolve(k, i);
        if (k.table[i].owner == kStray && k.table[i].live) k.strays = true;
    }
}

std::uint32_t Alive(const Keeper& k, std::uint32_t id) {
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < k.size; ++i)
        if (k.table[i].owner == id && k.table[i].live) ++count;
    return count;
}

void SignalAll(const Keeper& k, std::uint32_t id, int signal) {
    for (std::size_t i = 0; i < k.size; ++i)
        if (k.table[i].owner == id && k.table[i].live) Signal(k.table[i], signal);
}

void CloseRange(int low, int high) {
    if (low > high) return;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, static_cast<unsigned>(low), static_cast<unsigned>(high), 0) == 0)
        return;
#endif
    rlimit limit{};
    int last = high;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur <= static_cast<rlim_t>(last))
        last = static_cast<int>(limit.rlim_cur) - 1;
    last = std::min(last, 1 << 20);
    for (int fd = low; fd <= last; ++fd) ::close(fd);
}

// To a socket whose other end may have closed: an error, never SIGPIPE.
bool SendAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, bytes, size, MSG_WAITALL);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void Say(std::uint32_t kind, std::uint32_t id, std::int32_t value = 0, std::uint32_t more = 0) {
    const Note note{kind, id, value, more};
    SendAll(kChannel, &note, sizeof note);
}

// SIGTERM to everything of the stage's now, SIGKILL to what is left later.
void EndStage(Keeper& k, Stage& stage) {
    if (stage.ending) return;
    stage.ending = true;
    stage.killAt = Now() + kKillAfterMs;
    if (stage.empty) return;
    Survey(k);
    SignalAll(k, stage.id, SIGTERM);
}

// Room for a start's words and the lists that point into them; false when there is none.
bool MakeRoom(Keeper& k, std::size_t size) {
    if (size <= k.textRoom) return true;
    const std::size_t room = (size + 0xffff) & ~std::size_t{0xffff};
    void* memory =
        ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    if (k.text) ::munmap(k.text, k.textRoom);
    k.text = static_cast<char*>(memory);
    k.textRoom = room;
    return true;
}

void DropBrought(Keeper& k) {
    for (int i = 0; i < k.broughtCount; ++i) ::close(k.brought[i]);
    k.broughtCount = 0;
}

// Starts a stage; false when the channel has broken.
bool StartStage(Keeper& k, const Frame& frame) {
    const int wanted = (frame.output ? 1 : 0) + (frame.folder ? 1 : 0);
    // The words, then the words' and the environment's pointer lists.
    const std::size_t lists =
        (std::size_t{frame.size} + 1 + alignof(char*)) & ~(alignof(char*) - 1);
    const std::size_t room =
        lists + (std::size_t{frame.words} + frame.environment + 2) * sizeof(char*);
    if (!MakeRoom(k, room) || !ReadAll(kChannel, k.text, frame.size)) return false;
    k.text[frame.size] = 0;
    char** words = reinterpret_cast<char**>(k.text + lists);
    char** environment = words + frame.words + 1;
    const char* program = k.text;
    std::size_t at = std::strlen(k.text) + 1;
    bool whole = frame.words > 0;
    for (std::uint32_t i = 0; whole && i < frame.words + frame.environment; ++i) {
        if (at > frame.size) {
            whole = false;
            break;
        }
        char* item = k.text + at;
        at += std::strlen(item) + 1;
        (i < frame.words ? words[i] : environment[i - frame.words]) = item;
    }
    words[frame.words] = nullptr;
    environment[frame.environment] = nullptr;

    Stage* place = nullptr;
    for (std::size_t i = 0; i < k.places && !place; ++i)
        if (!k.stages[i].id) place = &k.stages[i];
    if (!place && k.places < kMostStages) place = &k.stages[k.places++];

    // Other stages running: each process now alive is given its stage before this one's
    // begins, from the ancestry it has now.
    for (std::size_t i = 0; i < k.places; ++i) {
        if (k.stages[i].id && !k.stages[i].empty) {
            Survey(k);
            break;
        }
    }
    int error = 0;
    pid_t pid = 0;
    if (!whole || k.broughtCount != wanted || frame.id == 0 || StageOf(k, frame.id)) {
        error = EINVAL;
    } else if (!place) {
        error = EAGAIN;
    } else {
        if (frame.output) ::dup3(k.brought[0], kOutput, O_CLOEXEC);
        if (frame.folder) ::dup3(k.brought[wanted - 1], kFolder, O_CLOEXEC);
        // posix_spawnp looks the program up on this PATH.
        environ = environment;
        const posix_spawn_file_actions_t* actions =
            k.actions[(frame.output ? 1 : 0) + (frame.folder ? 2 : 0)];
        const unsigned long long begun = BootTicks(k);
        error = frame.searchPath
                    ? ::posix_spawnp(&pid, program, actions, k.attr, words, environment)
                    : ::posix_spawn(&pid, program, actions, k.attr, words, environment);
        // The stage's output and folder are its own: the keeper holds neither.
        ::dup3(kChannel, kOutput, O_CLOEXEC);
        ::dup3(kChannel, kFolder, O_CLOEXEC);
        if (!error) {
            *place = Stage{};
            place->id = frame.id;
            place->pid = pid;
            place->begun = begun;
        }
    }
    DropBrought(k);
    while (k.places > 0 && !k.stages[k.places - 1].id) --k.places;
    Say(kStarted, frame.id, error, static_cast<std::uint32_t>(pid));
    return true;
}

// Takes one frame off the channel; false once the channel has closed.
bool Take(Keeper& k) {
    Frame frame;
    alignas(cmsghdr) char space[CMSG_SPACE(kMostDescriptors * sizeof(int))];
    iovec part{&frame, sizeof frame};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    ssize_t got;
    do {
        got = ::recvmsg(kChannel, &message, MSG_WAITALL | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t many = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < many; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (k.broughtCount < kMostDescriptors)
                k.brought[k.broughtCount++] = fd;
            else
                ::close(fd);
        }
    }
    // A frame that is not whole is not Zarnith's: the channel is done with.
    if (got != static_cast<ssize_t>(sizeof frame)) {
        DropBrought(k);
        return false;
    }
    // The descriptors come with the first frame of those sent with a start.
    if (frame.kind == kStart) return StartStage(k, frame);
    Stage* stage = StageOf(k, frame.id);
    if (frame.kind == kCount) {
        std::uint32_t alive = 0;
        if (stage && !stage->empty) {
            Survey(k);
            alive = Alive(k, stage->id);
        }
        Say(kCounted, frame.id, static_cast<std::int32_t>(alive));
    }
    if (!stage) return true;
    if (frame.kind == kRelease) stage->released = true;
    if (frame.kind == kEndAll || frame.kind == kRelease) EndStage(k, *stage);
    return true;
}

// Collects the keeper's children that have ended; true when it has none left.
bool Collect(Keeper& k, bool& collected) {
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(-1, &status, WNOHANG);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return done < 0;
        collected = true;
        for (std::size_t i = 0; i < k.places; ++i) {
            Stage& stage = k.stages[i];
            if (stage.id && !stage.ended && stage.pid == done) {
                stage.ended = true;
                stage.status = status;
                stage.tick = Tick();
            }
        }
    }
}

// Tells Zarnith of the stages that have ended, and frees those it has let go of.
void Tell(Keeper& k, bool collected, bool none) {
    bool open = false;
    for (std::size_t i = 0; i < k.places; ++i)
        if (k.stages[i].id && k.stages[i].ended && !k.stages[i].empty) open = true;
    // Only the end of one of the keeper's own children can leave a stage with nothing: the
    // last of a stage's processes has no parent of the stage's left, so it is the keeper's.
    if (open && collected) {
        if (!none) Survey(k);
        for (std::size_t i = 0; i < k.places; ++i) {
            Stage& stage = k.stages[i];
            if (stage.id && stage.ended && !stage.empty)
                stage.empty = none || Alive(k, stage.id) == 0;
        }
    }
    for (std::size_t i = 0; i < k.places; ++i) {
        Stage& stage = k.stages[i];
        if (!stage.id) continue;
        // Said before the program's end, so that whoever hears of that end needs not look
        // for what it left.
        if (stage.empty && !stage.told) {
            stage.told = true;
            Say(kNothingLeft, stage.id);
        }
        if (stage.ended && !stage.reported) {
            stage.reported = true;
            Say(kEnded, stage.id, stage.status, stage.tick);
        }
        if (stage.empty && stage.released) stage = Stage{};
    }
    while (k.places > 0 && !k.stages[k.places - 1].id) --k.places;
}

// Sends the kill that is due; the wait until the next one, -1 for none.
int Sweep(Keeper& k) {
    const long now = Now();
    auto due = [&](const Stage& stage) {
        return stage.id && stage.ending && !stage.empty && stage.killAt <= now;
    };
    bool any = k.strays;
    for (std::size_t i = 0; i < k.places; ++i) any = any || due(k.stages[i]);
    if (any) {
        Survey(k);
        for (std::size_t i = 0; i < k.places; ++i) {
            Stage& stage = k.stages[i];
            if (!due(stage)) continue;
            SignalAll(k, stage.id, SIGKILL);
            stage.killAt = now + kKillAgainMs;
        }
        SignalAll(k, kStray, SIGKILL);
    }
    long wait = k.strays ? kKillAgainMs : -1;
    for (std::size_t i = 0; i < k.places; ++i) {
        const Stage& stage = k.stages[i];
        if (!stage.id || !stage.ending || stage.empty) continue;
        const long left = std::max(0L, stage.killAt - now);
        wait = wait < 0 ? left : std::min(wait, left);
    }
    return static_cast<int>(wait);
}

struct KeeperStart {
    int channel;
    const posix_spawnattr_t* attr;
    const posix_spawn_file_actions_t* const* actions;
    long ticksPerSecond;
};

[[noreturn]] void RunKeeper(const KeeperStart& start) {
    // Whatever else Zarnith holds open (a log's lock among them) must not live on here.
    if (start.channel != kChannel && ::dup3(start.channel, kChannel, O_CLOEXEC) < 0) ::_exit(1);
    if (start.channel < kChannel) ::close(start.channel);
    CloseRange(kChannel + 1, INT_MAX);
    // The numbers the starts' output and folder take, kept taken between starts.
    ::dup3(kChannel, kOutput, O_CLOEXEC);
    ::dup3(kChannel, kFolder, O_CLOEXEC);
    ::signal(SIGCHLD, SIG_DFL);
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &children, nullptr);
    // Zarnith's end is told by the channel's close, never by a signal meant for Zarnith.
    for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) ::signal(signal, SIG_IGN);
    ::prctl(PR_SET_NAME, "zarnith keeper", 0, 0, 0);
    const int ended = ::signalfd(-1, &children, SFD_NONBLOCK | SFD_CLOEXEC);
    void* memory =
        ::mmap(nullptr, sizeof(Keeper), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* tables = ::mmap(nullptr, 2 * kMostProcesses * sizeof(ProcEntry), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (ended < 0 || memory == MAP_FAILED || tables == MAP_FAILED ||
        ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        ::_exit(1);
    Keeper& k = *new (memory) Keeper;
    k.self = ::getpid();
    k.ended = ended;
    k.ticksPerSecond = start.ticksPerSecond;
    k.attr = start.attr;
    k.actions = start.actions;
    k.table = static_cast<ProcEntry*>(tables);
    k.previous = k.table + kMostProcesses;

    for (;;) {
        bool collected = false;
        const bool none = Collect(k, collected);
        Tell(k, collected, none);
        if (!k.channelOpen && none) ::_exit(0);
        const int timeout = Sweep(k);
        pollfd waits[2] = {{k.channelOpen ? kChannel : -1, POLLIN, 0}, {k.ended, POLLIN, 0}};
        if (::poll(waits, 2, timeout) < 0) continue;
        if (waits[0].revents && !Take(k)) {
            // Zarnith has ended, or let go of the keeper: everything kept ends with it.
            k.channelOpen = false;
            for (std::size_t i = 0; i < k.places; ++i) {
                Stage& stage = k.stages[i];
                if (!stage.id) continue;
                stage.released = true;
                EndStage(k, stage);
            }
        }
        signalfd_siginfo info;
        while (::read(k.ended, &info, sizeof info) == sizeof info) {
        }
    }
}

pid_t ForkKeeper() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // No fork handlers: what they would do belongs to a process that goes on as Zarnith.
    return ::_Fork();
#else
    return ::fork();
#endif
}

// The keeper is our child: collected once it has ended, without waiting for it.
void CollectLater(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// A process woken from sleep runs tens of microseconds late, its processor woken first. The
// keeper answers a start within the program's own start, and tells of an end moments after
// it: Zarnith waits for those awake this long before it sleeps.
constexpr auto kAwakeFor = std::chrono::milliseconds(1);

}  // namespace

ProcessKeeper::~ProcessKeeper() {
    if (channel_ >= 0) ::close(channel_);
    if (pid_ > 0) CollectLater(pid_);
}

bool ProcessKeeper::Fork() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    // What the starts take from the heap, made before the fork.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGPIPE}) sigaddset(&defaults, signal);
    // The keeper ignores these too: a stage has them as Zarnith does.
    for (int signal : {SIGHUP, SIGQUIT}) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions[4];
    const posix_spawn_file_actions_t* byKind[4];
    for (int kind = 0; kind < 4; ++kind) {
        posix_spawn_file_actions_init(&actions[kind]);
        posix_spawn_file_actions_addopen(&actions[kind], 0, "/dev/null", O_RDONLY, 0);
        if (kind & 1) {
            posix_spawn_file_actions_adddup2(&actions[kind], kOutput, 1);
            posix_spawn_file_actions_adddup2(&actions[kind], kOutput, 2);
        }
        if (kind & 2) posix_spawn_file_actions_addfchdir_np(&actions[kind], kFolder);
        byKind[kind] = &actions[kind];
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    const pid_t pid = ForkKeeper();
    if (pid == 0) RunKeeper({ends[1], &attr, byKind, ticks > 0 ? ticks : 100});
    const int error = errno;
    for (posix_spawn_file_actions_t& kind : actions) posix_spawn_file_actions_destroy(&kind);
    posix_spawnattr_destroy(&attr);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        errno = error;
        return false;
    }
    pid_ = pid;
    channel_ = ends[0];
    return true;
}

// The keeper has gone (killed by someone): what it kept counts as killed, and the next
// start forks another.
void ProcessKeeper::Lost() {
    if (channel_ >= 0) ::close(channel_);
    channel_ = -1;
    if (pid_ > 0) CollectLater(pid_);
    pid_ = 0;
    heard_.clear();
    letGo_.clear();
    for (auto& [id, kept] : kept_) {
        if (!kept.ended) {
            kept.ended = true;
            kept.status = SIGKILL;
            kept.tick = Tick();
        }
        kept.empty = kept.counted = true;
        kept.count = 0;
    }
}

bool ProcessKeeper::Send(const void* frame, std::size_t size) {
    if (channel_ >= 0 && SendAll(channel_, frame, size)) return true;
    Lost();
    return false;
}

bool ProcessKeeper::Hear() {
    if (channel_ < 0) return false;
    bool gone = false;
    for (;;) {
        char buffer[4096];
        const ssize_t got = ::recv(channel_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) {
            gone = true;
            break;
        }
        heard_.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t at = 0;
    for (; heard_.size() - at >= sizeof(Note); at += sizeof(Note)) {
        Note note;
        std::memcpy(&note, heard_.data() + at, sizeof note);
        if (note.kind == kStarted && note.id == starting_) {
            answered_ = true;
            startError_ = note.value;
            startedPid_ = static_cast<pid_t>(note.more);
            continue;
        }
        const auto found = kept_.find(note.id);
        if (found == kept_.end()) continue;
        Kept& kept = found->second;
        if (note.kind == kNothingLeft) kept.empty = true;
        if (note.kind == kEnded) {
            kept.ended = true;
            kept.status = note.value;
            kept.tick = note.more;
        }
        if (note.kind == kCounted) {
            kept.counted = true;
            kept.count = static_cast<std::uint32_t>(note.value);
        }
    }
    heard_.erase(0, at);
    if (gone) Lost();
    return !gone;
}

template <typename Done>
void ProcessKeeper::HearUntil(Done done, bool awake) {
    const auto sleep = std::chrono::steady_clock::now() + (awake ? kAwakeFor : kAwakeFor.zero());
    while (Hear() && !done()) {
        if (std::chrono::steady_clock::now() < sleep) {
            // A keeper on our own processor answers meanwhile.
            ::sched_yield();
            continue;
        }
        pollfd fd{channel_, POLLIN, 0};
        ::poll(&fd, 1, -1);
    }
}

std::uint32_t ProcessKeeper::Start(const std::string& program, bool searchPath,
                                   const std::vector<std::string>& words, int folder, int output,
                                   pid_t& pid) {
    pid = 0;
    Frame frame;
    frame.kind = kStart;
    frame.words = static_cast<std::uint32_t>(words.size());
    frame.searchPath = searchPath;
    frame.output = output >= 0;
    frame.folder = folder >= 0;
    // The frame, then its words; the descriptors go with it.
    std::string start(sizeof frame, '\0');
    start += program;
    start += '\0';
    for (const std::string& word : words) {
        start += word;
        start += '\0';
    }
    // Ours as it is now: the keeper's copy is as it was at the fork.
    for (char** entry = environ; entry && *entry; ++entry, ++frame.environment) {
        start += *entry;
        start += '\0';
    }
    frame.size = static_cast<std::uint32_t>(start.size() - sizeof frame);
    int fds[2];
    int count = 0;
    if (output >= 0) fds[count++] = output;
    if (folder >= 0) fds[count++] = folder;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (channel_ < 0 && !Fork()) return 0;
        Hear();
        if (channel_ < 0) continue;
        if (++lastId_ == 0) ++lastId_;
        frame.id = lastId_;
        std::memcpy(start.data(), &frame, sizeof frame);
        // Those let go of with nothing left go first, told now that the keeper wakes anyway:
        // their places are free for this one.
        std::string bytes;
        for (const std::uint32_t id : letGo_) {
            Frame release;
            release.kind = kRelease;
            release.id = id;
            bytes.append(reinterpret_cast<const char*>(&release), sizeof release);
        }
        bytes += start;
        iovec part{bytes.data(), bytes.size()};
        alignas(cmsghdr) char space[CMSG_SPACE(2 * sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (count > 0) {
            message.msg_control = space;
            message.msg_controllen = CMSG_SPACE(count * sizeof(int));
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(count * sizeof(int));
            std::memcpy(CMSG_DATA(header), fds, count * sizeof(int));
        }
        ssize_t sent;
        do {
            sent = ::sendmsg(channel_, &message, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        // A long environment may go in more than one piece.
        if (sent < 0 || !Send(bytes.data() + sent, bytes.size() - static_cast<std::size_t>(sent))) {
            Lost();
            continue;
        }
        letGo_.clear();
        kept_[frame.id] = Kept{};
        starting_ = frame.id;
        answered_ = false;
        HearUntil([&] { return answered_; }, true);
        starting_ = 0;
        if (!answered_) {
            kept_.erase(frame.id);
            continue;
        }
        if (startError_) {
            kept_.erase(frame.id);
            errno = startError_;
            return 0;
        }
        pid = startedPid_;
        return frame.id;
    }
    errno = EAGAIN;
    return 0;
}

bool ProcessKeeper::Ended(std::uint32_t id, int& status, std::uint32_t& tick) {
    Hear();
    const auto found = kept_.find(id);
    if (found == kept_.end() || !found->second.ended) return false;
    status = found->second.status;
    tick = found->second.tick;
    return true;
}

void ProcessKeeper::AwaitEnd(std::uint32_t id, int pidfd, int milliseconds) {
    const auto found = kept_.find(id);
    if (found == kept_.end()) return;
    const Kept& kept = found->second;
    const auto began = std::chrono::steady_clock::now();
    bool exited = false;
    auto awake = began;
    while (Hear() && !kept.ended) {
        const auto now = std::chrono::steady_clock::now();
        int left = -1;
        if (milliseconds >= 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - began).count();
            if (spent >= milliseconds) return;
            left = static_cast<int>(milliseconds - spent);
        }
        if (exited && now < awake) {
            ::sched_yield();
            continue;
        }
        pollfd waits[2] = {{channel_, POLLIN, 0}, {exited ? -1 : pidfd, POLLIN, 0}};
        ::poll(waits, 2, left);
        if (!exited && waits[1].revents) {
            // The system tells the keeper and us of the program's end at once: the keeper's
            // word with its status follows.
            exited = true;
            awake = std::chrono::steady_clock::now() + kAwakeFor;
        }
    }
}

void ProcessKeeper::End(std::uint32_t id) {
    Hear();
    const auto found = kept_.find(id);
    if (found == kept_.end() || found->second.empty) return;
    Frame frame;
    frame.kind = kEndAll;
    frame.id = id;
    Send(&frame, sizeof frame);
}

std::uint32_t ProcessKeeper::Alive(std::uint32_t id) {
    Hear();
    const auto found = kept_.find(id);
    if (found == kept_.end() || found->second.empty) return 0;
    Kept& kept = found->second;
    kept.counted = false;
    Frame frame;
    frame.kind = kCount;
    frame.id = id;
    if (!Send(&frame, sizeof frame)) return 0;
    HearUntil([&] { return kept.counted; }, false);
    return kept.empty ? 0 : kept.count;
}

void ProcessKeeper::Release(std::uint32_t id) {
    Hear();
    const auto found = kept_.find(id);
    if (found == kept_.end()) return;
    found->second.released = true;
    if (found->second.empty) {
        if (channel_ >= 0) letGo_.push_back(id);
    } else {
        Frame frame;
        frame.kind = kRelease;
        frame.id = id;
        Send(&frame, sizeof frame);
    }
    Drop(id);
}

void ProcessKeeper::Forget(std::uint32_t id) {
    const auto found = kept_.find(id);
    if (found == kept_.end()) return;
    found->second.forgotten = true;
    Drop(id);
}

void ProcessKeeper::Drop(std::uint32_t id) {
    const auto found = kept_.find(id);
    if (found != kept_.end() && found->second.released && found->second.forgotten)
        kept_.erase(found);
}

}  // namespace zarnith
