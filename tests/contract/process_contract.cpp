/*
 * Starts real programs through a fixture's platform and asserts how closing, ending, timing and
 * refusing them behave. The checks get raw pointers from ProcessFixture::Start, while started_
 * owns the processes, so a pointer is good only until EndStarted clears that list. A failed ASSERT
 * leaves its check at once with programs still running; EndStarted is what ends those later. Waits
 * are bounded, and a Wait of 0 merely asks whether the program has ended.
 */
#include "contract/process_contract.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zarnith::contract {

ProcessFixture::~ProcessFixture() = default;

// Not pure, so a fixture without such folders need not override it. ADD_FAILURE marks the test as
// failed but does not stop it, so the caller goes on with an empty path.
std::string ProcessFixture::FolderOfLength(std::size_t) {
    ADD_FAILURE() << "not a Windows machine";
    return {};
}

StageStart ProcessFixture::ProgramIn(const std::string&) {
    ADD_FAILURE() << "not a Windows machine";
    return {};
}

// The vector may move its unique_ptrs as it grows, but not the processes they point to, so
// pointers handed out earlier stay valid.
StageProcess* ProcessFixture::Start(const StageStart& start) {
    std::unique_ptr<StageProcess> stage = platform().StartStage(start);
    if (!stage) return nullptr;
    started_.push_back(std::move(stage));
    return started_.back().get();
}

void ProcessFixture::EndStarted() {
    for (const std::unique_ptr<StageProcess>& stage : started_) {
        // The tree goes first, so that programs the stage started do not outlive it; End follows
        // only if the stage's own program is still running.
        stage->EndTree();
        if (!stage->Wait(0)) stage->End();
        stage->Wait(30000);
    }
    started_.clear();
}

namespace {

// Only a hang takes this long.
constexpr std::uint32_t kPatience = 30000;

}  // namespace

void CheckCloseReachesOnlyTheStagesOwnWindow(ProcessFixture& fixture) {
    const std::string title = fixture.UniqueTitle();
    StageProcess* first = fixture.Start(fixture.Program(title, true));
    StageStart captured = fixture.Program(title, true);
    captured.capture = true;
    StageProcess* second = fixture.Start(captured);
    StageProcess* console = fixture.Start(fixture.Program(title, false));
    ASSERT_TRUE(first && second && console);
    EXPECT_TRUE(second->Captured());
    // Both windows must be there first, or the NoWindow expected below could come merely from
    // asking too early.
    fixture.AwaitWindows(title, 2);

    // Two windows of its stage's title, neither its own.
    EXPECT_EQ(console->RequestClose(kPatience), StageProcess::Close::NoWindow);
    EXPECT_FALSE(console->Wait(0));

    EXPECT_EQ(first->RequestClose(kPatience), StageProcess::Close::Answered);
    ASSERT_TRUE(first->Wait(kPatience));
    fixture.AwaitWindows(title, 1);
    // The other program's window of the title was not the first one's to close.
    EXPECT_FALSE(second->Wait(0));
    EXPECT_EQ(second->RequestClose(kPatience), StageProcess::Close::Answered);
    EXPECT_TRUE(second->Wait(kPatience));
    fixture.AwaitWindows(title, 0);
    // No close request can end the program without a window, so it is ended directly.
    EXPECT_TRUE(console->End());
}

void CheckEndEndsTheProgram(ProcessFixture& fixture) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "with a window" : "without a window");
        const std::string title = fixture.UniqueTitle();
        StageProcess* stage = fixture.Start(fixture.Program(title, shown));
        ASSERT_TRUE(stage);
        if (shown) fixture.AwaitWindows(title, 1);
        EXPECT_TRUE(stage->WaitReady(kPatience));
        EXPECT_FALSE(stage->Wait(0));
        EXPECT_EQ(stage->ExitStatus(), kStillActive);
        EXPECT_TRUE(stage->End());
        EXPECT_TRUE(stage->Wait(kPatience));
        EXPECT_NE(stage->ExitStatus(), kStillActive);
    }
}

void CheckEndTreeEndsEveryProgramOfTheStage(ProcessFixture& fixture) {
    StageProcess* stage = fixture.Start(fixture.ProgramWithChild());
    ASSERT_TRUE(stage);
    // The child is started by the program itself, a moment after it begins.
    std::optional<std::uint32_t> running;
    // Wait doubles as the pause between looks and returns early if the program ends. No count at
    // all leaves the loop and fails the ASSERT below.
    for (std::uint32_t waited = 0; waited < kPatience; waited += 50) {
        running = fixture.Running(*stage);
        if (!running || *running >= 2) break;
        stage->Wait(50);
    }
    ASSERT_TRUE(running.has_value());
    EXPECT_GE(*running, 2u);
    EXPECT_FALSE(stage->Wait(0));

    stage->EndTree();
    EXPECT_TRUE(stage->Wait(kPatience));
    // The group's count may lag the program's own end on a machine that keeps it elsewhere.
    for (std::uint32_t waited = 0; waited < kPatience; waited += 50) {
        running = fixture.Running(*stage);
        if (running == 0u) break;
        // The program has already ended, so waiting on it would not pause as in the loop above.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(running, 0u);
}

void CheckTheEndIsTimedAsItHappened(ProcessFixture& fixture) {
    Platform& platform = fixture.platform();
    StageProcess* ending = fixture.Start(fixture.Program("", false));
    StageProcess* other = fixture.Start(fixture.Program("", false));
    ASSERT_TRUE(ending && other);
    EXPECT_EQ(ending->EndTick(), std::nullopt);
    const std::uint32_t before = platform.GetTickCount();
    ASSERT_TRUE(ending->End());
    // Two seconds of looking at another program only.
    EXPECT_FALSE(other->Wait(2000));
    // Say before is 1000, the program ends at 1010 and look is 3010: 10 is at most 2010, and 10 is
    // less than 2000. An end timed at the second look would give about 2010 against 0 and fail.
    // Unsigned differences stay right when the tick count wraps to zero.
    const std::uint32_t look = platform.GetTickCount();
    ASSERT_TRUE(ending->Wait(kPatience));
    const std::optional<std::uint32_t> ended = ending->EndTick();
    ASSERT_TRUE(ended.has_value());
    EXPECT_LE(*ended - before, look - before);
    // Nearer its end than the moment it was looked at again.
    EXPECT_LT(*ended - before, look - *ended);
    EXPECT_TRUE(other->End());
}

void CheckAFolderTooLongToBeCurrentIsRefused(ProcessFixture& fixture) {
    Platform& platform = fixture.platform();
    const std::string fits = fixture.FolderOfLength(kMaxCurrentFolder);
    // The limit leaves out the last backslash, so both spellings must start although the second is
    // one character longer.
    for (const std::string& folder : {fits, fits + "\\"}) {
        SCOPED_TRACE(folder.size());
        StageProcess* stage = fixture.Start(fixture.ProgramIn(folder));
        ASSERT_TRUE(stage);
        EXPECT_TRUE(stage->End());
        EXPECT_TRUE(stage->Wait(kPatience));
    }
    for (const std::size_t length : {kMaxCurrentFolder + 1, kMaxCurrentFolder + 3}) {
        const std::string longer = fixture.FolderOfLength(length);
        for (const std::string& folder : {longer, longer + "\\"}) {
            SCOPED_TRACE(folder.size());
            EXPECT_EQ(fixture.Start(fixture.ProgramIn(folder)), nullptr);
            // Returning normally is the failure here; only a RuntimeError numbered 76 passes.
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
