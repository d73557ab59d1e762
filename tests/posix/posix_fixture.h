// A temporary folder of the test's own, and settings kept inside it, never the user's.
#pragma once

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/run_observer.h"

namespace zarnith::posix_test {

// /proc/<pid>/stat, read with one call: a process may go while it is read.
inline std::string ProcStat(pid_t pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
    if (fd < 0) return {};
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// Gone, or ended and waiting only for its parent (the system's) to collect it.
inline bool ProcessGone(pid_t pid) {
    const std::string text = ProcStat(pid);
    if (text.empty()) return true;
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() &&
           (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zarnith-posix-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "no temporary folder";
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A file's bytes; "" when it cannot be read.
inline std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An environment variable set for the guard's life, then as it was (or unset).
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The body in a child of its own, ended by an alarm after 20 s and kept to 1 GiB of data,
// so that an open that blocks or a read with no end fails the test instead of hanging it or
// filling the memory. It passes when the body returns with no failure (the child then exits
// with a status of its own, which no End() of the program's gives). The child's failures are
// told on its standard error, which the parent shows.
inline void Bounded(const std::function<void()>& body) {
    constexpr int kReturned = 42;
    const auto run = [&] {
        ::alarm(20);
        const rlimit data{1u << 30, 1u << 30};
        ::setrlimit(RLIMIT_DATA, &data);
        ::testing::TestPartResultArray failures;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            try {
                body();
            } catch (const std::exception& thrown) {
                ADD_FAILURE() << "threw: " << thrown.what();
            } catch (...) {
                ADD_FAILURE() << "threw";
            }
        }
        for (int i = 0; i < failures.size(); ++i) {
            const ::testing::TestPartResult& failure = failures.GetTestPartResult(i);
            std::fprintf(stderr, "%s:%d: %s\n", failure.file_name() ? failure.file_name() : "?",
                         failure.line_number(), failure.message());
        }
        std::fflush(stderr);
        std::_Exit(failures.size() > 0 ? 1 : kReturned);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(kReturned), "");
}

// A file that may be read but not written, for the guard's life: its permissions say so,
// and where they refuse nothing (to root) its immutable flag does. Written() tells whether
// neither could be arranged.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {
        EXPECT_EQ(::chmod(path_.c_str(), 0444), 0) << path_;
        if (::access(path_.c_str(), W_OK) == 0) immutable_ = SetImmutable(true);
    }
    ~ReadOnlyFile() {
        if (immutable_) SetImmutable(false);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool Writable() const { return ::access(path_.c_str(), W_OK) == 0; }

  private:
    bool SetImmutable(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::string path_;
    bool immutable_ = false;
};

// XDG_CONFIG_HOME points into a temporary folder for the fixture's life.
class OwnConfigHome {
  public:
    std::string Config() const { return folder_.path() + "/config"; }

  private:
    TempFolder folder_;
    ScopedEnv config_{"XDG_CONFIG_HOME", folder_.path() + "/config"};
};

// A build's observer that keeps what it is told; its user presses nothing and answers No.
class TellingObserver : public RunObserver {
  public:
    void ShowStageTime(const StageRow&, const std::string&) override {}
    void MarkStage(const StageRow&, bool) override {}
    void ShowOutputLine(const std::string&) override {}
    void ShowRunning(bool) override {}
    void Tell(const std::string& text) override { told.push_back(text); }
    bool Confirm(const std::string&) override { return false; }
    bool CancelPressed() override { return false; }
    void ClearCancel() override {}
    bool Closed() override { return false; }
    bool GameWanted() override { return gameWanted; }
    bool gameWanted = true;
    std::vector<std::string> told;
};

}  // namespace zarnith::posix_test
