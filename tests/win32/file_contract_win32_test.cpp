// The files' contract against the real platform (under Wine, or Windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "contract/file_contract.h"
#include "platform/win32/win32_platform.h"

namespace zarnith {
namespace {

namespace fs = std::filesystem;

// The folder's name holds only the process id, so the tests of one process use the same name in
// turn. Each fixture must therefore empty and remove the folder before the next one is made.
class Win32FileFixture : public contract::FileFixture {
  public:
    Win32FileFixture() {
        char temp[MAX_PATH];
        ::GetTempPathA(MAX_PATH, temp);
        // GetTempPathA ends its path with a backslash, so the name is added without one.
        folder_ = std::string(temp) + "zarnith-files-" + std::to_string(::GetCurrentProcessId());
        fs::create_directories(folder_);
        char current[MAX_PATH];
        ::GetCurrentDirectoryA(MAX_PATH, current);
        current_ = current;
    }
    ~Win32FileFixture() override {
        // The test's own folder is let go before it is removed.
        ::SetCurrentDirectoryA(current_.c_str());
        // These handles share nothing, so a file still held here could not be deleted by
        // remove_all.
        for (HANDLE held : held_) ::CloseHandle(held);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    Platform& platform() override { return platform_; }
    std::string Folder() override { return folder_; }
    void MakeFolder(const std::string& path) override { fs::create_directories(path); }
    void HoldOpen(const std::string& path) override {
        // A share mode of 0 makes other attempts to open the file fail until the handle is closed.
        // OPEN_ALWAYS makes the file if it is not there yet.
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A fatal check leaves only this function, but it does so before an invalid handle can get
        // into held_.
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        held_.push_back(file);
    }
    void AgeFile(const std::string& path) override {
        // The right to write attributes is enough to set the time; the content is not touched, and
        // a missing file is not created.
        HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // The fields run year, month, day of the week, day, hour: noon UTC on Monday, 1 January
        // 2001.
        const SYSTEMTIME longAgo{2001, 1, 1, 1, 12, 0, 0, 0};
        FILETIME written{};
        ::SystemTimeToFileTime(&longAgo, &written);
        // The two nulls leave the creation and last access times as they are.
        EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
        ::CloseHandle(file);
    }

  private:
    Win32Platform platform_;
    std::string folder_, current_;
    std::vector<HANDLE> held_;
};

TEST(FileContractWin32, FilesThatCannotBeReplacedAreRefused) {
    Win32FileFixture fixture;
    contract::CheckFilesThatCannotBeReplacedAreRefused(fixture);
}

TEST(FileContractWin32, TheCurrentFolderChangesOnlyWhenAsked) {
    Win32FileFixture fixture;
    contract::CheckTheCurrentFolderChangesOnlyWhenAsked(fixture);
}

TEST(FileContractWin32, FilesAreReadAtAnyOffset) {
    Win32FileFixture fixture;
    contract::CheckFilesAreReadAtAnyOffset(fixture);
}

TEST(FileContractWin32, TheShellRefusesAMissingFile) {
    Win32FileFixture fixture;
    contract::CheckTheShellRefusesAMissingFile(fixture);
}

TEST(FileContractWin32, TheLastWriteTimeChangesOnlyWithAWrite) {
    Win32FileFixture fixture;
    contract::CheckTheLastWriteTimeChangesOnlyWithAWrite(fixture);
}

TEST(FileContractWin32, AFoldersEntriesAreListedByKind) {
    Win32FileFixture fixture;
    contract::CheckAFoldersEntriesAreListedByKind(fixture);
}

TEST(FileContractWin32, ThePathRulesReachTheFiles) {
    Win32FileFixture fixture;
    contract::CheckThePathRulesReachTheFiles(fixture);
}

}  // namespace
}  // namespace zarnith
