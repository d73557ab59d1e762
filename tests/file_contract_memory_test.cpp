// The files' contract against the in-memory machine, the same checks as the real platform's.
#include <gtest/gtest.h>

#include "contract/file_contract.h"
#include "platform/memory/memory_machine.h"

namespace zarnith {
namespace {

// Lets the shared contract checks run on a MemoryMachine: platform() hands them the machine, and
// the other overrides arrange its files. Each test builds its own fixture, so the folders and
// locks of one test do not reach the next.
class MemoryFileFixture : public contract::FileFixture {
  public:
    // machine_ is already built when this body runs. The virtual Folder() called here resolves to
    // this class's version, which is enough because it uses no member.
    MemoryFileFixture() { machine_.MakeFolder(Folder()); }
    Platform& platform() override { return machine_; }
    std::string Folder() override { return "C:\\Games\\Quake3\\baseq3\\maps"; }
    void MakeFolder(const std::string& path) override { machine_.MakeFolder(path); }
    // The fixture has no call that lets go of the file again.
    void HoldOpen(const std::string& path) override { machine_.LockFile(path, true); }
    // Every write moves a file's time on: an earlier one is always older.
    void AgeFile(const std::string&) override {}

  private:
    MemoryMachine machine_;
};

TEST(FileContractMemory, FilesThatCannotBeReplacedAreRefused) {
    MemoryFileFixture fixture;
    contract::CheckFilesThatCannotBeReplacedAreRefused(fixture);
}

TEST(FileContractMemory, TheCurrentFolderChangesOnlyWhenAsked) {
    MemoryFileFixture fixture;
    contract::CheckTheCurrentFolderChangesOnlyWhenAsked(fixture);
}

TEST(FileContractMemory, FilesAreReadAtAnyOffset) {
    MemoryFileFixture fixture;
    contract::CheckFilesAreReadAtAnyOffset(fixture);
}

TEST(FileContractMemory, TheShellRefusesAMissingFile) {
    MemoryFileFixture fixture;
    contract::CheckTheShellRefusesAMissingFile(fixture);
}

// Any ageing this check asks for does nothing here, so the order of times rests on the machine's
// writes alone.
TEST(FileContractMemory, TheLastWriteTimeChangesOnlyWithAWrite) {
    MemoryFileFixture fixture;
    contract::CheckTheLastWriteTimeChangesOnlyWithAWrite(fixture);
}

TEST(FileContractMemory, AFoldersEntriesAreListedByKind) {
    MemoryFileFixture fixture;
    contract::CheckAFoldersEntriesAreListedByKind(fixture);
}

TEST(FileContractMemory, ThePathRulesReachTheFiles) {
    MemoryFileFixture fixture;
    contract::CheckThePathRulesReachTheFiles(fixture);
}

}  // namespace
}  // namespace zarnith
