// The files' contract against the Linux machine, the same checks as the other platforms'.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "contract/file_contract.h"
#include "platform/posix/posix_platform.h"
#include "posix_fixture.h"

namespace zarnith {
namespace {

// Runs the shared file checks against the real Linux platform: each test builds a fixture of its
// own and hands it to one check, which reaches the machine only through the fixture's overrides.
// The current folder belongs to the whole process and a held lock lasts as long as its descriptor,
// so the constructor notes the folder and the destructor returns to it and closes what was held.
// That body runs before the members are destroyed, so the temporary folder is no longer the
// current one when it is removed.
class PosixFileFixture : public contract::FileFixture {
  public:
    PosixFileFixture() {
        char current[4096];
        if (::getcwd(current, sizeof current)) current_ = current;
    }
    ~PosixFileFixture() override {
        if (!current_.empty() && ::chdir(current_.c_str()) != 0) ADD_FAILURE() << current_;
        for (int fd : held_) ::close(fd);
    }
    Platform& platform() override { return platform_; }
    std::string Folder() override { return folder_.path(); }
    std::string Separator() override { return "/"; }
    void MakeFolder(const std::string& path) override { std::filesystem::create_directories(path); }
    // Holding a file "sharing nothing" is an exclusive lock on it.
    void HoldOpen(const std::string& path) override {
        // O_CLOEXEC keeps the descriptor out of programs started meanwhile; a copy there would
        // keep the lock alive after the fixture closed its own.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << path;
        // The lock goes with the last close, so the descriptor stays open until the destructor.
        held_.push_back(fd);
    }
    void AgeFile(const std::string& path) override {
        // The pair is the last access and the last write, both set to noon UTC.
        const timespec longAgo[2] = {{978350400, 0}, {978350400, 0}};  // 2001-01-01
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0) << path;
    }

  private:
    posix_test::TempFolder folder_;
    PosixPlatform platform_;
    std::string current_;
    std::vector<int> held_;
};

TEST(FileContractPosix, FilesThatCannotBeReplacedAreRefused) {
    PosixFileFixture fixture;
    contract::CheckFilesThatCannotBeReplacedAreRefused(fixture);
}

TEST(FileContractPosix, TheCurrentFolderChangesOnlyWhenAsked) {
    PosixFileFixture fixture;
    contract::CheckTheCurrentFolderChangesOnlyWhenAsked(fixture);
}

TEST(FileContractPosix, FilesAreReadAtAnyOffset) {
    PosixFileFixture fixture;
    contract::CheckFilesAreReadAtAnyOffset(fixture);
}

TEST(FileContractPosix, TheShellRefusesAMissingFile) {
    PosixFileFixture fixture;
    contract::CheckTheShellRefusesAMissingFile(fixture);
}

TEST(FileContractPosix, TheLastWriteTimeChangesOnlyWithAWrite) {
    PosixFileFixture fixture;
    contract::CheckTheLastWriteTimeChangesOnlyWithAWrite(fixture);
}

TEST(FileContractPosix, AFoldersEntriesAreListedByKind) {
    PosixFileFixture fixture;
    contract::CheckAFoldersEntriesAreListedByKind(fixture);
}

}  // namespace
}  // namespace zarnith
