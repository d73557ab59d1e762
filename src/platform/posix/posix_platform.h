// The platform interface on Linux: settings in an INI file through QSettings, files and
// processes through POSIX. A "job" is a process group; the windows of other programs do
// not exist here. Message boxes, the open-file dialog and the event loop belong to the
// view, which hands them in as a DesktopHost.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

class QSettings;

namespace zarnith {

// What only the window toolkit can do; the Qt view supplies it.
class ProcessKeeper;

class DesktopHost {
  public:
    virtual ~DesktopHost() = default;
    virtual void DoEvents() = 0;
    virtual MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons buttons,
                                const std::string& title) = 0;
    virtual OpenFileResult ShowOpen(const OpenFileRequest& request) = 0;
    virtual OpenFileResult ShowFolder(const FolderRequest& request) = 0;
    // A text read-only in a window of its own, titled `title`, until it is closed; false for
    // a host that has no such window.
    virtual bool ShowText(const std::string& /*title*/, const std::string& /*text*/) {
        return false;
    }
};

class PosixPlatform : public Platform {
  public:
    PosixPlatform();
    ~PosixPlatform() override;

    // Without a host, DoEvents does nothing, MsgBox tells the text on standard error and
    // answers its default button, ShowOpen and ShowFolder answer Cancelled.
    void SetDesktopHost(DesktopHost* host) { host_ = host; }

    // The settings file of a key below "Software\<name>": <config>/<name>/<name>.conf, with
    // <config> $XDG_CONFIG_HOME or ~/.config (the account's home when HOME is not set); ""
    // for an account with no home, which keeps no settings.
    static std::string SettingsFile(const std::string& name);

    long RegCreateKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                         Handle& key) override;
    long RegOpenKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                       Handle& key) override;
    long RegQueryValueExA(Handle key, const std::string& valueName, std::uint32_t& type,
                          std::span<std::uint8_t> buffer, std::uint32_t& size) override;
    long RegSetValueExA(Handle key, const std::string& valueName, std::uint32_t type,
                        std::span<const std::uint8_t> data) override;
    // ANSI is UTF-8 here, so the wide-character calls are the A calls.
    long RegQueryValueExW(Handle key, const std::string& valueName, std::uint32_t& type,
                          std::span<std::uint8_t> buffer, std::uint32_t& size) override {
        return RegQueryValueExA(key, valueName, type, buffer, size);
    }
    long RegSetValueExW(Handle key, const std::string& valueName, std::uint32_t type,
                        std::span<const std::uint8_t> data) override {
        return RegSetValueExA(key, valueName, type, data);
    }
    long RegCloseKey(Handle key) override;
    std::string ToAnsi(const std::string& utf8) override;
    std::string FromAnsi(const std::string& ansi) override;

    // The machine's own process calls, in the Win32 API's names (a job is a process group
    // the keeper holds): what its stages are made of, and what its own tests drive.
    bool CreateProcessA(const std::string& commandLine, std::uint16_t showWindow,
                        const std::string& currentDirectory, ProcessInformation& pi);
    std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds);
    bool CloseHandle(Handle handle) override;
    std::unique_ptr<StageProcess> StartStage(const StageStart& start) override;
    std::uint32_t GetTickCount() override;

    void DoEvents() override;
    void ChDrive(const std::string& drive) override;
    void ChDir(const std::string& folder) override;
    void Shell(const std::string& commandLine, ShellWindow state) override;
    void StartDetached(const CommandLine& command, ShellWindow state) override;
    bool StartProcess(const CommandLine& command, std::uint16_t showWindow,
                      const std::string& currentDirectory, Handle output, Handle job,
                      ProcessInformation& pi);
    PathStyle Paths() override;
    // No console windows; sh runs the batch build; the game's paths are the engine's own.
    PlatformTraits Traits() override {
        return {.stageConsoles = false,
                .batchIsScript = true,
                .gameFolderIsASetting = true,
                .windowsShell = false,
                .windowsLengths = false,
                .dialogsRememberTheirFolder = false};
    }
    MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons buttons,
                        const std::string& title) override;
    OpenFileResult ShowOpen(const OpenFileRequest& request) override;
    OpenFileResult ShowFolder(const FolderRequest& request) override;
    std::string HomeFolder() override;
    std::intptr_t ShellExecuteA(const std::string& verb, const std::string& file) override;
    bool ShowTextFile(const std::string& path) override;
    bool FileExists(const std::string& path) override;
    std::optional<std::uint64_t> LastWriteTime(const std::string& path) override;
    std::optional<std::vector<std::string>> FolderFiles(const std::string& folder) override;
    std::optional<std::vector<std::string>> FolderSubfolders(const std::string& folder) override;
    bool MakeFolders(const std::string& folder) override;
    bool FolderWritable(const std::string& folder) override;
    std::vector<std::string> GameInstallFolders() override { return gameInstallFolders_; }
    std::vector<std::string> ProgramSearchFolders() override;
    // Where ProgramSearchFolders looks, for a test's own tree in place of PATH's.
    void SetProgramSearchFolders(std::vector<std::string> folders) {
        programSearchFolders_ = std::move(folders);
    }
    // Where GameInstallFolders looks, for a test's own tree in place of the system's.
    void SetGameInstallFolders(std::vector<std::string> folders) {
        gameInstallFolders_ = std::move(folders);
    }
    [[noreturn]] void End() override;
    AppVersion Version() override;
    std::string WideCharToMultiByte(CodePage page, const std::string& utf8,
                                    bool& usedDefaultChar) override;

    bool TerminateProcess(Handle process, std::uint32_t exitCode);

    bool CreatePipe(Handle& readPipe, Handle& writePipe);
    bool CreateProcessA(const std::string& commandLine, std::uint16_t showWindow,
                        const std::string& currentDirectory, Handle output, ProcessInformation& pi);
    Handle CreateJobObjectA();
    bool CreateProcessInJob(const std::string& commandLine, std::uint16_t showWindow,
                            const std::string& currentDirectory, Handle output, Handle job,
                            ProcessInformation& pi);
    bool TerminateJobObject(Handle job, std::uint32_t exitCode);
    std::optional<std::uint32_t> JobActiveProcesses(Handle job);
    bool PeekNamedPipe(Handle pipe, std::uint32_t& available);
    bool ReadFile(Handle file, std::span<std::uint8_t> buffer, std::uint32_t& read);
    bool GetExitCodeProcess(Handle process, std::uint32_t& exitCode);
    std::optional<std::uint32_t> ProcessEndTick(Handle process);

    void WriteBinaryFile(const std::string& path, const std::string& bytes) override;
    Handle CreateFileA(const std::string& path, long& error) override;
    long WriteFile(Handle file, std::span<const std::uint8_t> data) override;
    std::string FormatMessageA(long error) override;
    Handle OpenFileForReading(const std::string& path, long& error) override;
    std::optional<std::uint64_t> GetFileSizeEx(Handle file) override;
    bool ReadFileAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                    std::uint32_t& read) override;

    // How many process groups a terminate has been told to end and that have not yet
    // gone; for tests, which must not leave one behind.
    static int PendingTerminations();

  private:
    struct Store;
    struct Object;
    Store* StoreOf(const std::string& name);
    void WriteStores();
    long OpenKey(const std::string& subKey, std::uint32_t access, bool create, Handle& key);
    bool Spawn(const std::vector<std::string>& words, const std::string& currentDirectory,
               Handle output, Handle job, ProcessInformation& pi);
    bool Reap(Object& process, bool block);
    Handle Add(std::unique_ptr<Object> object);
    Object* Find(Handle handle, int kind);

    DesktopHost* host_ = nullptr;
    // Where Debian and the Filesystem Hierarchy Standard put a game's data, its engine's
    // libraries first.
    std::optional<std::vector<std::string>> programSearchFolders_;
    std::vector<std::string> gameInstallFolders_ = {"/usr/lib",
                                                    "/usr/lib/games",
                                                    "/usr/share/games",
                                                    "/usr/local/lib",
                                                    "/usr/local/games",
                                                    "/usr/local/share/games",
                                                    "/opt"};
    std::map<std::string, std::unique_ptr<Store>> stores_;
    std::map<Handle, std::unique_ptr<Object>> objects_;
    Handle next_ = 0x100;
    std::vector<pid_t> orphans_;
    // Forked at the first program started in a job, and kept for every later one.
    std::unique_ptr<ProcessKeeper> keeper_;
};

}  // namespace zarnith
