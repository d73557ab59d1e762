#include "platform/posix/process_keeper.h"

#include <fcntl.h>
#include <poll.h>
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
// Which stage a process belongs to: a stage's program and whatever descends from it while
// the chain of parents holds. A process whose parent has ended comes to the keeper, and the
// system keeps no trace of where it came from; the keeper gives it the stage it was seen in
// at an earlier look, else the stage whose program leads its group or session (or that of
// a process seen in that stage), else the stage begun last before it started. Stages that
// run one after another, as a build's do, are thus told apart exactly.

namespace zarnith {
namespace {

// SIGKILL follows SIGTERM after this long, as for every program Zarnith ends.
constexpr long kKillAfterMs = 2000;
// While something is left after the kill (a process forked meanwhile, one the system is
// still ending), the kill is sent again from a fresh list this often.
constexpr int kKillAgainMs = 20;
// More processes than a desktop runs; the keeper's tables hold that many.
constexpr std::size_t kMostProcesses = std::size_t{1} << 17;
// More stages at once than Zarnith runs (one at a time) or its descriptors allow.
constexpr std::size_t kMostStages = 1024;

// The keeper's descriptors: its channel, and the output and folder a start hands over, at
// numbers of their own so that file actions made before the fork can name them.
constexpr int kChannel = 3;
constexpr int kOutput = 4;
constexpr int kFolder = 5;

// A stage's control carries words, each a message of its own.
constexpr char kEndAll = 'T';       // end the stage
constexpr char kCount = 'C';        // how many of its processes are alive?
constexpr char kCounted = 'N';      // the keeper's answer
constexpr char kNothingLeft = 'E';  // the keeper's word, unasked: nothing of it is alive
struct Word {
    char kind = 0;
    std::uint32_t count = 0;
};

// A start on the channel: this, with the descriptors (control, report, then the output
// and the folder when there are), then `size` bytes: the program, the words and the
// environment, each ended by a NUL.
struct Request {
    std::uint32_t size = 0;
    std::uint32_t words = 0;
    std::uint32_t environment = 0;
    bool searchPath = false;
    bool output = false;
    bool folder = false;
};

struct Reply {
    int error = 0;
    pid_t pid = 0;
};

// On a stage's report, once its program has ended.
struct End {
    int status = 0;
    std::uint32_t tick = 0;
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
    std::uint32_t id = 0;  // 0: a free place
    pid_t pid = 0;
    unsigned long long begun = 0;  // in /proc's clock ticks after boot
    int control = -1;              // -1 once Zarnith has let go
    int report = -1;
    bool ended = false;  // its program, collected
    int status = 0;
    std::uint32_t tick = 0;
    bool empty = false;  // ended, and nothing of it is alive
    bool told = false;
    bool ending = false;
    long killAt = 0;
};

struct Keeper {
    pid_t self = 0;
    int ended = -1;  // SIGCHLD's signalfd
    bool channelOpen = true;
    long ticksPerSecond = 100;
    const posix_spawnattr_t* attr = nullptr;
    // By output (1) and folder (2).
    const posix_spawn_file_actions_t* const* actions = nullptr;
    std::uint32_t lastId = 0;
    Stage stages[kMostStages];
    std::size_t places = 0;  // of stages ever used
    pollfd waits[kMostStages + 2];
    // The latest look at the processes, and the one before it, ordered by pid.
    ProcEntry* table = nullptr;
    ProcEntry* previous = nullptr;
    std::size_t size = 0;
    std::size_t previousSize = 0;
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

void Say(const Stage& stage, char kind, std::uint32_t count = 0) {
    if (stage.control < 0) return;
    const Word word{kind, count};
    ::send(stage.control, &word, sizeof word, MSG_NOSIGNAL | MSG_DONTWAIT);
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

// Takes one start off the channel and answers it; false once the channel has closed.
bool Take(Keeper& k) {
    Request request;
    alignas(cmsghdr) char space[CMSG_SPACE(4 * sizeof(int))];
    iovec part{&request, sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    ssize_t got;
    do {
        got = ::recvmsg(kChannel, &message, MSG_WAITALL | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    int fds[4];
    int count = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t many = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < many; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (count < 4)
                fds[count++] = fd;
            else
                ::close(fd);
        }
    }
    const int wanted = 2 + (request.output ? 1 : 0) + (request.folder ? 1 : 0);
    // The words, then the program's, the words' and the environment's pointer lists.
    const std::size_t lists = (request.size + 1 + alignof(char*)) & ~(alignof(char*) - 1);
    const std::size_t room =
        lists + (std::size_t{request.words} + request.environment + 3) * sizeof(char*);
    bool ok = got == static_cast<ssize_t>(sizeof request) && count == wanted && MakeRoom(k, room);
    if (got == static_cast<ssize_t>(sizeof request) && ok)
        ok = ReadAll(kChannel, k.text, request.size);
    if (!ok) {
        for (int i = 0; i < count; ++i) ::close(fds[i]);
        // A start that is not whole is not Zarnith's: the channel is done with.
        return false;
    }
    k.text[request.size] = 0;
    char** words = reinterpret_cast<char**>(k.text + lists);
    char** environment = words + request.words + 1;
    const char* program = k.text;
    std::size_t at = std::strlen(k.text) + 1;
    bool whole = true;
    for (std::uint32_t i = 0; i < request.words + request.environment; ++i) {
        if (at > request.size) {
            whole = false;
            break;
        }
        char* item = k.text + at;
        at += std::strlen(item) + 1;
        if (i < request.words)
            words[i] = item;
        else
            environment[i - request.words] = item;
    }
    words[request.words] = nullptr;
    environment[request.environment] = nullptr;

    Stage* place = nullptr;
    for (std::size_t i = 0; i < k.places && !place; ++i)
        if (!k.stages[i].id) place = &k.stages[i];
    if (!place && k.places < kMostStages) place = &k.stages[k.places++];

    Reply reply;
    if (!whole || request.words == 0) {
        reply.error = EINVAL;
    } else if (!place) {
        reply.error = EAGAIN;
    } else {
        if (request.output) ::dup3(fds[2], kOutput, O_CLOEXEC);
        if (request.folder) ::dup3(fds[wanted - 1], kFolder, O_CLOEXEC);
        // posix_spawnp looks the program up on this PATH.
        environ = environment;
        const posix_spawn_file_actions_t* actions =
            k.actions[(request.output ? 1 : 0) + (request.folder ? 2 : 0)];
        const unsigned long long begun = BootTicks(k);
        reply.error = request.searchPath
                          ? ::posix_spawnp(&reply.pid, program, actions, k.attr, words, environment)
                          : ::posix_spawn(&reply.pid, program, actions, k.attr, words, environment);
        // The stage's output and folder are its own: the keeper holds neither.
        ::dup3(kChannel, kOutput, O_CLOEXEC);
        ::dup3(kChannel, kFolder, O_CLOEXEC);
        if (!reply.error) {
            *place = Stage{};
            place->id = ++k.lastId;
            place->pid = reply.pid;
            place->begun = begun;
            place->control = fds[0];
            place->report = fds[1];
        }
    }
    for (int i = 2; i < count; ++i) ::close(fds[i]);
    if (reply.error) {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    SendAll(kChannel, &reply, sizeof reply);
    return true;
}

// What Zarnith asks of a stage on its control.
void Hear(Keeper& k, Stage& stage) {
    for (;;) {
        Word word;
        const ssize_t got = ::recv(stage.control, &word, sizeof word, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) {
            // Let go of: Zarnith is done with the stage, or has ended.
            ::close(stage.control);
            stage.control = -1;
            EndStage(k, stage);
            return;
        }
        if (word.kind == kEndAll) EndStage(k, stage);
        if (word.kind == kCount) {
            std::uint32_t alive = 0;
            if (!stage.empty) {
                Survey(k);
                alive = Alive(k, stage.id);
            }
            Say(stage, kCounted, alive);
        }
    }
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
            Say(stage, kNothingLeft);
        }
        if (stage.ended && stage.report >= 0) {
            // A pipe's write this short is whole; Zarnith may have closed its end (the
            // keeper ignores SIGPIPE).
            const End end{stage.status, stage.tick};
            [[maybe_unused]] const ssize_t written = ::write(stage.report, &end, sizeof end);
            ::close(stage.report);
            stage.report = -1;
        }
        if (stage.empty && stage.control < 0) stage = Stage{};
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
        std::size_t count = 0;
        k.waits[count++] = {k.channelOpen ? kChannel : -1, POLLIN, 0};
        k.waits[count++] = {k.ended, POLLIN, 0};
        for (std::size_t i = 0; i < k.places; ++i)
            k.waits[count++] = {k.stages[i].id ? k.stages[i].control : -1, POLLIN, 0};
        if (::poll(k.waits, count, timeout) < 0) continue;
        if (k.waits[0].revents && !Take(k)) {
            // Zarnith has ended, or let go of the keeper: everything kept ends with it.
            k.channelOpen = false;
            for (std::size_t i = 0; i < k.places; ++i)
                if (k.stages[i].id) EndStage(k, k.stages[i]);
        }
        for (std::size_t i = 0; i + 2 < count; ++i)
            if (k.waits[i + 2].revents && k.stages[i].id && k.stages[i].control >= 0)
                Hear(k, k.stages[i]);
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

bool SendStart(int channel, const Request& request, const std::string& text, const int* fds,
               int count) {
    iovec parts[2] = {{const_cast<Request*>(&request), sizeof request},
                      {const_cast<char*>(text.data()), text.size()}};
    alignas(cmsghdr) char space[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    message.msg_control = space;
    message.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(header), fds, count * sizeof(int));
    ssize_t sent;
    do {
        sent = ::sendmsg(channel, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return false;
    // A long environment may go in more than one piece.
    std::size_t done = static_cast<std::size_t>(sent);
    if (done < sizeof request) {
        if (!SendAll(channel, reinterpret_cast<const char*>(&request) + done,
                     sizeof request - done))
            return false;
        done = sizeof request;
    }
    done -= sizeof request;
    return SendAll(channel, text.data() + done, text.size() - done);
}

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

// The keeper has gone: the next start forks another.
void ProcessKeeper::Lost() {
    ::close(channel_);
    channel_ = -1;
    CollectLater(pid_);
    pid_ = 0;
}

bool ProcessKeeper::Start(const std::string& program, bool searchPath,
                          const std::vector<std::string>& words, int folder, int output,
                          KeptProcess& kept) {
    kept = {};
    std::string text = program;
    text += '\0';
    for (const std::string& word : words) {
        text += word;
        text += '\0';
    }
    // Ours as it is now: the keeper's copy is as it was at the fork.
    std::uint32_t entries = 0;
    for (char** entry = environ; entry && *entry; ++entry, ++entries) {
        text += *entry;
        text += '\0';
    }
    Request request;
    request.size = static_cast<std::uint32_t>(text.size());
    request.words = static_cast<std::uint32_t>(words.size());
    request.environment = entries;
    request.searchPath = searchPath;
    request.output = output >= 0;
    request.folder = folder >= 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (channel_ < 0 && !Fork()) return false;
        int control[2], report[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) return false;
        if (::pipe2(report, O_CLOEXEC) != 0) {
            ::close(control[0]);
            ::close(control[1]);
            return false;
        }
        int fds[4] = {control[1], report[1], -1, -1};
        int count = 2;
        if (output >= 0) fds[count++] = output;
        if (folder >= 0) fds[count++] = folder;
        const bool sent = SendStart(channel_, request, text, fds, count);
        ::close(control[1]);
        ::close(report[1]);
        Reply reply;
        if (!sent || !ReadAll(channel_, &reply, sizeof reply)) {
            // The keeper has ended (killed by someone): another takes its place.
            ::close(control[0]);
            ::close(report[0]);
            Lost();
            continue;
        }
        if (reply.error) {
            ::close(control[0]);
            ::close(report[0]);
            errno = reply.error;
            return false;
        }
        ::fcntl(report[0], F_SETFL, ::fcntl(report[0], F_GETFL) | O_NONBLOCK);
        kept = {reply.pid, control[0], report[0], false};
        return true;
    }
    errno = EAGAIN;
    return false;
}

namespace {

// Takes the keeper's words that wait on a control: its "nothing left", or its end.
void HearKeeper(KeptProcess& kept) {
    for (;;) {
        Word word;
        const ssize_t got = ::recv(kept.control, &word, sizeof word, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0 || word.kind == kNothingLeft) kept.empty = true;
        if (got <= 0) return;
    }
}

}  // namespace

void EndKept(KeptProcess& kept) {
    if (kept.control < 0) return;
    HearKeeper(kept);
    if (kept.empty) return;
    const Word word{kEndAll, 0};
    ::send(kept.control, &word, sizeof word, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool ReadKeptEnd(KeptProcess& kept, int& status, std::uint32_t& tick) {
    if (kept.report < 0) return false;
    End end;
    ssize_t got;
    do {
        got = ::read(kept.report, &end, sizeof end);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got == static_cast<ssize_t>(sizeof end)) {
        status = end.status;
        tick = end.tick;
    } else {
        // A keeper killed before it could tell: the program counts as killed, now.
        status = SIGKILL;
        tick = Tick();
    }
    return true;
}

std::uint32_t KeptAlive(KeptProcess& kept) {
    if (kept.control < 0) return 0;
    HearKeeper(kept);
    if (kept.empty) return 0;
    const Word ask{kCount, 0};
    if (::send(kept.control, &ask, sizeof ask, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof ask)) {
        kept.empty = true;
        return 0;
    }
    for (;;) {
        Word word;
        const ssize_t got = ::recv(kept.control, &word, sizeof word, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            kept.empty = true;
            return 0;
        }
        if (word.kind == kNothingLeft) kept.empty = true;
        if (word.kind == kCounted) return word.count;
    }
}

}  // namespace zarnith
