// The processes' and windows' contract against the real platform (under Wine, or Windows),
// with the stand-in tools: the GUI build for a program with a window of its own, the
// console build for one without, as the real compile tools are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "contract/process_contract.h"
#include "platform/win32/win32_platform.h"
#include "platform/windows_stage.h"

#ifndef ZARNITH_STANDINS_DIR
#error "ZARNITH_STANDINS_DIR names the folder of the built stand-in tools"
#endif

namespace zarnith {
namespace {

namespace fs = std::filesystem;

class Win32ProcessFixture : public contract::ProcessFixture {
  public:
    Win32ProcessFixture() {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // The process id keeps simultaneous runs apart; fixtures within one run use the same path
        // in turn.
        folder_ = fs::path(temp) / (L"zarnith-process-" + std::to_wstring(::GetCurrentProcessId()));
        fs::create_directories(folder_);
    }
    ~Win32ProcessFixture() override {
        // Must come before the removal, as Windows won't delete the executable of a running
        // program, and while platform_ still exists.
        EndStarted();
        // Taking the error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    Platform& platform() override { return platform_; }

    // A copy of the stand-in, GUI or console, in a folder of its own for its settings.
    std::string StandIn(bool gui, const std::string& settings) {
        // Counting up first gives folders 1, 2 and so on, so no copy overwrites another's
        // settings.
        const fs::path folder = folder_ / std::to_wstring(++standIns_);
        fs::create_directories(folder);
        const std::string exe = Narrow((folder / L"q3map.exe").wstring());
        const std::string source =
            std::string(ZARNITH_STANDINS_DIR) + (gui ? "\\q3map.exe" : "\\console\\q3map.exe");
        EXPECT_TRUE(::CopyFileA(source.c_str(), exe.c_str(), FALSE)) << source;
        // The temporary stream closes at the end of this statement, so the settings are written
        // before the caller can start the program.
        std::ofstream(folder / L"q3map.cfg") << settings;
        return exe;
    }

    StageStart Program(const std::string& title, bool shown) override {
        const std::string exe =
            StandIn(shown, "ms=60000\n" + (shown ? "title=" + title + "\n" : ""));
        return {CommandLine().Quoted(exe), "c:\\windows", false, false, title};
    }

    void AwaitWindows(const std::string& title, int count) override {
        // At most 600 rounds of 50 ms, about 30 seconds of sleeping. The count must match exactly,
        // so 0 waits for the windows to disappear.
        for (int waited = 0; waited < 30000; waited += 50) {
            int found = 0;
            // Each search resumes after the window last found, and a null parent means top-level
            // windows of the whole desktop.
            for (HWND w = nullptr; (w = ::FindWindowExA(nullptr, w, nullptr, title.c_str()));)
                ++found;
            if (found == count) return;
            ::Sleep(50);
        }
        ADD_FAILURE() << "never " << count << " windows titled " << title;
    }

    StageStart ProgramWithChild() override {
        return {CommandLine().Quoted(StandIn(false, "ms=60000\nchild=60000\n")), "c:\\windows",
                true};
    }

    std::optional<std::uint32_t> Running(StageProcess& stage) override {
        // The cast is unchecked: the stage must be a WindowsStage over Win32Platform.
        return platform_.JobActiveProcesses(
            static_cast<WindowsStage<Win32Platform>&>(stage).Group());
    }

    std::string FolderOfLength(std::size_t length) override {
        // A separator goes in wherever the length is a multiple of 100, so added names stay within
        // 99 characters, below the limit for one name. From 60 characters, 40 d's come first, then
        // a separator.
        std::wstring folder = folder_.wstring();
        while (folder.size() < length) folder += folder.size() % 100 ? L'd' : L'\\';
        // Made through the long-path form, which Windows takes beyond MAX_PATH.
        fs::create_directories(L"\\\\?\\" + folder);
        return Narrow(folder);
    }

    StageStart ProgramIn(const std::string& folder) override {
        return {CommandLine().Quoted(StandIn(false, "ms=60000\n")), folder};
    }

    std::string UniqueTitle() override {
        // The counter separates titles within a fixture and the process id separates runs, since
        // AwaitWindows searches the whole desktop.
        return "Zarnith test " + std::to_string(::GetCurrentProcessId()) + "-" +
               std::to_string(++titles_);
    }

  private:
    Win32Platform platform_;
    fs::path folder_;
    int standIns_ = 0, titles_ = 0;
};

TEST(ProcessContractWin32, CloseReachesOnlyTheStagesOwnWindow) {
    Win32ProcessFixture fixture;
    contract::CheckCloseReachesOnlyTheStagesOwnWindow(fixture);
}

TEST(ProcessContractWin32, EndEndsTheProgram) {
    Win32ProcessFixture fixture;
    contract::CheckEndEndsTheProgram(fixture);
}

TEST(ProcessContractWin32, EndTreeEndsEveryProgramOfTheStage) {
    Win32ProcessFixture fixture;
    contract::CheckEndTreeEndsEveryProgramOfTheStage(fixture);
}

TEST(ProcessContractWin32, TheEndIsTimedAsItHappened) {
    Win32ProcessFixture fixture;
    contract::CheckTheEndIsTimedAsItHappened(fixture);
}

TEST(ProcessContractWin32, AFolderTooLongToBeCurrentIsRefused) {
    Win32ProcessFixture fixture;
    contract::CheckAFolderTooLongToBeCurrentIsRefused(fixture);
}

}  // namespace
}  // namespace zarnith
