// The processes' contract against the Linux machine with the native stand-ins, and Cancel
// of a stage whose tool ignores SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "contract/process_contract.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_stage.h"
#include "posix_fixture.h"
#include "runner/build_plan.h"
#include "runner/direct_runner.h"
#include "runner/run_observer.h"
#include "shared/command_line.h"

#ifndef ZARNITH_STANDINS_DIR
#error "ZARNITH_STANDINS_DIR names the folder of the built stand-in tools"
#endif

namespace zarnith {
namespace {

namespace fs = std::filesystem;

// Linux programs have no top-level windows that another program finds by title: a title
// starts the same console stand-in, and there is no window to wait for.
class PosixProcessFixture : public contract::ProcessFixture {
  public:
    ~PosixProcessFixture() override {
        EndStarted();
        for (const ProcessInformation& pi : started_) {
            // Only our own children, by their handles, should any still run.
            if (platform_.WaitForSingleObject(pi.hProcess, 0) != kWaitObject0)
                platform_.TerminateProcess(pi.hProcess, 1);
            platform_.WaitForSingleObject(pi.hProcess, 30000);
            platform_.CloseHandle(pi.hThread);
            platform_.CloseHandle(pi.hProcess);
        }
        for (int waited = 0; waited < 5000 && PosixPlatform::PendingTerminations() > 0;
             waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    Platform& platform() override { return platform_; }
    PosixPlatform& machine() { return platform_; }

    // A stand-in of its own in a folder of its own, with these settings.
    std::string StandIn(const std::string& settings) {
        const fs::path folder = fs::path(folder_.path()) / std::to_string(++standIns_);
        fs::create_directories(folder);
        const fs::path exe = folder / "q3map";
        fs::copy_file(fs::path(ZARNITH_STANDINS_DIR) / "q3map", exe);
        std::ofstream(folder / "q3map.cfg")
            << settings << "log=" << (folder / "log").string() << "\n";
        return exe.string();
    }

    // A direct build of "mymap" in the fixture's folder with its log: Bsp runs bsp, Vis vis,
    // the other stages nothing.
    BuildPlan TwoStagePlan(const std::string& bsp, const std::string& vis) {
        BuildPlan plan;
        for (const StageRow& row : kStages) plan.stages.push_back({&row, {}, "", {}});
        plan.stages[0].line = CommandLine().Quoted(bsp).Bare("mymap");
        plan.stages[1].line = CommandLine().Quoted(vis).Bare("mymap");
        for (PlannedStage& stage : plan.stages) {
            stage.command = WindowsCommandLine(stage.line);
            stage.words = CommandWords(stage.line);
        }
        plan.stageFolder = Folder() + "/";
        plan.gameFolder = Folder() + "/";
        plan.logPath = Folder() + "/mymap.log";
        plan.mapName = "mymap";
        plan.showCompileWindow = false;
        return plan;
    }

    StageStart Program(const std::string& title, bool) override {
        return {CommandLine().Quoted(StandIn("ms=60000\n")), "/", false, false, title};
    }
    void AwaitWindows(const std::string&, int) override {}
    std::string UniqueTitle() override { return "Zarnith test " + std::to_string(++titles_); }

    ProcessInformation StartInJob(Handle job, const std::string& settings, Handle& output) {
        const std::string command = "\"" + StandIn(settings) + "\"";
        ProcessInformation pi;
        Handle write = 0;
        EXPECT_TRUE(platform_.CreatePipe(output, write));
        EXPECT_TRUE(platform_.CreateProcessInJob(command, kSwHide, "/", write, job, pi));
        platform_.CloseHandle(write);
        if (pi.hProcess) started_.push_back(pi);
        return pi;
    }
    StageStart ProgramWithChild() override {
        return {CommandLine().Quoted(StandIn("ms=60000\nchild=60000\n")), "/", true};
    }
    std::optional<std::uint32_t> Running(StageProcess& stage) override {
        return platform_.JobActiveProcesses(static_cast<PosixStage&>(stage).Group());
    }
    // The log of the latest stand-in, or of the one at exe.
    std::string Log(const std::string& exe = "") const {
        return posix_test::FileText(exe.empty() ? fs::path(folder_.path()) /
                                                      std::to_string(standIns_) / "log"
                                                : fs::path(exe).parent_path() / "log");
    }
    std::string Folder() const { return folder_.path(); }

    // The build's runner stores what it measured: never in the user's settings.
    posix_test::OwnConfigHome home_;
    // Declared after home_, so XDG_CONFIG_HOME already points into the temporary folder when the
    // platform is built, and still does when it is destroyed.
    PosixPlatform platform_;

  private:
    posix_test::TempFolder folder_;
    std::vector<ProcessInformation> started_;
    int standIns_ = 0, titles_ = 0;
};

TEST(ProcessContractPosix, CloseReachesOnlyTheStagesOwnWindow) {
    GTEST_SKIP() << "a stage's tool has no window of its own on Linux; Cancel ends a stage by "
                    "its process group instead of closing its window";
}

TEST(ProcessContractPosix, EndEndsTheProgram) {
    PosixProcessFixture fixture;
    contract::CheckEndEndsTheProgram(fixture);
}

TEST(ProcessContractPosix, EndTreeEndsEveryProgramOfTheStage) {
    PosixProcessFixture fixture;
    contract::CheckEndTreeEndsEveryProgramOfTheStage(fixture);
}

// The program's words arrive as they were meant, whatever a shell would make of them, in
// the folder asked for, and its output and status come back.
TEST(ProcessPosix, WordsFolderOutputAndStatusReachTheProgram) {
    PosixProcessFixture fixture;
    PosixPlatform& platform = fixture.machine();
    const std::string exe = fixture.StandIn("exit=7\nlines-every=1\nms=30\n");
    const std::string folder = fs::path(exe).parent_path().string();
    ProcessInformation pi;
    Handle read = 0, write = 0;
    ASSERT_TRUE(platform.CreatePipe(read, write));
    ASSERT_TRUE(platform.CreateProcessA(
        "\"" + exe + "\" -v \"my map $HOME\" 'a;b' \\\\x \"\\\"q\\\"\" `id` *", kSwHide, folder,
        write, pi));
    platform.CloseHandle(write);
    std::uint32_t code = 0;
    ASSERT_TRUE(platform.GetExitCodeProcess(pi.hProcess, code));
    ASSERT_EQ(platform.WaitForSingleObject(pi.hProcess, 30000), kWaitObject0);
    ASSERT_TRUE(platform.GetExitCodeProcess(pi.hProcess, code));
    EXPECT_EQ(code, 7u);
    std::string output;
    std::uint32_t available = 0;
    while (platform.PeekNamedPipe(read, available)) {
        std::string chunk(available, '\0');
        std::uint32_t got = 0;
        if (available &&
            platform.ReadFile(read, {reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size()},
                              got))
            output += chunk.substr(0, got);
    }
    EXPECT_EQ(output.rfind("line 1\r\n", 0), 0u) << output;
    EXPECT_EQ(fixture.Log().substr(0, fixture.Log().find("\nend")),
              "start\t" + exe + " -v my map $HOME 'a;b' \\\\x \"q\" `id` *\t" + folder);
    platform.CloseHandle(read);
    platform.CloseHandle(pi.hThread);
    platform.CloseHandle(pi.hProcess);

    ProcessInformation none;
    EXPECT_FALSE(platform.CreateProcessA("\"" + folder + "/missing\"", kSwHide, folder, none));
    EXPECT_FALSE(platform.CreateProcessA("\"" + exe + "\"", kSwHide, folder + "/missing", none));
}

// Cancel of a stage whose tool ignores SIGTERM: SIGKILL ends it and its child, and the
// tool starts nothing more.
TEST(ProcessPosix, CancelEndsAToolThatIgnoresSigterm) {
    PosixProcessFixture fixture;
    PosixPlatform& platform = fixture.machine();
    const Handle job = platform.CreateJobObjectA();
    Handle output = 0;
    const ProcessInformation pi =
        fixture.StartInJob(job, "ms=60000\nchild=60000\nsigterm=ignore\n", output);
    ASSERT_NE(pi.hProcess, 0u);
    pid_t child = 0;
    for (int waited = 0; waited < 30000 && !child; waited += 20) {
        const std::string log = fixture.Log();
        if (const std::size_t at = log.find("child\t"); at != std::string::npos)
            child = static_cast<pid_t>(std::stol(log.substr(at + 6)));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(child, 0) << "the stand-in started no child";
    ASSERT_EQ(platform.JobActiveProcesses(job), 2u);

    const auto cancelled = std::chrono::steady_clock::now();
    ASSERT_TRUE(platform.TerminateJobObject(job, 1));
    // SIGTERM alone ends neither.
    EXPECT_EQ(platform.WaitForSingleObject(pi.hProcess, 500), kWaitTimeout);
    ASSERT_EQ(platform.WaitForSingleObject(pi.hProcess, 30000), kWaitObject0);
    const auto ended = std::chrono::steady_clock::now();
    std::uint32_t code = 0;
    EXPECT_TRUE(platform.GetExitCodeProcess(pi.hProcess, code));
    EXPECT_EQ(code, 1u);
    for (int waited = 0; waited < 30000 && !posix_test::ProcessGone(child); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(posix_test::ProcessGone(child)) << "the child " << child << " outlived Cancel";
    EXPECT_EQ(platform.JobActiveProcesses(job), 0u);
    EXPECT_EQ(platform.WaitForSingleObject(job, 0), kWaitObject0);
    const std::string log = fixture.Log();
    EXPECT_EQ(log.find("start\t"), log.rfind("start\t")) << log;
    EXPECT_EQ(log.find("end\t"), std::string::npos) << log;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ended - cancelled);
    ::testing::Test::RecordProperty("ms_from_cancel_to_end", static_cast<int>(ms.count()));
    std::cout << "Cancel to end: " << ms.count() << " ms\n";
    platform.CloseHandle(output);
    platform.CloseHandle(job);
}

// The parent is the second field after the name: "42 (q3map) S 17 42" gives 17. The result is 0
// when the process is already gone.
pid_t ParentOf(pid_t pid) {
    const std::string text = posix_test::ProcStat(pid);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    char state = 0;
    long parent = 0;
    fields >> state >> parent;
    return static_cast<pid_t>(parent);
}

// 0 stands for "no child yet", which no started process can have as its number.
pid_t ChildOf(const std::string& log) {
    const std::size_t at = log.find("child\t");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(log.substr(at + 6)));
}

// When a process ends, as the system tells it (its pidfd turns readable), whoever reaps it.
class EndWatch {
  public:
    // A pidfd may be opened for a process that is not our child, which waitpid could not watch.
    // When it cannot be opened, no thread starts and Ended gives none.
    explicit EndWatch(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
        // The thread starts in the body, when ended_ already exists, because it writes to that
        // member.
        if (fd_ >= 0)
            thread_ = std::thread([this] {
                pollfd fd{fd_, POLLIN, 0};
                // A signal may interrupt poll, which is then called again with the full 30 s. On a
                // timeout revents stays 0 and ended_ stays empty.
                while (::poll(&fd, 1, 30000) < 0 && errno == EINTR) {
                }
                if (fd.revents & POLLIN) ended_ = std::chrono::steady_clock::now();
            });
    }
    ~EndWatch() {
        // The join comes before the close: the thread may still be polling the descriptor, whose
        // number could be given to another file once closed.
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    // Waits for the watch's end; none when the process outlived it or could not be watched.
    std::optional<std::chrono::steady_clock::time_point> Ended() {
        // ended_ may be read only after the join, since the thread writes it without a lock. This
        // can block for the 30 s of the poll; a second call finds nothing to join and returns at
        // once.
        if (thread_.joinable()) thread_.join();
        return ended_;
    }

  private:
    int fd_;
    std::thread thread_;
    std::optional<std::chrono::steady_clock::time_point> ended_;
};

// The live processes of a process group, from /proc.
int GroupMembers(pid_t group) {
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // /proc also holds entries such as "self"; only names made of digits are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = posix_test::ProcStat(static_cast<pid_t>(std::stol(name)));
        const std::size_t close = text.rfind(')');
        // A process that ended since the listing was read gives an empty text and is passed over.
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 1));
        char state = 0;
        long parent = 0, pgrp = 0;
        // After the name come the state, the parent and the group: "S 17 42" is a live process of
        // group 42.
        fields >> state >> parent >> pgrp;
        if (pgrp == group && state != 'Z' && state != 'X') ++count;
    }
    return count;
}

// Cancel pressed once the stage's tool has started its child; the ends of both watched
// from then on.
class CancellingObserver : public RunObserver {
  public:
    CancellingObserver(PosixProcessFixture& fixture, std::string exe)
        : fixture_(fixture), exe_(std::move(exe)) {}
    void ShowStageTime(const StageRow& stage, const std::string& caption) override {
        captions[stage.name] = caption;
    }
    void MarkStage(const StageRow&, bool) override {}
    void ShowOutputLine(const std::string&) override {}
    void ShowRunning(bool running) override { shownRunning = running; }
    void Tell(const std::string& text) override { told.push_back(text); }
    bool Confirm(const std::string&) override { return false; }
    // The runner's own question drives the test: the answer is no until the log names a child.
    // From then on pressed is set, the log is not read again and the answer stays yes.
    bool CancelPressed() override {
        if (!pressed && (child = ChildOf(fixture_.Log(exe_))) != 0) {
            // The parent must be read while the tool lives, because an orphaned child is given
            // another one.
            tool = ParentOf(child);
            toolEnd = std::make_unique<EndWatch>(tool);
            childEnd = std::make_unique<EndWatch>(child);
            // Taken after both watches are open and before the runner hears of the press, so
            // neither end can be missed and the measured times cover the whole cancelling.
            pressed = std::chrono::steady_clock::now();
        }
        return pressed.has_value();
    }
    void ClearCancel() override {}
    bool Closed() override { return false; }
    bool GameWanted() override { return false; }

    std::optional<std::chrono::steady_clock::time_point> pressed;
    pid_t child = 0, tool = 0;
    std::unique_ptr<EndWatch> toolEnd, childEnd;
    std::vector<std::string> told;
    std::map<std::string, std::string> captions;
    bool shownRunning = false;

  private:
    PosixProcessFixture& fixture_;
    std::string exe_;
};

// The build's Cancel on Linux: the stage's tool ignores SIGTERM and has a child; both are
// gone within 2.5 s of Cancel (the kill comes at 2 s), the build stops as on Windows with
// the strip saying so, the next stage never starts, and nothing of the stage is left.
TEST(ProcessPosix, CancelledBuildEndsTheStageAndStartsNothingMore) {
    PosixProcessFixture fixture;
    const std::string bsp = fixture.StandIn("ms=60000\nchild=60000\nsigterm=ignore\n");
    const std::string vis = fixture.StandIn("ms=0\n");
    const BuildPlan plan = fixture.TwoStagePlan(bsp, vis);
    CancellingObserver observer(fixture, bsp);

    DirectRunner(fixture.platform_, plan, observer).Run();
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(observer.pressed.has_value()) << "the stage never started its child";
    EXPECT_NE(observer.tool, 0);
    EXPECT_TRUE(posix_test::ProcessGone(observer.tool)) << "the stage's tool outlived the build";
    const auto toolEnded = observer.toolEnd->Ended(), childEnded = observer.childEnd->Ended();
    ASSERT_TRUE(toolEnded.has_value()) << "the stage's tool was not seen to end";
    ASSERT_TRUE(childEnded.has_value()) << "the child outlived Cancel";
    using std::chrono::milliseconds;
    const auto toolMs = std::chrono::duration_cast<milliseconds>(*toolEnded - *observer.pressed);
    const auto childMs = std::chrono::duration_cast<milliseconds>(*childEnded - *observer.pressed);
    EXPECT_LT(toolMs.count(), 2500) << "the tool ended too late after Cancel";
    EXPECT_LT(childMs.count(), 2500) << "the child ended too late after Cancel";
    EXPECT_EQ(GroupMembers(observer.tool), 0) << "a program of the stage is left";
    EXPECT_EQ(fixture.Log(bsp).find("end\t"), std::string::npos) << "the tool ran to its end";
    EXPECT_EQ(fixture.Log(vis), "") << "a stage started after Cancel";
    EXPECT_TRUE(observer.captions["Bsp"].ends_with(" cancelled")) << observer.captions["Bsp"];
    EXPECT_EQ(observer.captions.count("Vis"), 0u) << observer.captions["Vis"];
    EXPECT_FALSE(observer.shownRunning);
    EXPECT_TRUE(observer.told.empty()) << observer.told.front();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(stopped - *observer.pressed);
    std::cout << "Cancel to the tool's end: " << toolMs.count()
              << " ms, to its child's end: " << childMs.count()
              << " ms, to the build stopped: " << ms.count() << " ms\n";
}

}  // namespace
}  // namespace zarnith

namespace zarnith {
namespace {

// Linux's bound, not Windows' 32,766 characters: a command past Windows' runs whole, and one
// past the longest word Linux takes is refused before anything starts, saying so.
TEST(ProcessPosix, ALongCommandRunsUpToWhatLinuxTakes) {
    // 40000 lies between the two systems' bounds and must run; 140000 is above Linux's 131071 and
    // must be refused.
    for (const std::size_t length : {std::size_t{40000}, std::size_t{140000}}) {
        PosixProcessFixture fixture;
        const std::string bsp = fixture.StandIn("ms=0\n");
        BuildPlan plan;
        for (const StageRow& row : kStages) plan.stages.push_back({&row, {}, "", {}});
        const std::string word(length, 'x');
        plan.stages[0].line = CommandLine().Quoted(bsp).Quoted(word);
        plan.stages[0].command = WindowsCommandLine(plan.stages[0].line);
        plan.stages[0].words = CommandWords(plan.stages[0].line);
        plan.stageFolder = fixture.Folder() + "/";
        plan.gameFolder = fixture.Folder() + "/";
        plan.logPath = fixture.Folder() + "/long.log";
        plan.mapName = "long";
        posix_test::TellingObserver observer;
        // The plan has no line for the game, so none may be asked for after the stages.
        observer.gameWanted = false;
        DirectRunner(fixture.platform_, plan, observer).Run();
        if (length < kMaxPosixCommand) {
            // The blank before and the tab after the word show that nothing was cut off at either
            // end: the log puts a tab between the words and the folder.
            EXPECT_NE(fixture.Log(bsp).find(" " + word + "\t"), std::string::npos) << length;
            EXPECT_TRUE(observer.told.empty()) << observer.told.front();
        } else {
            EXPECT_EQ(fixture.Log(bsp), "") << "a refused command ran";
            // This has to hold before told[0] is read, and one message means the refusal is told
            // once, not for each stage.
            ASSERT_EQ(observer.told.size(), 1u);
            EXPECT_NE(observer.told[0].find("more than Linux takes (131071), so nothing was run"),
                      std::string::npos)
                << observer.told[0];
        }
    }
}

TEST(ProcessContractPosix, TheEndIsTimedAsItHappened) {
    PosixProcessFixture fixture;
    contract::CheckTheEndIsTimedAsItHappened(fixture);
}

}  // namespace
}  // namespace zarnith

namespace zarnith {
namespace {

// Cancel pressed once the stage's tool has logged its child, when asked to.
class ChildWatchingObserver : public posix_test::TellingObserver {
  public:
    ChildWatchingObserver(PosixProcessFixture& fixture, std::string exe, bool cancel)
        : fixture_(fixture), exe_(std::move(exe)), cancel_(cancel) {
        gameWanted = false;
    }
    bool CancelPressed() override { return cancel_ && ChildOf(fixture_.Log(exe_)) != 0; }

  private:
    PosixProcessFixture& fixture_;
    std::string exe_;
    bool cancel_;
};

// A stage's child that leaves the tool's process group, for a session of its own or as a
// daemon forked twice, keeping the output pipe: it is gone once the build is over, whether
// the stage ran to its end or was cancelled, and the build goes on as it would without it.
TEST(ProcessPosix, AChildThatLeavesItsGroupGoesWithTheStage) {
    for (const std::string leaves : {"session", "daemon"}) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(leaves + (cancel ? ", cancelled" : ", run to its end"));
            PosixProcessFixture fixture;
            // Cancelled, the tool and its child ignore SIGTERM: the kill two seconds later
            // must find the child too.
            const std::string bsp =
                fixture.StandIn(std::string(cancel ? "ms=60000\nsigterm=ignore\n" : "ms=0\n") +
                                "child=60000\nchild-leaves=" + leaves + "\n");
            const std::string vis = fixture.StandIn("ms=0\n");
            const BuildPlan plan = fixture.TwoStagePlan(bsp, vis);
            ChildWatchingObserver observer(fixture, bsp, cancel);

            DirectRunner(fixture.platform_, plan, observer).Run();
            const pid_t child = ChildOf(fixture.Log(bsp));
            ASSERT_NE(child, 0) << "the stand-in started no child";
            const bool gone = posix_test::ProcessGone(child);
            if (!gone) ::kill(child, SIGKILL);
            EXPECT_TRUE(gone) << "the child " << child << " outlived its stage";
            const std::string log = posix_test::FileText(plan.logPath);
            if (cancel) {
                EXPECT_NE(log.find("Bsp: cancelled, "), std::string::npos) << log;
                EXPECT_EQ(fixture.Log(vis), "") << "a stage started after Cancel";
            } else {
                EXPECT_NE(log.find("Bsp: exit status 0, "), std::string::npos) << log;
                EXPECT_NE(fixture.Log(vis), "") << "the next stage never started";
            }
            EXPECT_TRUE(observer.told.empty()) << observer.told.front();
        }
    }
}

// Zarnith's own end, however it comes (here a SIGKILL), ends what its stage runs, a child
// that left the tool's group included.
TEST(ProcessPosix, AStageEndsWithZarnith) {
    for (const std::string leaves : {"session", "daemon"}) {
        SCOPED_TRACE(leaves);
        PosixProcessFixture fixture;
        const std::string exe =
            fixture.StandIn("ms=60000\nchild=60000\nchild-leaves=" + leaves + "\n");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t zarnith = ::fork();
        ASSERT_GE(zarnith, 0);
        if (zarnith == 0) {
            ::close(ready[0]);
            PosixPlatform platform;
            const Handle job = platform.CreateJobObjectA();
            ProcessInformation pi;
            if (!platform.CreateProcessInJob("\"" + exe + "\"", kSwHide, "/", 0, job, pi))
                ::_exit(1);
            const pid_t tool = static_cast<pid_t>(pi.dwProcessId);
            if (::write(ready[1], &tool, sizeof tool) != sizeof tool) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        pid_t tool = 0;
        const bool told = ::read(ready[0], &tool, sizeof tool) == sizeof tool;
        ::close(ready[0]);
        pid_t child = 0;
        for (int waited = 0; told && waited < 30000 && !(child = ChildOf(fixture.Log(exe)));
             waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(zarnith, SIGKILL);
        int status = 0;
        ::waitpid(zarnith, &status, 0);
        ASSERT_TRUE(told) << "the stage could not be started";
        ASSERT_NE(child, 0) << "the stand-in started no child";
        for (int waited = 0;
             waited < 30000 && !(posix_test::ProcessGone(tool) && posix_test::ProcessGone(child));
             waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(posix_test::ProcessGone(tool)) << "the tool " << tool << " outlived Zarnith";
        EXPECT_TRUE(posix_test::ProcessGone(child)) << "the child " << child << " outlived Zarnith";
        for (const pid_t left : {tool, child})
            if (!posix_test::ProcessGone(left)) ::kill(left, SIGKILL);
    }
}

// Stages in jobs of their own at once, each tool's child leaving as a daemon before the
// next starts: ending one job ends its tool and child alone, the other's running on.
TEST(ProcessPosix, JobsAtOnceEachEndOnlyTheirOwn) {
    PosixProcessFixture fixture;
    PosixPlatform& platform = fixture.machine();
    struct Running {
        Handle job = 0;
        ProcessInformation pi{};
        pid_t child = 0;
    };
    Running jobs[2];
    for (Running& running : jobs) {
        running.job = platform.CreateJobObjectA();
        Handle output = 0;
        running.pi =
            fixture.StartInJob(running.job, "ms=60000\nchild=60000\nchild-leaves=daemon\n", output);
        platform.CloseHandle(output);
        for (int waited = 0; waited < 30000 && !(running.child = ChildOf(fixture.Log()));
             waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto ended = [&](const Running& running) {
        std::optional<std::uint32_t> alive;
        for (int waited = 0;
             waited < 30000 && (alive = platform.JobActiveProcesses(running.job)) != 0u;
             waited += 20)
            platform.WaitForSingleObject(running.job, 20);
        return alive == 0u;
    };
    ASSERT_NE(jobs[0].child, 0) << "the first stand-in started no child";
    ASSERT_NE(jobs[1].child, 0) << "the second stand-in started no child";
    EXPECT_EQ(platform.JobActiveProcesses(jobs[0].job), 2u);
    EXPECT_EQ(platform.JobActiveProcesses(jobs[1].job), 2u);

    EXPECT_TRUE(platform.TerminateJobObject(jobs[0].job, 1));
    EXPECT_TRUE(ended(jobs[0]));
    EXPECT_TRUE(posix_test::ProcessGone(jobs[0].child)) << "the first job's child outlived it";
    EXPECT_FALSE(posix_test::ProcessGone(jobs[1].child))
        << "the second job's child ended with the first";
    EXPECT_EQ(platform.WaitForSingleObject(jobs[1].pi.hProcess, 0), kWaitTimeout);
    EXPECT_EQ(platform.JobActiveProcesses(jobs[1].job), 2u);

    EXPECT_TRUE(platform.TerminateJobObject(jobs[1].job, 1));
    EXPECT_TRUE(ended(jobs[1]));
    for (const Running& running : jobs) {
        EXPECT_TRUE(posix_test::ProcessGone(running.child));
        if (!posix_test::ProcessGone(running.child)) ::kill(running.child, SIGKILL);
        platform.CloseHandle(running.job);
    }
}

// One keeper runs every stage: killed by someone while a stage runs, the stage counts as
// killed, and the next stage starts and ends as ever.
TEST(ProcessPosix, AKeeperKilledIsReplaced) {
    PosixProcessFixture fixture;
    PosixPlatform& platform = fixture.machine();
    const Handle first = platform.CreateJobObjectA();
    Handle output = 0;
    const ProcessInformation running = fixture.StartInJob(first, "ms=60000\n", output);
    platform.CloseHandle(output);
    const pid_t tool = static_cast<pid_t>(running.dwProcessId);
    const pid_t keeper = ParentOf(tool);
    ASSERT_GT(keeper, 1);
    ASSERT_NE(keeper, ::getpid()) << "the stage is not kept";
    ASSERT_EQ(::kill(keeper, SIGKILL), 0);
    EXPECT_EQ(platform.WaitForSingleObject(running.hProcess, 30000), kWaitObject0);
    std::uint32_t code = 0;
    EXPECT_TRUE(platform.GetExitCodeProcess(running.hProcess, code));
    EXPECT_EQ(code, 128u + SIGKILL);
    // Nobody keeps the tool now: ended here, by its id.
    ::kill(tool, SIGKILL);
    platform.CloseHandle(first);

    const Handle next = platform.CreateJobObjectA();
    const ProcessInformation pi = fixture.StartInJob(next, "ms=0\nexit=3\n", output);
    platform.CloseHandle(output);
    ASSERT_NE(pi.hProcess, 0u) << "no stage starts after the keeper's end";
    EXPECT_EQ(platform.WaitForSingleObject(pi.hProcess, 30000), kWaitObject0);
    EXPECT_TRUE(platform.GetExitCodeProcess(pi.hProcess, code));
    EXPECT_EQ(code, 3u);
    platform.CloseHandle(next);
}

}  // namespace
}  // namespace zarnith
