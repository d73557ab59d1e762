// The processes' and windows' contract against the in-memory machine, the same checks as
// the real platform's.
#include <gtest/gtest.h>

#include "contract/process_contract.h"
#include "platform/memory/memory_machine.h"

namespace zarnith {
namespace {

class MemoryProcessFixture : public contract::ProcessFixture {
  public:
    Platform& platform() override { return machine_; }
    ProcessInformation Start(const std::string& title, bool captured) override {
        const std::string program = "C:\\Tools\\p" + std::to_string(++programs_) + ".exe";
        machine_.AddProgram(program, 60000, title);
        ProcessInformation pi;
        const std::string command = "\"" + program + "\"";
        Handle read = 0, write = 0;
        if (captured) {
            EXPECT_TRUE(machine_.CreatePipe(read, write));
            EXPECT_TRUE(machine_.CreateProcessA(command, kSwHide, "c:\\windows", write, pi));
            machine_.CloseHandle(write);
        } else {
            EXPECT_TRUE(machine_.CreateProcessA(command, kSwHide, "c:\\windows", pi));
        }
        return pi;
    }
    void AwaitWindows(const std::string&, int) override {}
    std::string UniqueTitle() override { return "Title " + std::to_string(++titles_); }
    ProcessInformation StartWithChild(Handle job) override {
        const std::string program = "C:\\Tools\\p" + std::to_string(++programs_) + ".exe";
        machine_.AddProgram(program, 60000, "");
        machine_.AddChild(program, 120000, "\"C:\\Tools\\child.exe\"");
        ProcessInformation pi;
        Handle read = 0, write = 0;
        EXPECT_TRUE(machine_.CreatePipe(read, write));
        EXPECT_TRUE(machine_.CreateProcessInJob("\"" + program + "\"", kSwHide, "c:\\windows",
                                                write, job, pi));
        machine_.CloseHandle(write);
        return pi;
    }

    std::string FolderOfLength(std::size_t length) override {
        std::string folder = "C:\\Long";
        while (folder.size() < length) folder += folder.size() % 100 ? 'd' : '\\';
        machine_.MakeFolder(folder);
        return folder;
    }
    bool StartIn(const std::string& folder, ProcessInformation& pi) override {
        const std::string program = "C:\\Tools\\p" + std::to_string(++programs_) + ".exe";
        machine_.AddProgram(program, 60000, "");
        return machine_.CreateProcessInJob("\"" + program + "\"", kSwHide, folder, 0, 0, pi);
    }

    MemoryMachine machine_;
    int programs_ = 0, titles_ = 0;
};

TEST(ProcessContractMemory, WindowsOfATitleNameTheirPrograms) {
    MemoryProcessFixture fixture;
    contract::CheckWindowsOfATitleNameTheirPrograms(fixture);
}

TEST(ProcessContractMemory, TerminateEndsTheProgram) {
    MemoryProcessFixture fixture;
    contract::CheckTerminateEndsTheProgram(fixture);
    EXPECT_EQ(fixture.machine_.Terminated(),
              (std::vector<std::string>{"\"C:\\Tools\\p1.exe\"", "\"C:\\Tools\\p2.exe\""}));
    // Only a running program can be ended, and only once.
    ProcessInformation pi = fixture.Start("", false);
    fixture.machine_.WaitForSingleObject(pi.hProcess, 60000);
    EXPECT_FALSE(fixture.machine_.TerminateProcess(pi.hProcess, 1));
    EXPECT_EQ(fixture.machine_.Terminated().size(), 2u);
}

TEST(ProcessContractMemory, AJobEndsEveryProgramInIt) {
    MemoryProcessFixture fixture;
    contract::CheckAJobEndsEveryProgramInIt(fixture);
    EXPECT_EQ(fixture.machine_.Terminated(),
              (std::vector<std::string>{"\"C:\\Tools\\p1.exe\"", "\"C:\\Tools\\child.exe\""}));
    EXPECT_TRUE(fixture.machine_.StillRunning().empty());
}

TEST(ProcessContractMemory, TheEndIsTimedAsItHappened) {
    MemoryProcessFixture fixture;
    contract::CheckTheEndIsTimedAsItHappened(fixture);
}

TEST(ProcessContractMemory, AFolderTooLongToBeCurrentIsRefused) {
    MemoryProcessFixture fixture;
    contract::CheckAFolderTooLongToBeCurrentIsRefused(fixture);
}

}  // namespace
}  // namespace zarnith
