#include "contract/process_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace zarnith::contract {

ProcessFixture::~ProcessFixture() = default;

std::string ProcessFixture::FolderOfLength(std::size_t) {
    ADD_FAILURE() << "not a Windows machine";
    return {};
}

bool ProcessFixture::StartIn(const std::string&, ProcessInformation&) {
    ADD_FAILURE() << "not a Windows machine";
    return false;
}

namespace {

// Only a hang takes this long.
constexpr std::uint32_t kPatience = 30000;

std::vector<Handle> WindowsTitled(Platform& platform, const std::string& title) {
    std::vector<Handle> windows;
    Handle window = 0;
    while ((window = platform.FindWindowExA(0, window, title)) != 0 && windows.size() < 100)
        windows.push_back(window);
    return windows;
}

std::vector<std::uint32_t> Owners(Platform& platform, const std::vector<Handle>& windows) {
    std::vector<std::uint32_t> owners;
    for (Handle window : windows) {
        std::uint32_t process = 0;
        EXPECT_NE(platform.GetWindowThreadProcessId(window, &process), 0u);
        owners.push_back(process);
    }
    std::sort(owners.begin(), owners.end());
    return owners;
}

}  // namespace

void CheckWindowsOfATitleNameTheirPrograms(ProcessFixture& fixture) {
    Platform& platform = fixture.platform();
    const std::string title = fixture.UniqueTitle();
    const ProcessInformation first = fixture.Start(title);
    const ProcessInformation second = fixture.Start(title, true);
    const ProcessInformation console = fixture.Start("");
    ASSERT_NE(first.dwProcessId, 0u);
    EXPECT_NE(first.dwProcessId, second.dwProcessId);
    EXPECT_NE(console.dwProcessId, 0u);
    fixture.AwaitWindows(title, 2);

    std::vector<std::uint32_t> both = {first.dwProcessId, second.dwProcessId};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(Owners(platform, WindowsTitled(platform, title)), both);
    EXPECT_TRUE(WindowsTitled(platform, title + " (none)").empty());
    std::uint32_t process = 99;
    EXPECT_EQ(platform.GetWindowThreadProcessId(0, &process), 0u);
    EXPECT_EQ(process, 0u);

    // The first one's window closed, the search finds the second one's alone.
    const std::vector<Handle> windows = WindowsTitled(platform, title);
    for (Handle window : windows) {
        std::uint32_t owner = 0;
        platform.GetWindowThreadProcessId(window, &owner);
        std::uintptr_t answer = 0;
        if (owner == first.dwProcessId) {
            EXPECT_NE(platform.SendMessageTimeoutA(window, kWmClose, 0, 0, kSmtoAbortIfHung,
                                                   kPatience, answer),
                      0);
        }
    }
    ASSERT_EQ(platform.WaitForSingleObject(first.hProcess, kPatience), kWaitObject0);
    fixture.AwaitWindows(title, 1);
    EXPECT_EQ(Owners(platform, WindowsTitled(platform, title)),
              std::vector<std::uint32_t>{second.dwProcessId});
}

void CheckTerminateEndsTheProgram(ProcessFixture& fixture) {
    Platform& platform = fixture.platform();
    for (const std::string& title : {std::string(), fixture.UniqueTitle()}) {
        SCOPED_TRACE(title.empty() ? "without a window" : "with a window");
        const ProcessInformation pi = fixture.Start(title);
        if (!title.empty()) fixture.AwaitWindows(title, 1);
        EXPECT_EQ(platform.WaitForSingleObject(pi.hProcess, 0), kWaitTimeout);
        EXPECT_TRUE(platform.TerminateProcess(pi.hProcess, 1));
        EXPECT_EQ(platform.WaitForSingleObject(pi.hProcess, kPatience), kWaitObject0);
    }
}

void CheckAJobEndsEveryProgramInIt(ProcessFixture& fixture) {
    Platform& platform = fixture.platform();
    const Handle job = platform.CreateJobObjectA();
    ASSERT_NE(job, 0u);
    EXPECT_EQ(platform.JobActiveProcesses(job), 0u);
    const ProcessInformation pi = fixture.StartWithChild(job);
    ASSERT_NE(pi.hProcess, 0u);
    // The child is started by the program itself, a moment after it begins.
    std::optional<std::uint32_t> running;
    for (std::uint32_t waited = 0; waited < kPatience; waited += 50) {
        running = platform.JobActiveProcesses(job);
        if (!running || *running >= 2) break;
        platform.WaitForSingleObject(pi.hProcess, 50);
    }
    ASSERT_TRUE(running.has_value());
    EXPECT_GE(*running, 2u);
    EXPECT_EQ(platform.WaitForSingleObject(pi.hProcess, 0), kWaitTimeout);

    EXPECT_TRUE(platform.TerminateJobObject(job, 1));
    EXPECT_EQ(platform.WaitForSingleObject(pi.hProcess, kPatience), kWaitObject0);
    for (std::uint32_t waited = 0; waited < kPatience; waited += 50) {
        running = platform.JobActiveProcesses(job);
        if (running == 0u) break;
        platform.WaitForSingleObject(job, 50);
    }
    EXPECT_EQ(running, 0u);
    EXPECT_TRUE(platform.CloseHandle(job));
}

void CheckTheEndIsTimedAsItHappened(ProcessFixture& fixture) {
    Platform& platform = fixture.platform();
    const ProcessInformation ending = fixture.Start("");
    const ProcessInformation other = fixture.Start("");
    EXPECT_EQ(platform.ProcessEndTick(ending.hProcess), std::nullopt);
    const std::uint32_t before = platform.GetTickCount();
    ASSERT_TRUE(platform.TerminateProcess(ending.hProcess, 1));
    // Two seconds of looking at another program only.
    EXPECT_EQ(platform.WaitForSingleObject(other.hProcess, 2000), kWaitTimeout);
    const std::uint32_t look = platform.GetTickCount();
    ASSERT_EQ(platform.WaitForSingleObject(ending.hProcess, kPatience), kWaitObject0);
    const std::optional<std::uint32_t> ended = platform.ProcessEndTick(ending.hProcess);
    ASSERT_TRUE(ended.has_value());
    EXPECT_LE(*ended - before, look - before);
    // Nearer its end than the moment it was looked at again.
    EXPECT_LT(*ended - before, look - *ended);
    EXPECT_TRUE(platform.TerminateProcess(other.hProcess, 1));
}

void CheckAFolderTooLongToBeCurrentIsRefused(ProcessFixture& fixture) {
    Platform& platform = fixture.platform();
    const std::string fits = fixture.FolderOfLength(kMaxCurrentFolder);
    for (const std::string& folder : {fits, fits + "\\"}) {
        SCOPED_TRACE(folder.size());
        ProcessInformation pi{};
        ASSERT_TRUE(fixture.StartIn(folder, pi));
        EXPECT_TRUE(platform.TerminateProcess(pi.hProcess, 1));
        EXPECT_EQ(platform.WaitForSingleObject(pi.hProcess, kPatience), kWaitObject0);
    }
    for (const std::size_t length : {kMaxCurrentFolder + 1, kMaxCurrentFolder + 3}) {
        const std::string longer = fixture.FolderOfLength(length);
        for (const std::string& folder : {longer, longer + "\\"}) {
            SCOPED_TRACE(folder.size());
            ProcessInformation pi{};
            EXPECT_FALSE(fixture.StartIn(folder, pi));
            EXPECT_EQ(pi.hProcess, 0u);
            try {
                platform.ChDir(folder);
                ADD_FAILURE() << "a folder too long was made current";
            } catch (const RuntimeError& error) {
                EXPECT_EQ(error.number(), 76);
            }
        }
    }
}

}  // namespace zarnith::contract
