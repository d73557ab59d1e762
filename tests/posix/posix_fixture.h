// A temporary folder of the test's own, and settings kept inside it, never the user's.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
