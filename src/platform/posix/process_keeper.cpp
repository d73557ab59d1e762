#include "platform/posix/process_keeper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

extern char** environ;

// The keeper is forked from a process with threads and never executes another program: from
// the fork on it calls only the system (and posix_spawn, which allocates nothing) and keeps
// its tables in memory of its own, never the heap another thread may have held locked.

namespace zarnith {
namespace {

// SIGKILL follows SIGTERM after this long, as for every program Zarnith ends.
constexpr long kKillAfterMs = 2000;
// While something is left after the kill (a process forked meanwhile, one the system is
// still ending), the kill is sent again from a fresh list this often.
constexpr int kKillAgainMs = 20;
// More processes than a desktop runs; the keeper's table holds that many.
constexpr std::size_t kMostProcesses = std::size_t{1} << 17;
// The keeper's last word on its control.
constexpr char kNothingLeft = 'E';

struct ProcEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    unsigned long long start = 0;  // in clock ticks after boot: a pid's reuse has another
    bool live = false;             // neither a zombie nor dead
    bool kept = false;
};

struct Started {
    int error;
    pid_t pid;
};

bool Digits(const char* name) {
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// Fields 4 (the parent) and 22 (the start) of /proc/<pid>/stat, and the state; the command's
// name is in parentheses and may hold blanks, so the fields are counted after the last ')'.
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

// Marks the keeper's descendants; the table comes back ordered by pid.
void MarkKept(ProcEntry* table, std::size_t size, pid_t keeper) {
    std::sort(table, table + size,
              [](const ProcEntry& a, const ProcEntry& b) { return a.pid < b.pid; });
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < size; ++i) {
            ProcEntry& entry = table[i];
            if (entry.kept) continue;
            if (entry.parent != keeper) {
                const ProcEntry* parent =
                    std::lower_bound(table, table + size, entry.parent,
                                     [](const ProcEntry& e, pid_t pid) { return e.pid < pid; });
                if (parent == table + size || parent->pid != entry.parent || !parent->kept)
                    continue;
            }
            entry.kept = changed = true;
        }
    }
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
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char name[24];
    int length = 0;
    for (unsigned long long pid = static_cast<unsigned long long>(process.pid); pid; pid /= 10)
        name[length++] = static_cast<char>('0' + pid % 10);
    std::reverse(name, name + length);
    name[length] = 0;
    ProcEntry now;
    if (proc >= 0 && ReadStat(proc, name, now) && now.start == process.start) {
#ifdef SYS_pidfd_send_signal
        ::syscall(SYS_pidfd_send_signal, static_cast<int>(fd), signal, nullptr, 0);
#else
        ::kill(process.pid, signal);
#endif
    }
    if (proc >= 0) ::close(proc);
    ::close(static_cast<int>(fd));
}

void SignalKept(ProcEntry* table, int signal) {
    std::size_t size = 0;
    ForEachProcess([&](const ProcEntry& entry) {
        table[size++] = entry;
        return size < kMostProcesses;
    });
    MarkKept(table, size, ::getpid());
    for (std::size_t i = 0; i < size; ++i)
        if (table[i].kept && table[i].live) Signal(table[i], signal);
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

// Whatever else Zarnith holds open (a log's lock among them) must not live on in the keeper.
void CloseAllBut(int a, int b, int c) {
    int keep[3] = {a, b, c};
    std::sort(keep, keep + 3);
    int from = 3;
    for (int fd : keep) {
        if (fd < from) continue;
        CloseRange(from, fd - 1);
        from = fd + 1;
    }
    CloseRange(from, 0x7fffffff);
}

void WriteAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
}

long Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

struct KeeperStart {
    const char* program;
    bool searchPath;
    const posix_spawn_file_actions_t* actions;
    const posix_spawnattr_t* attr;
    char* const* argv;
    int output;
    int report;
    int control;
};

[[noreturn]] void RunKeeper(const KeeperStart& start) {
    CloseAllBut(start.output, start.report, start.control);
    ::signal(SIGCHLD, SIG_DFL);
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &children, nullptr);
    ::prctl(PR_SET_NAME, "zarnith keeper", 0, 0, 0);
    Started started{0, 0};
    const int ended = ::signalfd(-1, &children, SFD_NONBLOCK | SFD_CLOEXEC);
    void* memory = ::mmap(nullptr, kMostProcesses * sizeof(ProcEntry), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (ended < 0 || memory == MAP_FAILED || ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
        started.error = errno ? errno : EAGAIN;
    } else {
        started.error = start.searchPath
                            ? ::posix_spawnp(&started.pid, start.program, start.actions, start.attr,
                                             start.argv, environ)
                            : ::posix_spawn(&started.pid, start.program, start.actions, start.attr,
                                            start.argv, environ);
    }
    WriteAll(start.report, &started, sizeof started);
    if (started.error) ::_exit(1);
    if (start.output >= 0) ::close(start.output);
    // Zarnith's end is told by the control's close, never by a signal meant for Zarnith.
    for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) ::signal(signal, SIG_IGN);
    ProcEntry* table = static_cast<ProcEntry*>(memory);

    bool ending = false;
    long killAt = 0;
    pollfd waits[2] = {{start.control, POLLIN, 0}, {ended, POLLIN, 0}};
    for (;;) {
        bool programEnded = false;
        int programStatus = 0;
        pid_t done;
        for (;;) {
            int status = 0;
            done = ::waitpid(-1, &status, WNOHANG);
            if (done == started.pid) {
                programEnded = true;
                programStatus = status;
            }
            if (done == 0 || (done < 0 && errno != EINTR)) break;
        }
        // Nothing left to keep: said before the program's end, so that whoever hears of
        // that end needs not look for what it left.
        const bool empty = done < 0;
        if (empty) ::send(start.control, &kNothingLeft, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (programEnded) WriteAll(start.report, &programStatus, sizeof programStatus);
        if (empty) ::_exit(0);
        int timeout = -1;
        if (ending) {
            const long left = killAt - Now();
            if (left <= 0) SignalKept(table, SIGKILL);
            timeout = left <= 0 ? kKillAgainMs : static_cast<int>(left);
        }
        if (::poll(waits, 2, timeout) < 0) continue;
        if (waits[0].revents) {
            char byte = 0;
            const ssize_t got = ::read(start.control, &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            // Closed: Zarnith has let go of the job, or has ended.
            if (got <= 0) waits[0].fd = -1;
            if (!ending) {
                ending = true;
                killAt = Now() + kKillAfterMs;
                SignalKept(table, SIGTERM);
            }
        }
        signalfd_siginfo info;
        while (::read(ended, &info, sizeof info) == sizeof info) {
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

}  // namespace

bool StartKept(const char* program, bool searchPath, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attr, char* const argv[], int output, KeptProcess& kept) {
    kept = {};
    int report[2], control[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    const pid_t keeper = ForkKeeper();
    if (keeper == 0)
        RunKeeper({program, searchPath, actions, attr, argv, output, report[1], control[1]});
    ::close(report[1]);
    ::close(control[1]);
    Started started{EAGAIN, 0};
    ssize_t got = -1;
    if (keeper > 0) {
        do {
            got = ::read(report[0], &started, sizeof started);
        } while (got < 0 && errno == EINTR);
    }
    if (got != static_cast<ssize_t>(sizeof started) || started.error) {
        ::close(report[0]);
        ::close(control[0]);
        if (keeper > 0) {
            int status = 0;
            while (::waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
            }
        }
        errno = started.error ? started.error : EAGAIN;
        return false;
    }
    ::fcntl(report[0], F_SETFL, ::fcntl(report[0], F_GETFL) | O_NONBLOCK);
    kept = {keeper, started.pid, control[0], report[0], false};
    return true;
}

void EndKept(const KeptProcess& kept) {
    if (kept.control < 0) return;
    const char byte = 'T';
    ::send(kept.control, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void ReadKeptStatus(KeptProcess& kept, bool& ended, int& status) {
    ended = false;
    if (kept.report < 0) return;
    int told = 0;
    ssize_t got;
    do {
        got = ::read(kept.report, &told, sizeof told);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    ended = true;
    // A keeper killed before it could tell: the program counts as killed.
    status = got == static_cast<ssize_t>(sizeof told) ? told : SIGKILL;
}

std::uint32_t KeptAlive(KeptProcess& kept) {
    if (kept.empty || kept.control < 0) return 0;
    char word = 0;
    ssize_t got;
    do {
        got = ::recv(kept.control, &word, 1, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    // Its word, or its end.
    if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) kept.empty = true;
    if (kept.empty) return 0;
    const pid_t keeper = kept.keeper;
    std::vector<ProcEntry> table;
    ForEachProcess([&](const ProcEntry& entry) {
        table.push_back(entry);
        return true;
    });
    MarkKept(table.data(), table.size(), keeper);
    return static_cast<std::uint32_t>(
        std::count_if(table.begin(), table.end(),
                      [](const ProcEntry& entry) { return entry.kept && entry.live; }));
}

}  // namespace zarnith
