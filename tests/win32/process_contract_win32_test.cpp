// The processes' and windows' contract against the real platform (under Wine, or Windows),
// with the stand-in tools: the GUI build for a program with a window of its own, the
// console build for one without, as the real compile tools are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "contract/process_contract.h"
#include "platform/win32/win32_platform.h"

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
        folder_ = fs::path(temp) / (L"zarnith-process-" + std::to_wstring(::GetCurrentProcessId()));
        fs::create_directories(folder_);
    }
    ~Win32ProcessFixture() override {
        for (const ProcessInformation& pi : started_) {
            // Only our own children, by their handles, should any still run.
            if (platform_.WaitForSingleObject(pi.hProcess, 0) != kWaitObject0)
                ::TerminateProcess(reinterpret_cast<HANDLE>(pi.hProcess), 1);
            platform_.WaitForSingleObject(pi.hProcess, 30000);
            platform_.CloseHandle(pi.hThread);
            platform_.CloseHandle(pi.hProcess);
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    Platform& platform() override { return platform_; }

    ProcessInformation Start(const std::string& title, bool captured) override {
        // Each start a folder of its own, for its settings.
        const fs::path folder = folder_ / std::to_wstring(started_.size());
        fs::create_directories(folder);
        const std::string tool = title.empty() ? "console\\q3map.exe" : "q3map.exe";
        const std::string exe = Narrow((folder / L"q3map.exe").wstring());
        const std::string source = std::string(ZARNITH_STANDINS_DIR) + "\\" + tool;
        EXPECT_TRUE(::CopyFileA(source.c_str(), exe.c_str(), FALSE)) << source;
        std::ofstream(folder / L"q3map.cfg") << "ms=60000\n"
                                             << (title.empty() ? "" : "title=" + title + "\n");
        ProcessInformation pi;
        const std::string command = "\"" + exe + "\"";
        if (captured) {
            Handle read = 0, write = 0;
            EXPECT_TRUE(platform_.CreatePipe(read, write));
            EXPECT_TRUE(platform_.CreateProcessA(command, kSwHide, "c:\\windows", write, pi));
            platform_.CloseHandle(write);
            platform_.CloseHandle(read);
        } else {
            EXPECT_TRUE(platform_.CreateProcessA(command, kSwHide, "c:\\windows", pi));
        }
        if (pi.hProcess) started_.push_back(pi);
        EXPECT_EQ(pi.dwProcessId, ::GetProcessId(reinterpret_cast<HANDLE>(pi.hProcess)));
        return pi;
    }

    void AwaitWindows(const std::string& title, int count) override {
        for (int waited = 0; waited < 30000; waited += 50) {
            int found = 0;
            for (HWND w = nullptr; (w = ::FindWindowExA(nullptr, w, nullptr, title.c_str()));)
                ++found;
            if (found == count) return;
            ::Sleep(50);
        }
        ADD_FAILURE() << "never " << count << " windows titled " << title;
    }

    ProcessInformation StartWithChild(Handle job) override {
        const fs::path folder = folder_ / std::to_wstring(started_.size());
        fs::create_directories(folder);
        const std::string exe = Narrow((folder / L"q3map.exe").wstring());
        const std::string source = std::string(ZARNITH_STANDINS_DIR) + "\\console\\q3map.exe";
        EXPECT_TRUE(::CopyFileA(source.c_str(), exe.c_str(), FALSE)) << source;
        std::ofstream(folder / L"q3map.cfg") << "ms=60000\nchild=60000\n";
        ProcessInformation pi;
        Handle read = 0, write = 0;
        EXPECT_TRUE(platform_.CreatePipe(read, write));
        EXPECT_TRUE(platform_.CreateProcessInJob("\"" + exe + "\"", kSwHide, "c:\\windows", write,
                                                 job, pi));
        platform_.CloseHandle(write);
        platform_.CloseHandle(read);
        if (pi.hProcess) started_.push_back(pi);
        return pi;
    }

    std::string FolderOfLength(std::size_t length) override {
        std::wstring folder = folder_.wstring();
        while (folder.size() < length) folder += folder.size() % 100 ? L'd' : L'\\';
        // Made through the long-path form, which Windows takes beyond MAX_PATH.
        fs::create_directories(L"\\\\?\\" + folder);
        return Narrow(folder);
    }

    bool StartIn(const std::string& folder, ProcessInformation& pi) override {
        const fs::path own = folder_ / std::to_wstring(started_.size());
        fs::create_directories(own);
        const std::string exe = Narrow((own / L"q3map.exe").wstring());
        const std::string source = std::string(ZARNITH_STANDINS_DIR) + "\\console\\q3map.exe";
        EXPECT_TRUE(::CopyFileA(source.c_str(), exe.c_str(), FALSE)) << source;
        std::ofstream(own / L"q3map.cfg") << "ms=60000\n";
        const bool started =
            platform_.CreateProcessInJob("\"" + exe + "\"", kSwHide, folder, 0, 0, pi);
        if (pi.hProcess) started_.push_back(pi);
        return started;
    }

    std::string UniqueTitle() override {
        return "Zarnith test " + std::to_string(::GetCurrentProcessId()) + "-" +
               std::to_string(++titles_);
    }

  private:
    Win32Platform platform_;
    fs::path folder_;
    std::vector<ProcessInformation> started_;
    int titles_ = 0;
};

TEST(ProcessContractWin32, WindowsOfATitleNameTheirPrograms) {
    Win32ProcessFixture fixture;
    contract::CheckWindowsOfATitleNameTheirPrograms(fixture);
}

TEST(ProcessContractWin32, TerminateEndsTheProgram) {
    Win32ProcessFixture fixture;
    contract::CheckTerminateEndsTheProgram(fixture);
}

TEST(ProcessContractWin32, AJobEndsEveryProgramInIt) {
    Win32ProcessFixture fixture;
    contract::CheckAJobEndsEveryProgramInIt(fixture);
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
