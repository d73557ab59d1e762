// The stage processes' contract against the in-memory machine, the same checks as the real
// platform's.
#include <gtest/gtest.h>

#include "contract/process_contract.h"
#include "platform/memory/memory_machine.h"
#include "platform/windows_stage.h"

namespace zarnith {
namespace {

// Runs the shared process checks on a simulated machine, then compares what the machine recorded
// as closed or terminated. The fixture registers each program with the machine before returning
// the StageStart that names it. Names and titles are numbered from 1 in each new fixture, which is
// why the tests can expect exact texts.
class MemoryProcessFixture : public contract::ProcessFixture {
  public:
    // Called here and not left to the base destructor, which runs only after machine_ is gone.
    ~MemoryProcessFixture() override { EndStarted(); }
    Platform& platform() override { return machine_; }
    StageStart Program(const std::string& title, bool shown) override {
        const std::string program = NewProgram();
        // A program that is not shown is registered with an empty title, though the StageStart
        // carries the title either way.
        machine_.AddProgram(program, 60000, shown ? title : "");
        return {CommandLine().Quoted(program), "c:\\windows", false, false, title};
    }
    void AwaitWindows(const std::string&, int) override {}
    std::string UniqueTitle() override { return "Title " + std::to_string(++titles_); }
    StageStart ProgramWithChild() override {
        const std::string program = NewProgram();
        machine_.AddProgram(program, 60000, "");
        machine_.AddChild(program, 120000, "\"C:\\Tools\\child.exe\"");
        return {CommandLine().Quoted(program), "c:\\windows", true};
    }
    std::optional<std::uint32_t> Running(StageProcess& stage) override {
        // The cast is unchecked: the stage must be one that this fixture's machine started.
        return machine_.JobActiveProcesses(
            static_cast<WindowsStage<MemoryMachine>&>(stage).Group());
    }
    std::string FolderOfLength(std::size_t length) override {
        // A backslash goes in wherever the size is a multiple of 100, so no folder name passes 99
        // characters. For 250, backslashes land at indexes 100 and 200 and 49 d's follow. A length
        // under 7 still gives the 7 characters of the start.
        std::string folder = "C:\\Long";
        while (folder.size() < length) folder += folder.size() % 100 ? 'd' : '\\';
        machine_.MakeFolder(folder);
        return folder;
    }
    StageStart ProgramIn(const std::string& folder) override {
        const std::string program = NewProgram();
        machine_.AddProgram(program, 60000, "");
        return {CommandLine().Quoted(program), folder};
    }

    std::string NewProgram() { return "C:\\Tools\\p" + std::to_string(++programs_) + ".exe"; }

    MemoryMachine machine_;
    int programs_ = 0, titles_ = 0;
};

TEST(ProcessContractMemory, CloseReachesOnlyTheStagesOwnWindow) {
    MemoryProcessFixture fixture;
    contract::CheckCloseReachesOnlyTheStagesOwnWindow(fixture);
    EXPECT_EQ(fixture.machine_.Closed(), (std::vector<std::string>{"Title 1", "Title 1"}));
}

TEST(ProcessContractMemory, EndEndsTheProgram) {
    MemoryProcessFixture fixture;
    contract::CheckEndEndsTheProgram(fixture);
    EXPECT_EQ(fixture.machine_.Terminated(),
              (std::vector<std::string>{"\"C:\\Tools\\p1.exe\"", "\"C:\\Tools\\p2.exe\""}));
    // Only a running program can be ended, and only once.
    StageProcess* stage = fixture.Start(fixture.Program("", false));
    // This is p3: waiting out its 60000 lets it finish by itself, so End returns false and the
    // list stays at two.
    ASSERT_TRUE(stage);
    stage->Wait(60000);
    EXPECT_FALSE(stage->End());
    EXPECT_EQ(fixture.machine_.Terminated().size(), 2u);
}

TEST(ProcessContractMemory, EndTreeEndsEveryProgramOfTheStage) {
    MemoryProcessFixture fixture;
    contract::CheckEndTreeEndsEveryProgramOfTheStage(fixture);
    EXPECT_EQ(fixture.machine_.Terminated(),
              (std::vector<std::string>{"\"C:\\Tools\\p1.exe\"", "\"C:\\Tools\\child.exe\""}));
    EXPECT_TRUE(fixture.machine_.StillRunning().empty());
}

TEST(ProcessContractMemory, TheEndIsTimedAsItHappened) {
    MemoryProcessFixture fixture;
    contract::CheckTheEndIsTimedAsItHappened(fixture);
}

// FolderOfLength also makes the folder in the machine, so a refusal cannot come from its being
// absent.
TEST(ProcessContractMemory, AFolderTooLongToBeCurrentIsRefused) {
    MemoryProcessFixture fixture;
    contract::CheckAFolderTooLongToBeCurrentIsRefused(fixture);
}

}  // namespace
}  // namespace zarnith
