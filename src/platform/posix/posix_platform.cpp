#include "platform/posix/posix_platform.h"

#include <QByteArray>
#include <QDir>
#include <QEvent>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/posix/posix_stage.h"
#include "platform/posix/process_keeper.h"
#include "shared/code_page.h"
#include "shared/command_line.h"

// The environment handed to started programs, which so inherit ours unchanged. POSIX leaves this
// declaration to the program.
extern char** environ;

namespace zarnith {

namespace {

// The Win32 error numbers that callers of Platform test for. Failures of POSIX calls are
// translated to these before they leave this file, so no raw errno reaches a caller.
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorPathNotFound = 3;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorSharingViolation = 32;
constexpr long kErrorDiskFull = 112;
constexpr long kErrorMoreData = 234;
constexpr long kErrorFilenameTooLong = 206;
// The registry's "the configuration registry database is corrupt".
constexpr long kErrorBadDb = 1009;
// The registry's "could not be written": values taken that did not reach the file.
constexpr long kErrorCantWrite = 1013;
// A key opened with either bit counts as open for writing. kKeyAccess (0x2003F) holds both, so a
// key opened with it is refused at once when the settings file is read-only.
constexpr std::uint32_t kWriteAccess = 0x0002 | 0x0004;  // KEY_SET_VALUE | KEY_CREATE_SUB_KEY
// How long a group has between SIGTERM and SIGKILL in EndGroup.
constexpr auto kKillAfter = std::chrono::seconds(2);
// The registry's unnamed value; a key name the program never uses.
const QString kDefaultValue = QStringLiteral("(Default)");

// Counts the groups that EndGroup's threads are still watching. Atomic because those detached
// threads lower it while other threads raise or read it.
std::atomic<int> g_pendingTerminations{0};

// Follows symbolic links, so a link to a folder counts as a folder. False also when the path
// cannot be examined.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "/a/b" gives "/a", "/a" gives "/" and "a.txt" gives ".", so the result can be handed to stat or
// access as it is.
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The Win32 number the program expects for an errno of opening `path`.
long Win32Error(int error, const std::string& path) {
    // Win32 tells a missing file (2) from a missing folder (3), while ENOENT covers both, so the
    // parent is looked at: for "/a/b.txt" the answer is 2 if /a is there, else 3. The errno comes
    // in by value because that look may itself change errno.
    switch (error) {
        case ENOENT:
            return IsFolder(ParentOf(path)) ? kErrorFileNotFound : kErrorPathNotFound;
        case ENOTDIR:
            return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return kErrorAccessDenied;
        case EWOULDBLOCK:
        case ETXTBSY:
            return kErrorSharingViolation;
        case ENOSPC:
        case EDQUOT:
            return kErrorDiskFull;
        case ENAMETOOLONG:
            return kErrorFilenameTooLong;
        case EMFILE:
        case ENFILE:
            return 4;  // ERROR_TOO_MANY_OPEN_FILES
        default:
            return 31;  // ERROR_GEN_FAILURE
    }
}

// The words WriteBinaryFile throws. Both "not found" numbers speak of the folder because the file
// is opened with O_CREAT: a missing file is simply made, so what was missing is the folder above
// it.
std::string FileErrorText(long error) {
    switch (error) {
        case kErrorSharingViolation:
            return "another program has it open";
        case kErrorAccessDenied:
            return "access is denied";
        case kErrorFileNotFound:
        case kErrorPathNotFound:
            return "its folder does not exist";
        case kErrorDiskFull:
            return "the disk is full";
        case kErrorFilenameTooLong:
            return "its path is too long";
        default:
            return "system error " + std::to_string(error);
    }
}

// Another program holding the file "sharing nothing" holds an exclusive flock on it.
bool LockShared(int fd) {
    // LOCK_NB makes a held file fail at once instead of blocking the caller. The lock lasts until
    // the descriptor and its duplicates are closed.
    return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
}

// Writes until nothing is left, since one write may take only part: of 100 bytes it may take 60,
// and the loop goes on with the other 40. An interrupted call is repeated; a write that takes
// nothing is reported as a full disk. The empty path is enough for Win32Error, which uses it for
// ENOENT alone.
long WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return Win32Error(done < 0 ? errno : ENOSPC, "");
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return 0;
}

// A file of ours, opened only when it is a regular file. The open itself does not wait (a
// FIFO's waits for the other end for good), and a FIFO, a device or a socket in a file's
// place is refused as a folder there is: access is denied.
int OpenRegular(const std::string& path, int flags, long& error) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    struct stat info {};
    if (fd < 0) {
        // A FIFO no one reads and a socket refuse a write as "no such device".
        const int why = errno;
        error = ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) ? kErrorAccessDenied
                                                                           : Win32Error(why, path);
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = kErrorAccessDenied;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    error = 0;
    return fd;
}

// Opened for writing without truncating, so that a file another program holds is left as
// it is; truncated once it is ours.
int OpenForReplacing(const std::string& path, int lockKind, long& error) {
    const int fd = OpenRegular(path, O_WRONLY | O_CREAT, error);
    if (fd < 0) return -1;
    if (::flock(fd, lockKind | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        error = errno == EWOULDBLOCK ? kErrorSharingViolation : Win32Error(errno, path);
        ::close(fd);
        return -1;
    }
    error = 0;
    return fd;
}

// A folder's folders, or its regular files: a FIFO, a device or a socket is no file to list.
// A link is taken as what it leads to.
std::optional<std::vector<std::string>> Entries(const std::string& folder, bool folders) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat info {};
            type = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0 ? DT_UNKNOWN
                   : S_ISDIR(info.st_mode)                               ? DT_DIR
                   : S_ISREG(info.st_mode)                               ? DT_REG
                                                                         : DT_UNKNOWN;
        }
        if (type == (folders ? DT_DIR : DT_REG)) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// The program a word names, as CreateProcess finds it: a path against our own current
// folder, else a name on PATH.
std::string ProgramPath(const std::string& word) {
    // A bare name goes back as it is and is searched on PATH. A relative path is made absolute
    // because Spawn may change the child's folder before the program is loaded: with /home/u
    // current, "tools/x" becomes "/home/u/tools/x" and no longer depends on where the child
    // starts.
    if (word.find('/') == std::string::npos || word[0] == '/') return word;
    char current[4096];
    if (!::getcwd(current, sizeof current)) return word;
    return std::string(current) + "/" + word;
}

// A descriptor that poll reports as readable once the process ends, so that a wait can sleep until
// then. Where the build or the kernel lacks the call the result is -1, and WaitForSingleObject
// looks at short intervals instead.
int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// A process's /proc/<pid>/stat; empty once it has gone, which may happen mid-read.
std::string ProcStat(const char* pid) {
    const int fd = ::open((std::string("/proc/") + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // One read is enough: the fields GroupMembers needs stand near the start of the line, so a cut
    // tail does no harm.
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// The live (not yet ended) processes of a process group, from /proc.
std::uint32_t GroupMembers(pid_t group) {
    // No member at all, not even one ended and not yet collected: no need to look further.
    if (::kill(-group, 0) != 0 && errno == ESRCH) return 0;
    // Each numbered folder in /proc is a process. This is a snapshot: processes may start or end
    // while the folder is being read, so the count is true only for about that moment.
    std::uint32_t count = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string text = ProcStat(entry->d_name);
        // The command's name is in parentheses and may hold blanks: fields after the last ')'.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        // For "812 (my tool) S 1 800 ..." the rest after the bracket is " S 1 800 ...", which
        // gives state S, parent 1 and group 800.
        std::istringstream fields(text.substr(close + 1));
        char state = 0;
        long parent = 0, pgrp = 0;
        fields >> state >> parent >> pgrp;
        // Z (ended, not yet collected) and X (dead) are left out. Otherwise a job whose programs
        // have all ended would seem busy until someone reaped them.
        if (pgrp == group && state != 'Z' && state != 'X') ++count;
    }
    ::closedir(proc);
    return count;
}

// SIGTERM to the group now, SIGKILL to what is left of it after two seconds; the caller
// does not wait for either.
void EndGroup(pid_t group) {
    // The guard matters because of what kill does with small numbers: kill(-1) signals every
    // process we may signal and kill(0) our own group. A group of 0 or 1 must not get through.
    if (group <= 1 || ::kill(-group, SIGTERM) != 0) return;
    // Raised before the thread starts, so that PendingTerminations cannot read 0 between this
    // call's return and the thread's first step.
    ++g_pendingTerminations;
    std::thread([group] {
        const auto deadline = std::chrono::steady_clock::now() + kKillAfter;
        while (std::chrono::steady_clock::now() < deadline) {
            // Looks every 20 ms, so a group that obeys SIGTERM is let go early and not watched for
            // the full two seconds. The thread holds just the group's number, so it does not
            // depend on the platform object or its handles.
            if (GroupMembers(group) == 0) {
                --g_pendingTerminations;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (GroupMembers(group) > 0) ::kill(-group, SIGKILL);
        --g_pendingTerminations;
    }).detach();
}

std::uint32_t MonotonicTick() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}

// When a started program ended, as a tick; -1 until that is known.
using EndMoment = std::shared_ptr<std::atomic<std::int64_t>>;

void RecordEnd(std::atomic<std::int64_t>& moment) {
    std::int64_t unknown = -1;
    moment.compare_exchange_strong(unknown, MonotonicTick());
}

// Takes the moment the program ends as it ends: the window may be held meanwhile (a message
// box up) and look at the program only later.
void WatchEnd(int pidfd, const EndMoment& moment) {
    const int fd = pidfd < 0 ? -1 : ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    std::thread([fd, moment] {
        pollfd ended{fd, POLLIN, 0};
        while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
        RecordEnd(*moment);
        ::close(fd);
    }).detach();
}

// Reaps a started program that nobody waits for, so that it leaves no zombie.
void ReapInBackground(pid_t pid) {
    // One detached thread for each program, blocked in waitpid until that program ends. Nobody
    // else may wait for the same pid, or one of the two would miss its end.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Starts a program that gets no handle and cannot be waited for. False when there are no words or
// the start failed; Shell, StartDetached and ShellExecuteA turn that into their own errors.
bool SpawnDetached(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    std::vector<char*> argv;
    // posix_spawn asks for char* but does not change the text, hence the cast. The pointers lead
    // into words, which must stay unchanged until the call returns; the closing null ends the
    // list.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own detaches the program from our terminal and process group, so signals
    // meant for our group do not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const std::string program = ProgramPath(words[0]);
    const int failed =
        program.find('/') == std::string::npos
            ? ::posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
            : ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (failed) return false;
    ReapInBackground(pid);
    return true;
}

// $HOME, as the games themselves take it; the password file's entry without one; "" when
// the account has no home at all.
std::string UserHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return {};
}

// "" where there is none: never the root folder's ".config".
std::string ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    const std::string home = UserHome();
    return home.empty() ? std::string() : home + "/.config";
}

// Splits a registry path at its backslashes and drops empty parts, so doubled, leading or trailing
// backslashes make no difference.
std::vector<std::string> KeyParts(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    // The added backslash closes the last part, which needs no code of its own after the loop.
    for (char c : path + "\\") {
        if (c != '\\') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

// Checks the pattern of lead and continuation bytes, not the characters they stand for. 0xC3
// shifted right by 5 is 6, so one more byte must follow, and it must begin with the bits 10. A
// stray continuation byte has length 0 and fails, as does a sequence cut off by the end.
bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

// Far above any settings file Zarnith writes; a larger one is no file of ours.
constexpr std::size_t kSettingsFileLimit = 16 * 1024 * 1024;

// The settings file's text, read only where it is a regular file and at most one byte past
// the limit, so that a file with no end (a link to /dev/zero) is told by its size.
struct SettingsText {
    enum Kind { Read, Unreadable, NotOurs } kind = Unreadable;
    std::string text;
};

SettingsText ReadSettingsText(const std::string& path) {
    long error = 0;
    const int fd = OpenRegular(path, O_RDONLY, error);
    struct stat info {};
    if (fd < 0) {
        // A folder in its place is left as it is, as any file that is not ours to read.
        const bool special =
            ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
        return {special ? SettingsText::NotOurs : SettingsText::Unreadable, {}};
    }
    SettingsText result{SettingsText::Read, {}};
    char buffer[65536];
    while (result.text.size() <= kSettingsFileLimit) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.kind = SettingsText::Unreadable;
            break;
        }
        if (got == 0) break;
        result.text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (result.kind == SettingsText::Read && result.text.size() > kSettingsFileLimit)
        result.kind = SettingsText::NotOurs;
    return result;
}

// What QSettings itself would read without complaint may still be a damaged file: a file
// of ours holds UTF-8 lines of sections, comments and key=value only.
bool LooksDamaged(const std::string& text) {
    // A NUL or broken UTF-8 condemns the whole file. After that each line that is not blank or a
    // comment must hold a closing bracket if it opens a section, or else an equals sign; an empty
    // file passes.
    if (text.find('\0') != std::string::npos || !ValidUtf8(text)) return true;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        const char c = line[first];
        if (c == ';' || c == '#') continue;
        if (c == '[') {
            if (line.find(']') == std::string::npos) return true;
            continue;
        }
        if (line.find('=') == std::string::npos) return true;
    }
    return false;
}

// QSettings would write the file on its own at the next turn of the event loop, in the
// middle of a build and with no one to tell when it fails: the store alone says when.
class NoLateWrites : public QObject {
  protected:
    // Returning true stops the event before QSettings acts on it; every other event goes through.
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::UpdateRequest;
    }
};

}  // namespace

// One settings file. A damaged one is moved aside at the first look, and until something
// is written the program's reads fail as a failed load does.
//
// Each value is taken on its own, and refused at once where the file or its folder may not
// be written; the file itself is written when the last key open on it is closed, so that a
// save of many values writes it once (with QSettings that is a lock file, a temporary file
// and two waits for the disk).
struct PosixPlatform::Store {
    std::string path;
    std::unique_ptr<QSettings> settings;
    // While this is set, queries and plain opens answer kErrorBadDb. Creating a key still works,
    // and the first value set clears it.
    bool damaged = false;     // moved aside this run; nothing written since
    bool unreadable = false;  // there, but not ours to read: never written over
    // Groups created in this run. An INI file has no place for a group without values, so a key
    // just created would otherwise not be found when opened again.
    std::vector<std::string> createdGroups;
    // Raised by OpenKey and lowered by RegCloseKey; reaching 0 is what triggers the write.
    int openKeys = 0;
    // Taken since the file was last written.
    std::map<QString, QVariant> pending;
    bool failed = false;  // the last write of the file
    NoLateWrites noLateWrites;

    explicit Store(std::string file) : path(std::move(file)) {
        struct stat info {};
        if (!path.empty() && ::stat(path.c_str(), &info) == 0) {
            const SettingsText read = ReadSettingsText(path);
            if (read.kind == SettingsText::Unreadable) {
                unreadable = true;
            } else if (read.kind == SettingsText::NotOurs || LooksDamaged(read.text)) {
                MoveAside();
            }
        }
        // QSettings reads the file as it is made: never one that is not ours to read.
        if (path.empty() || unreadable) return;
        Open();
        if (!damaged && settings->status() != QSettings::NoError) {
            settings.reset();
            MoveAside();
            Open();
        }
    }

    // Each new QSettings needs the filter installed again, which is why every one is made here.
    void Open() {
        settings = std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat);
        settings->installEventFilter(&noLateWrites);
    }

    // Reads go to settings, so a value is visible to them at once although the file has not been
    // written yet.
    void Set(const QString& key, const QVariant& value) {
        settings->setValue(key, value);
        pending[key] = value;
    }

    // 0, or the error of a file that could not be written: what it was to hold is kept for
    // the next try, made with a fresh QSettings, since one keeps the first error it meets.
    long Write() {
        // After a failure pending is not empty, so the next last close, or WriteStores, tries
        // again even if no new value was set.
        if (pending.empty()) return 0;
        if (failed) {
            Open();
            for (const auto& [key, value] : pending) settings->setValue(key, value);
        }
        // sync writes the file and also takes in changes other programs made to it. Its outcome
        // shows only in status().
        settings->sync();
        failed = settings->status() != QSettings::NoError;
        if (failed) return kErrorCantWrite;
        pending.clear();
        return 0;
    }

    // Kept beside under a name no earlier damaged file has.
    void MoveAside() {
        // For "x.conf" the names tried are "x.conf.bad", then "x.conf.bad.2", "x.conf.bad.3" and
        // so on. If the rename fails the store becomes unreadable, so the damaged file is left as
        // it is and not written over.
        std::string aside = path + ".bad";
        for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n)
            aside = path + ".bad." + std::to_string(n);
        if (::rename(path.c_str(), aside.c_str()) == 0) {
            damaged = true;
        } else {
            unreadable = true;
        }
    }

    bool Writable() const {
        if (path.empty() || unreadable) return false;
        if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
        return true;
    }

    // Whether a value may be taken: the file could be written now.
    bool CanWrite() const {
        if (!Writable()) return false;
        const QString folder = QString::fromStdString(ParentOf(path));
        // Has a lasting effect: the settings folder is created if it is missing. The folder's own
        // write permission is asked for only while there is no file in it.
        if (!QDir().mkpath(folder)) return false;
        return ::access(path.c_str(), F_OK) == 0 || ::access(ParentOf(path).c_str(), W_OK) == 0;
    }

    // A group exists if it was created in this run, lies above one that was, or holds a value or
    // subgroup in the settings. The added "/" keeps "A" from matching "AB": of a created "A/B",
    // "A" is a parent. The empty group exists as soon as any group was created.
    bool GroupExists(const QString& group) {
        for (const std::string& created : createdGroups) {
            const QString made = QString::fromStdString(created);
            if (made == group || made.startsWith(group + "/") || group.isEmpty()) return true;
        }
        settings->beginGroup(group);
        const bool any = !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
        settings->endGroup();
        return any;
    }
};

struct PosixPlatform::Object {
    enum Kind { Key, Process, Thread, Pipe, File, Job } kind;
    // Key
    Store* store = nullptr;
    QString group;
    bool writable = false;
    // Process; one started in a job is the keeper's child, and its end is the keeper's word
    pid_t pid = 0;
    pid_t pgid = 0;
    int pidfd = -1;
    Handle job = 0;
    std::uint32_t kept = 0;  // its id with the keeper
    bool ended = false;
    int status = 0;
    EndMoment endTick;
    std::optional<std::uint32_t> terminatedWith;
    // Job: its programs' ids with the keeper
    std::vector<std::uint32_t> programs;
    // Pipe, File
    int fd = -1;
    bool reading = false;

    explicit Object(Kind k) : kind(k) {}
    // Erasing an object from the table closes its descriptors. Code that closes fd by another
    // route must first set it to -1, as CloseHandle does.
    ~Object() {
        if (fd >= 0) ::close(fd);
        if (pidfd >= 0) ::close(pidfd);
    }
};

PosixPlatform::PosixPlatform() = default;

PosixPlatform::~PosixPlatform() {
    WriteStores();
    for (auto& [handle, object] : objects_)
        if (object->kind == Object::Process && !object->ended && !object->job)
            ReapInBackground(object->pid);
    for (pid_t pid : orphans_) ReapInBackground(pid);
}

// While this is above 0, a SIGKILL may still be due. EndGroup's threads stop with our process, so
// a caller that wants stubborn programs ended should stay until it reads 0.
int PosixPlatform::PendingTerminations() {
    return g_pendingTerminations.load();
}

// Where nobody is left to be told, what the stores have taken still reaches their files.
void PosixPlatform::WriteStores() {
    for (auto& [name, store] : stores_)
        if (store->Write() != 0)
            std::fprintf(stderr, "Zarnith: the settings file %s could not be written\n",
                         store->path.c_str());
}

std::string PosixPlatform::SettingsFile(const std::string& name) {
    const std::string config = ConfigHome();
    return config.empty() ? std::string() : config + "/" + name + "/" + name + ".conf";
}

Handle PosixPlatform::Add(std::unique_ptr<Object> object) {
    // Handles are counted upwards and not taken from a free list, so an old number kept after
    // CloseHandle finds nothing instead of another object.
    const Handle handle = next_++;
    objects_[handle] = std::move(object);
    return handle;
}

PosixPlatform::Object* PosixPlatform::Find(Handle handle, int kind) {
    auto found = objects_.find(handle);
    // A handle of the wrong kind is treated like an unknown one, so passing a pipe where a process
    // belongs fails cleanly. The pointer is good until the handle is closed.
    if (found == objects_.end() || found->second->kind != kind) return nullptr;
    return found->second.get();
}

PosixPlatform::Store* PosixPlatform::StoreOf(const std::string& name) {
    // A store is made at the first use of its name and then kept, so all keys of that name share
    // its pending values, its damage flag and its key count.
    std::unique_ptr<Store>& store = stores_[name];
    if (!store) store = std::make_unique<Store>(SettingsFile(name));
    return store.get();
}

// "Software\<name>\A\B" is group "A/B" of <name>'s file; nothing else is kept.
long PosixPlatform::OpenKey(const std::string& subKey, std::uint32_t access, bool create,
                            Handle& key) {
    key = 0;
    const std::vector<std::string> parts = KeyParts(subKey);
    if (parts.size() < 2 || parts[0] != "Software")
        return create ? kErrorAccessDenied : kErrorFileNotFound;
    Store* store = StoreOf(parts[1]);
    std::string groupPath;
    for (std::size_t i = 2; i < parts.size(); ++i) groupPath += (i > 2 ? "/" : "") + parts[i];
    const QString group = QString::fromStdString(groupPath);
    const bool writes = (access & kWriteAccess) != 0;
    // Without a home there is no file: nothing stored, and nowhere to store it.
    if (store->path.empty()) return create || writes ? kErrorAccessDenied : kErrorFileNotFound;
    if (store->unreadable) return kErrorAccessDenied;
    if (writes && !store->Writable()) return kErrorAccessDenied;
    if (create) {
        store->createdGroups.push_back(groupPath);
    } else {
        if (store->damaged) return kErrorBadDb;
        if (!store->GroupExists(group)) return kErrorFileNotFound;
    }
    auto object = std::make_unique<Object>(Object::Key);
    object->store = store;
    object->group = group;
    object->writable = writes;
    key = Add(std::move(object));
    ++store->openKeys;
    return 0;
}

long PosixPlatform::RegCreateKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                                    Handle& key) {
    if (root != kHkeyCurrentUser) return kErrorInvalidHandle;
    return OpenKey(subKey, access, true, key);
}

long PosixPlatform::RegOpenKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                                  Handle& key) {
    if (root != kHkeyCurrentUser) return kErrorInvalidHandle;
    return OpenKey(subKey, access, false, key);
}

namespace {

QString SettingsKey(const QString& group, const std::string& valueName) {
    // A value in group "A/B" named "Size" has the settings key "A/B/Size"; in the root group it is
    // just "Size".
    const QString name = valueName.empty() ? kDefaultValue : QString::fromStdString(valueName);
    return group.isEmpty() ? name : group + "/" + name;
}

}  // namespace

long PosixPlatform::RegQueryValueExA(Handle key, const std::string& valueName, std::uint32_t& type,
                                     std::span<std::uint8_t> buffer, std::uint32_t& size) {
    Object* object = Find(key, Object::Key);
    if (!object) return kErrorInvalidHandle;
    Store& store = *object->store;
    // Checked here as well as in OpenKey, since a key got by creating it may be open on a damaged
    // store.
    if (store.damaged) return kErrorBadDb;
    const QVariant value = store.settings->value(SettingsKey(object->group, valueName));
    if (!value.isValid()) return kErrorFileNotFound;
    std::string bytes;
    if (value.typeId() == QMetaType::QByteArray) {
        // Any other type: its number, a colon and its bytes as they are.
        const QByteArray raw = value.toByteArray();
        const qsizetype colon = raw.indexOf(':');
        // The first colon ends the number; later ones belong to the data. "4:" and four bytes read
        // back as type 4 with those four bytes. Without a number in front the value was not
        // written by RegSetValueExA.
        if (colon <= 0) return kErrorBadDb;
        type = static_cast<std::uint32_t>(raw.left(colon).toUInt());
        bytes = raw.mid(colon + 1).toStdString();
    } else {
        // QSettings reads an unquoted value with commas, such as one typed into the file by hand,
        // as a list. Joining it makes it one text again.
        const QString text = value.typeId() == QMetaType::QStringList
                                 ? value.toStringList().join(", ")
                                 : value.toString();
        type = kRegSz;
        // The closing NUL is part of a registry string and of its size: "abc" gives 4 bytes.
        bytes = ToAnsi(text.toStdString()) + std::string(1, '\0');
    }
    const std::uint32_t needed = static_cast<std::uint32_t>(bytes.size());
    // The type is set by now, so asking for the size alone tells the type too. In all three
    // outcomes size is the full size needed, not what was copied.
    if (buffer.empty()) {
        size = needed;
        return 0;
    }
    if (buffer.size() < bytes.size()) {
        size = needed;
        return kErrorMoreData;
    }
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    size = needed;
    return 0;
}

long PosixPlatform::RegSetValueExA(Handle key, const std::string& valueName, std::uint32_t type,
                                   std::span<const std::uint8_t> data) {
    Object* object = Find(key, Object::Key);
    if (!object) return kErrorInvalidHandle;
    // Tested for each value, so a caller learns of a read-only file when it sets the value and not
    // only when the key is closed.
    if (!object->writable || !object->store->CanWrite()) return kErrorAccessDenied;
    Store& store = *object->store;
    const std::string bytes(data.begin(), data.end());
    QVariant value;
    // Text is kept as text, readable in the file; what would not read back byte for byte
    // as text is kept as bytes with its type.
    const std::size_t nul = bytes.find('\0');
    const std::string text = bytes.substr(0, nul);
    const QString utf8 = QString::fromStdString(FromAnsi(text));
    // Text form needs type kRegSz, a single NUL as the last byte, and bytes that survive the trip
    // through QString; broken UTF-8 would come back changed. The test for empty is needed: size()
    // - 1 then wraps round to npos, the very value nul has when no NUL is found. All else, say a
    // kRegDword, is stored as "4:" and its bytes.
    if (type == kRegSz && nul == bytes.size() - 1 && !bytes.empty() &&
        ToAnsi(utf8.toStdString()) == text) {
        value = utf8;
    } else {
        value = QByteArray::fromStdString(std::to_string(type) + ":" + bytes);
    }
    store.Set(SettingsKey(object->group, valueName), value);
    // The first value taken ends the damaged state, so reads of this store work again from here.
    store.damaged = false;
    return 0;
}

long PosixPlatform::RegCloseKey(Handle key) {
    Object* object = Find(key, Object::Key);
    if (!object) return kErrorInvalidHandle;
    // Taken before the erase, which destroys the key's object; the store itself lives on in
    // stores_.
    Store& store = *object->store;
    objects_.erase(key);
    // Only the close of the last key can report a failed write. The handle is gone in either case,
    // and the values stay pending.
    return --store.openKeys == 0 ? store.Write() : 0;
}

// Linux's code page for programs, files and their names is UTF-8: what the program calls
// ANSI text is that, so every letter reaches a tool, a file name and the settings whole.
std::string PosixPlatform::ToAnsi(const std::string& utf8) {
    return utf8;
}

std::string PosixPlatform::FromAnsi(const std::string& ansi) {
    return ansi;
}

std::string PosixPlatform::WideCharToMultiByte(CodePage page, const std::string& utf8,
                                               bool& usedDefaultChar) {
    // Nothing can be lost in the ANSI case, where the bytes stay UTF-8. Any other page is
    // converted to code page 437, which may lack letters.
    if (page == CodePage::Ansi) {
        usedDefaultChar = false;
        return utf8;
    }
    return Utf8ToCodePage(utf8, AnsiPage::Cp437, usedDefaultChar);
}

bool PosixPlatform::Spawn(const std::vector<std::string>& words,
                          const std::string& currentDirectory, Handle output, Handle job,
                          ProcessInformation& pi) {
    pi = {};
    for (auto it = orphans_.begin(); it != orphans_.end();) {
        int status = 0;
        it = ::waitpid(*it, &status, WNOHANG) != 0 ? orphans_.erase(it) : it + 1;
    }
    if (words.empty()) return false;
    if (!currentDirectory.empty() && !IsFolder(currentDirectory)) return false;
    Object* pipe = output ? Find(output, Object::Pipe) : nullptr;
    // A file made for writing takes the output as a pipe's write end does.
    if (Object* file = output && !pipe ? Find(output, Object::File) : nullptr;
        file && !file->reading)
        pipe = file;
    if (output && !pipe) return false;
    Object* group = job ? Find(job, Object::Job) : nullptr;
    if (job && !group) return false;

    const std::string program = ProgramPath(words[0]);
    const bool searchPath = program.find('/') == std::string::npos;
    auto process = std::make_unique<Object>(Object::Process);
    process->endTick = std::make_shared<std::atomic<std::int64_t>>(-1);
    pid_t pid = 0;
    if (group) {
        // A job's program runs under the keeper, which finds what a group would miss: a
        // child that calls setsid(), a daemon's double fork.
        const int folder = currentDirectory.empty()
                               ? -1
                               : ::open(currentDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (!currentDirectory.empty() && folder < 0) return false;
        if (!keeper_) keeper_ = std::make_unique<ProcessKeeper>();
        const std::uint32_t kept =
            keeper_->Start(program, searchPath, words, folder, pipe ? pipe->fd : -1, pid);
        if (folder >= 0) ::close(folder);
        if (!kept) return false;
        group->programs.push_back(kept);
        process->job = job;
        process->kept = kept;
        // The keeper's child, but the system tells us of its end as it tells the keeper. Its
        // pid taken again before this would mean it has ended, which the keeper tells too.
        process->pidfd = PidfdOpen(pid);
    } else {
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (pipe) {
            posix_spawn_file_actions_adddup2(&actions, pipe->fd, 1);
            posix_spawn_file_actions_adddup2(&actions, pipe->fd, 2);
        }
        if (!currentDirectory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, currentDirectory.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(
            &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const bool failed =
            searchPath
                ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ) != 0
                : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ) != 0;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (failed) return false;
        process->pidfd = PidfdOpen(pid);
        // The keeper tells a kept program's end as it happens; this one is watched for it.
        WatchEnd(process->pidfd, process->endTick);
    }
    process->pid = pid;
    process->pgid = pid;
    pi.dwProcessId = static_cast<std::uint32_t>(pid);
    pi.hProcess = Add(std::move(process));
    pi.hThread = Add(std::make_unique<Object>(Object::Thread));
    pi.dwThreadId = static_cast<std::uint32_t>(pid);
    return true;
}

bool PosixPlatform::Reap(Object& process, bool block) {
    if (process.ended) return true;
    if (process.job) {
        std::uint32_t tick = 0;
        process.ended = keeper_->Ended(process.kept, process.status, tick);
        if (process.ended) {
            std::int64_t unknown = -1;
            process.endTick->compare_exchange_strong(unknown, tick);
        }
        return process.ended;
    }
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(process.pid, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == process.pid) {
        process.ended = true;
        process.status = status;
    } else if (done < 0) {
        // Reaped elsewhere: it has ended, with no status to tell.
        process.ended = true;
        process.status = 0;
    }
    // Without a watcher, the moment it was seen to have ended.
    if (process.ended && process.endTick) RecordEnd(*process.endTick);
    return process.ended;
}

bool PosixPlatform::CreateProcessA(const std::string& commandLine, std::uint16_t,
                                   const std::string& currentDirectory, ProcessInformation& pi) {
    // The show-window number means nothing here and is dropped. A handle of 0 stands for no
    // captured output and no job.
    return Spawn(CommandWords(commandLine), currentDirectory, 0, 0, pi);
}

bool PosixPlatform::CreateProcessA(const std::string& commandLine, std::uint16_t,
                                   const std::string& currentDirectory, Handle output,
                                   ProcessInformation& pi) {
    return Spawn(CommandWords(commandLine), currentDirectory, output, 0, pi);
}

bool PosixPlatform::CreateProcessInJob(const std::string& commandLine, std::uint16_t,
                                       const std::string& currentDirectory, Handle output,
                                       Handle job, ProcessInformation& pi) {
    return Spawn(CommandWords(commandLine), currentDirectory, output, job, pi);
}

std::uint32_t PosixPlatform::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
    const auto began = std::chrono::steady_clock::now();
    auto left = [&]() -> int {
        if (milliseconds == kInfinite) return -1;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - began)
                               .count();
        return spent >= milliseconds ? 0 : static_cast<int>(milliseconds - spent);
    };
    if (Object* process = Find(handle, Object::Process)) {
        while (!Reap(*process, false)) {
            const int wait = left();
            if (wait == 0) return kWaitTimeout;
            if (process->job) {
                keeper_->AwaitEnd(process->kept, process->pidfd, wait);
            } else if (process->pidfd >= 0) {
                pollfd fd{process->pidfd, POLLIN, 0};
                ::poll(&fd, 1, wait);
            } else {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(wait < 0 || wait > 5 ? 5 : wait));
            }
        }
        return kWaitObject0;
    }
    if (Find(handle, Object::Job)) {
        while (JobActiveProcesses(handle) > 0u) {
            const int wait = left();
            if (wait == 0) return kWaitTimeout;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(wait < 0 || wait > 10 ? 10 : wait));
        }
        return kWaitObject0;
    }
    return kWaitFailed;
}

bool PosixPlatform::CloseHandle(Handle handle) {
    auto found = objects_.find(handle);
    if (found == objects_.end() || found->second->kind == Object::Key) return false;
    Object& object = *found->second;
    if (object.kind == Object::Process && !object.job && !Reap(object, false))
        orphans_.push_back(object.pid);
    if (object.kind == Object::Process && object.job) keeper_->Forget(object.kept);
    // A program the job lets go of ends with all it left.
    for (const std::uint32_t kept : object.programs) keeper_->Release(kept);
    if (object.kind == Object::File && !object.reading && object.fd >= 0) {
        // A file emptied and written again (the build log of a map built before) is written
        // out to the disk when it is closed, ext4's guard for files rewritten in place: a
        // wait of milliseconds at the end of every build, taken off the caller's way. What
        // was written is in the file already.
        std::thread([fd = std::exchange(object.fd, -1)] { ::close(fd); }).detach();
    }
    objects_.erase(found);
    return true;
}

std::uint32_t PosixPlatform::GetTickCount() {
    return MonotonicTick();
}

bool PosixPlatform::GetExitCodeProcess(Handle handle, std::uint32_t& exitCode) {
    Object* process = Find(handle, Object::Process);
    if (!process) return false;
    if (!Reap(*process, false)) {
        exitCode = kStillActive;
    } else if (process->terminatedWith && WIFSIGNALED(process->status)) {
        exitCode = *process->terminatedWith;
    } else if (WIFEXITED(process->status)) {
        exitCode = static_cast<std::uint32_t>(WEXITSTATUS(process->status));
    } else {
        // Ended by a signal nobody here asked for: 128 plus its number, as shells report it, so a
        // segmentation fault (11) gives 139.
        exitCode = 128u + static_cast<std::uint32_t>(WTERMSIG(process->status));
    }
    return true;
}

std::optional<std::uint32_t> PosixPlatform::ProcessEndTick(Handle handle) {
    Object* process = Find(handle, Object::Process);
    if (!process || !Reap(*process, false) || !process->endTick) return std::nullopt;
    const std::int64_t tick = process->endTick->load();
    if (tick < 0) return std::nullopt;
    return static_cast<std::uint32_t>(tick);
}

bool PosixPlatform::TerminateProcess(Handle handle, std::uint32_t exitCode) {
    Object* process = Find(handle, Object::Process);
    // A process that has already ended cannot be ended again, and its real exit code must not be
    // replaced.
    if (!process || Reap(*process, false)) return false;
    process->terminatedWith = exitCode;
    // The signal goes to the whole group, so helpers the program started are ended too. The call
    // returns while they may still be running; WaitForSingleObject tells when the process has
    // gone.
    EndGroup(process->pgid);
    return true;
}

Handle PosixPlatform::CreateJobObjectA() {
    // A job starts without a group; the first program Spawn puts in it supplies one.
    return Add(std::make_unique<Object>(Object::Job));
}

bool PosixPlatform::TerminateJobObject(Handle handle, std::uint32_t exitCode) {
    Object* job = Find(handle, Object::Job);
    if (!job) return false;
    for (auto& [h, object] : objects_)
        if (object->kind == Object::Process && object->job == handle && !Reap(*object, false))
            object->terminatedWith = exitCode;
    for (const std::uint32_t kept : job->programs) keeper_->End(kept);
    return true;
}

// What the keeper counts as each program's: the program and whatever it left.
std::optional<std::uint32_t> PosixPlatform::JobActiveProcesses(Handle handle) {
    Object* job = Find(handle, Object::Job);
    if (!job) return std::nullopt;
    std::uint32_t count = 0;
    for (const std::uint32_t kept : job->programs) count += keeper_->Alive(kept);
    return count;
}

bool PosixPlatform::CreatePipe(Handle& readPipe, Handle& writePipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    auto reader = std::make_unique<Object>(Object::Pipe);
    reader->fd = ends[0];
    reader->reading = true;
    auto writer = std::make_unique<Object>(Object::Pipe);
    writer->fd = ends[1];
    readPipe = Add(std::move(reader));
    writePipe = Add(std::move(writer));
    return true;
}

bool PosixPlatform::PeekNamedPipe(Handle handle, std::uint32_t& available) {
    Object* pipe = Find(handle, Object::Pipe);
    available = 0;
    if (!pipe || !pipe->reading) return false;
    int waiting = 0;
    if (::ioctl(pipe->fd, FIONREAD, &waiting) != 0) return false;
    available = static_cast<std::uint32_t>(waiting);
    if (waiting > 0) return true;
    // Nothing waits, so the question is whether more can come. POLLHUP appears once every write
    // end is closed, ours included: the caller must close its writePipe after starting the
    // program, or the end is not seen.
    pollfd fd{pipe->fd, POLLIN, 0};
    return !(::poll(&fd, 1, 0) == 1 && (fd.revents & POLLHUP));
}

bool PosixPlatform::ReadFile(Handle handle, std::span<std::uint8_t> buffer, std::uint32_t& read) {
    read = 0;
    // Searched without Find because pipes and files are both read here; kinds without a descriptor
    // hold -1 and fail.
    auto found = objects_.find(handle);
    if (found == objects_.end() || found->second->fd < 0) return false;
    ssize_t done;
    do {
        done = ::read(found->second->fd, buffer.data(), buffer.size());
    } while (done < 0 && errno == EINTR);
    // An empty pipe whose writer is still open gives true with 0 bytes. A finished pipe also reads
    // as 0 bytes, so its end must be learnt from PeekNamedPipe.
    if (done < 0) return errno == EAGAIN;
    read = static_cast<std::uint32_t>(done);
    return true;
}

void PosixPlatform::DoEvents() {
    if (host_) host_->DoEvents();
}

// There are no drives: every path names its folder from the root.
void PosixPlatform::ChDrive(const std::string&) {}

void PosixPlatform::ChDir(const std::string& folder) {
    // The current folder belongs to the whole process: relative paths in later calls, and programs
    // started without a folder of their own, follow it. Every failure gets number 76, and an empty
    // name is one.
    if (folder.empty() || ::chdir(folder.c_str()) != 0) throw RuntimeError(76, "Path not found");
}

void PosixPlatform::Shell(const std::string& commandLine, ShellWindow) {
    // Any failed start, an empty command included, is reported as 53.
    if (!SpawnDetached(CommandWords(commandLine))) throw RuntimeError(53, "File not found");
}

// A composed command's words are the program's argv as they are: nothing is parsed back.
void PosixPlatform::StartDetached(const CommandLine& command, ShellWindow) {
    if (!SpawnDetached(CommandWords(command))) throw RuntimeError(53, "File not found");
}

bool PosixPlatform::StartProcess(const CommandLine& command, std::uint16_t,
                                 const std::string& currentDirectory, Handle output, Handle job,
                                 ProcessInformation& pi) {
    return Spawn(CommandWords(command), currentDirectory, output, job, pi);
}

std::unique_ptr<StageProcess> PosixPlatform::StartStage(const StageStart& start) {
    return PosixStage::Start(*this, start);
}

PathStyle PosixPlatform::Paths() {
    return kPosixPaths;
}

MsgBoxResult PosixPlatform::MsgBox(const std::string& text, MsgBoxButtons buttons,
                                   const std::string& title) {
    // Without a host there is no window to ask in: the text goes to standard error and the
    // question gets its default answer, which is Yes for YesNo but No for YesNoDefaultNo.
    if (host_) return host_->MsgBox(text, buttons, title);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    switch (buttons) {
        case MsgBoxButtons::OK:
            return MsgBoxResult::OK;
        case MsgBoxButtons::YesNo:
            return MsgBoxResult::Yes;
        case MsgBoxButtons::YesNoDefaultNo:
            return MsgBoxResult::No;
    }
    return MsgBoxResult::OK;
}

OpenFileResult PosixPlatform::ShowOpen(const OpenFileRequest& request) {
    if (host_) return host_->ShowOpen(request);
    // The default result is Cancelled, so without a host the caller sees a dialog the user closed.
    return {};
}

OpenFileResult PosixPlatform::ShowFolder(const FolderRequest& request) {
    if (host_) return host_->ShowFolder(request);
    return {};
}

std::vector<std::string> PosixPlatform::ProgramSearchFolders() {
    if (programSearchFolders_) return *programSearchFolders_;
    std::vector<std::string> folders;
    const char* path = std::getenv("PATH");
    if (!path) return folders;
    // An empty entry is the current folder to a shell; a program found there would be a
    // chance of where Zarnith was started, so only absolute folders count.
    for (const QString& folder : QString::fromLocal8Bit(path).split(':', Qt::SkipEmptyParts))
        if (folder.startsWith('/')) folders.push_back(folder.toStdString());
    return folders;
}

std::string PosixPlatform::HomeFolder() {
    return UserHome();
}

// The desktop's own opener; it answers for itself, so a started one counts as done.
std::intptr_t PosixPlatform::ShellExecuteA(const std::string&, const std::string& file) {
    // The missing file is checked first because xdg-open would start anyway and its complaint
    // would not come back. 42 has no meaning beyond being above 32; 31 says that the opener could
    // not be started.
    if (::access(file.c_str(), F_OK) != 0) return 2;
    return SpawnDetached({"xdg-open", file}) ? 42 : 31;
}

bool PosixPlatform::ShowTextFile(const std::string& path) {
    if (!host_) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    return host_->ShowText(path, text);
}

bool PosixPlatform::FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::uint64_t> PosixPlatform::LastWriteTime(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return std::nullopt;
    // Nanoseconds since 1970, so two writes within the same second can still differ: 1.5 seconds
    // is 1500000000.
    return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000ULL +
           static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
}

std::optional<std::vector<std::string>> PosixPlatform::FolderFiles(const std::string& folder) {
    return Entries(folder, false);
}

std::optional<std::vector<std::string>> PosixPlatform::FolderSubfolders(const std::string& folder) {
    return Entries(folder, true);
}

bool PosixPlatform::MakeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return IsFolder(folder);
}

bool PosixPlatform::FolderWritable(const std::string& folder) {
    return !folder.empty() && IsFolder(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void PosixPlatform::End() {
    // _Exit runs no destructors and flushes no streams, so the settings and buffered output are
    // written out by hand first.
    WriteStores();
    std::fflush(nullptr);
    std::_Exit(0);
}

AppVersion PosixPlatform::Version() {
    return {ZARNITH_VERSION_MAJOR, ZARNITH_VERSION_MINOR, ZARNITH_VERSION_PATCH};
}

void PosixPlatform::WriteBinaryFile(const std::string& path, const std::string& bytes) {
    long error = 0;
    // The exclusive lock keeps readers that come through OpenFileForReading out until all bytes
    // are written; closing the descriptor releases it. The close comes before the throw so that a
    // failure leaks nothing.
    const int fd = OpenForReplacing(path, LOCK_EX, error);
    if (fd < 0) throw RuntimeError(75, FileErrorText(error));
    error = WriteAll(fd, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ::close(fd);
    if (error) throw RuntimeError(75, FileErrorText(error));
}

Handle PosixPlatform::CreateFileA(const std::string& path, long& error) {
    // A shared lock, so that OpenFileForReading can open the file while it is still being written,
    // while WriteBinaryFile on it is refused until the handle's descriptor is closed.
    const int fd = OpenForReplacing(path, LOCK_SH, error);
    if (fd < 0) return 0;
    auto file = std::make_unique<Object>(Object::File);
    file->fd = fd;
    return Add(std::move(file));
}

long PosixPlatform::WriteFile(Handle handle, std::span<const std::uint8_t> data) {
    Object* file = Find(handle, Object::File);
    // A handle from OpenFileForReading is refused here, since its descriptor cannot be written to.
    if (!file || file->reading) return kErrorInvalidHandle;
    return WriteAll(file->fd, data.data(), data.size());
}

std::string PosixPlatform::FormatMessageA(long error) {
    // Fixed English sentences for the common results of Win32Error. A number without one is named
    // as it is: 31 gives "System error 31."
    switch (error) {
        case 0:
            return "The operation completed successfully.";
        case kErrorFileNotFound:
            return "The system cannot find the file specified.";
        case kErrorPathNotFound:
            return "The system cannot find the path specified.";
        case kErrorAccessDenied:
            return "Access is denied.";
        case kErrorSharingViolation:
            return "The process cannot access the file because it is being used by another "
                   "process.";
        case kErrorDiskFull:
            return "There is not enough space on the disk.";
        case kErrorFilenameTooLong:
            return "The filename or extension is too long.";
        default:
            return "System error " + std::to_string(error) + ".";
    }
}

Handle PosixPlatform::OpenFileForReading(const std::string& path, long& error) {
    const int fd = OpenRegular(path, O_RDONLY, error);
    if (fd < 0) return 0;
    if (!LockShared(fd)) {
        error = kErrorSharingViolation;
        ::close(fd);
        return 0;
    }
    error = 0;
    auto file = std::make_unique<Object>(Object::File);
    file->fd = fd;
    file->reading = true;
    return Add(std::move(file));
}

std::optional<std::uint64_t> PosixPlatform::GetFileSizeEx(Handle handle) {
    Object* file = Find(handle, Object::File);
    struct stat info {};
    // Asked of the open descriptor, so the answer is the size at this moment and belongs to the
    // opened file even if its name has since gone to another.
    if (!file || ::fstat(file->fd, &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool PosixPlatform::ReadFileAt(Handle handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
                               std::uint32_t& read) {
    read = 0;
    Object* file = Find(handle, Object::File);
    if (!file) return false;
    while (read < buffer.size()) {
        // pread takes its own offset and leaves the descriptor's position alone, so calls do not
        // disturb each other. A short read is continued: 100 bytes from 1000 that bring 60 go on
        // with 40 from 1060. Only the end of the file stops it early, with true and the smaller
        // count.
        const ssize_t done = ::pread(file->fd, buffer.data() + read, buffer.size() - read,
                                     static_cast<off_t>(offset + read));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        if (done == 0) break;
        read += static_cast<std::uint32_t>(done);
    }
    return true;
}

}  // namespace zarnith
