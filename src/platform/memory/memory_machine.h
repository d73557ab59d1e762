// An in-memory machine: folders and files, the current user's registry, programs with
// scripted run times and windows, a clock that moves only while the program waits, and
// queued answers for dialogs and message boxes. Paths are Windows paths, compared
// without regard to letter case.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zarnith {

// A dialog or a Yes/No message box was shown with no answer queued for it.
struct MissingAnswer {
    std::string what;
};

class MemoryMachine : public Platform {
  public:
    MemoryMachine();

    // The machine's own steps.
    void MakeFile(const std::string& path);
    // A file (its folders made too) holding exactly these bytes, whatever was there.
    void MakeFileWith(const std::string& path, const std::string& bytes);
    void MakeFolder(const std::string& path);
    // A file, or a folder with everything in it.
    void DeleteFile(const std::string& path);
    void AddProgram(const std::string& path, std::uint32_t runMs, const std::string& title);
    // What the start given by the program's last AddProgram does with its exit status and
    // its output; false when the program has no start given.
    bool SetExitCode(const std::string& path, std::uint32_t exitCode);
    bool AddOutput(const std::string& path, std::uint32_t atMs, const std::string& bytes);
    bool SetOutputEnd(const std::string& path, std::uint32_t atMs);
    bool SetOutputHeld(const std::string& path);
    // Writes TEXT and CR LF over and over, as fast as its pipe is read, while it runs.
    bool SetFlood(const std::string& path, const std::string& text);
    // Starts a program of that command line as it begins, running ms, holding its output.
    bool AddChild(const std::string& path, std::uint32_t ms, const std::string& commandLine);
    // Makes the file anew ms after it began, unless it has ended by then; a relative path is
    // in the folder it was started in.
    bool AddFileWrite(const std::string& path, std::uint32_t atMs, const std::string& file);
    // Runs while the next message box is shown, before it is answered.
    void QueueDuringBox(std::function<void()> step) { duringBox_.push_back(std::move(step)); }
    // The program waits for the user that long (a box left up): the clock moves on, and the
    // programs started run on meanwhile.
    void Pass(std::uint32_t ms);
    // A message box is shown and waits for its answer.
    bool BoxShowing() const { return boxesShowing_ > 0; }
    // Writes through WriteFile fail with "disk full" once this many more bytes are written.
    void SetDiskFree(std::uint64_t bytes) { diskFree_ = bytes; }
    // A top-level window of a program the window did not start, there until it is closed.
    void AddForeignWindow(const std::string& title);
    void SetRegistryValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                          const std::vector<std::uint8_t>& data);
    // The key refuses every access: it cannot be read, written, or have keys made in it.
    void DenyKey(const std::string& keyPath);
    // The key can be read but not written, nor have keys made in it.
    void MakeKeyReadOnly(const std::string& keyPath);
    // The denied or read-only key takes every access again.
    void AllowKey(const std::string& keyPath);
    // The program's windows stop answering: a WM_CLOSE reaches them only when it ends.
    void MakeHung(const std::string& path);
    // The program never waits for input: WaitForInputIdle times out while it runs.
    void MakeNeverIdle(const std::string& path);
    // The program's starts cannot be ended by the program that started them.
    void MakeUnkillable(const std::string& path);
    // Another program holds the file open: it cannot be replaced.
    void LockFile(const std::string& path, bool locked);
    // No file can be made or replaced in the folder (made if missing), or this file.
    void MakeReadOnly(const std::string& path);
    void QueueDialogChoice(const std::string& path);
    void QueueDialogCancel();
    void QueueDialogFailure(int number, const std::string& description);
    void QueueAnswer(bool yes);
    // The system has no program for text files: the shell's "open" of one fails.
    void SetNoTextViewer() { noTextViewer_ = true; }
    // The machine has a read-only view of text files of Zarnith's own, as Linux's has.
    void SetOwnTextView() { ownTextView_ = true; }
    void SetTicks(std::uint32_t ticks);
    void SetVersion(AppVersion version) { version_ = version; }
    // Runs whenever the program processes its pending window events.
    void SetEventHook(std::function<void()> hook) { eventHook_ = std::move(hook); }
    // A new start of the program: what was started, closed and shown begins anew.
    void BeginRun();

    // What can be read back.
    struct StoredValue {
        std::string key;
        std::string name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };
    // As the A calls read them: names and text in ANSI, a text that a wide-character call
    // wrote with '?' for each letter the code page lacks.
    std::vector<StoredValue> RegistryValues();  // sorted by key, then name
    std::optional<StoredValue> FindValue(const std::string& keyPath, const std::string& name);
    // A running program's top-level window of that title (letter case ignored), or 0.
    Handle FindWindowA(const std::string& windowTitle);
    // A start through CreateProcessA (its wShowWindow and current-directory argument) or
    // through Shell (its window state, in the current folder), with the command received.
    struct StartSeen {
        std::optional<ShellWindow> shell;
        std::uint16_t showWindow = 0;
        std::string folder;
        std::string commandLine;
        std::vector<std::string> words = {};  // a composed command's, when started as one
    };
    struct BoxSeen {
        std::string title;
        MsgBoxButtons buttons;
        std::string text;
    };
    const std::vector<StartSeen>& Started() const { return started_; }
    const std::vector<std::string>& Closed() const { return closed_; }
    // The command lines of the programs ended by TerminateProcess.
    const std::vector<std::string>& Terminated() const { return terminated_; }
    // The command lines of the programs started, by the program or by those, that still run.
    std::vector<std::string> StillRunning() const;
    const std::vector<BoxSeen>& MessageBoxes() const { return msgboxes_; }
    const std::vector<OpenFileRequest>& Dialogs() const { return dialogs_; }
    // The files handed to the shell, each as its verb, a blank and the path; a failed one
    // with " failed " and the shell's answer after it.
    const std::vector<std::string>& ShellOpened() const { return shellOpened_; }
    // The bytes of a file, or nullptr when there is none.
    const std::string* FileBytes(const std::string& path) const;
    std::string CurrentFolder() const;
    int OpenProcessHandles() const { return static_cast<int>(processHandles_.size()); }
    int OpenKeyHandles() const { return static_cast<int>(keyHandles_.size()); }
    int OpenReadHandles() const { return static_cast<int>(readHandles_.size()); }
    std::uint64_t Clock() const { return clock_; }
    bool Ended() const { return ended_; }
    void ClearEnded() { ended_ = false; }

    // Platform.
    long RegCreateKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                         Handle& key) override;
    long RegOpenKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                       Handle& key) override;
    long RegQueryValueExA(Handle key, const std::string& valueName, std::uint32_t& type,
                          std::span<std::uint8_t> buffer, std::uint32_t& size) override;
    long RegSetValueExA(Handle key, const std::string& valueName, std::uint32_t type,
                        std::span<const std::uint8_t> data) override;
    long RegQueryValueExW(Handle key, const std::string& valueName, std::uint32_t& type,
                          std::span<std::uint8_t> buffer, std::uint32_t& size) override;
    long RegSetValueExW(Handle key, const std::string& valueName, std::uint32_t type,
                        std::span<const std::uint8_t> data) override;
    long RegCloseKey(Handle key) override;
    std::string ToAnsi(const std::string& utf8) override;
    std::string FromAnsi(const std::string& ansi) override;
    // The machine's own process and window calls, as the Win32 API names them (with a job,
    // a program is in it before it runs its first step; ReadFile on a pipe blocks while
    // nothing waits): what its stages are made of, and what its own tests drive.
    bool CreateProcessA(const std::string& commandLine, std::uint16_t showWindow,
                        const std::string& currentDirectory, ProcessInformation& pi);
    std::uint32_t WaitForInputIdle(Handle process, std::uint32_t milliseconds);
    std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds);
    bool CloseHandle(Handle handle) override;
    std::unique_ptr<StageProcess> StartStage(const StageStart& start) override;
    std::uint32_t GetTickCount() override;
    void DoEvents() override;
    void ChDrive(const std::string& drive) override;
    void ChDir(const std::string& folder) override;
    void Shell(const std::string& commandLine, ShellWindow state) override;
    void StartDetached(const CommandLine& command, ShellWindow state) override;
    MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons buttons,
                        const std::string& title) override;
    OpenFileResult ShowOpen(const OpenFileRequest& request) override;
    // The machine's paths are Windows', whose game folder is the game program's: no folder
    // is asked for, and the games keep no data in a home folder.
    OpenFileResult ShowFolder(const FolderRequest&) override { return {}; }
    bool ShowTextFile(const std::string& path) override;
    std::string HomeFolder() override { return {}; }
    std::intptr_t ShellExecuteA(const std::string& verb, const std::string& file) override;
    bool FileExists(const std::string& path) override;
    std::optional<std::uint64_t> LastWriteTime(const std::string& path) override;
    std::optional<std::vector<std::string>> FolderFiles(const std::string& folder) override;
    std::optional<std::vector<std::string>> FolderSubfolders(const std::string& folder) override;
    bool MakeFolders(const std::string& folder) override;
    bool FolderWritable(const std::string& folder) override;
    // The machine's games keep their data beside their programs, as on Windows.
    std::vector<std::string> GameInstallFolders() override { return {}; }
    // As on Windows, programs are known by their place.
    std::vector<std::string> ProgramSearchFolders() override { return {}; }
    [[noreturn]] void End() override;
    AppVersion Version() override { return version_; }
    PathStyle Paths() override { return kWindowsPaths; }
    PlatformTraits Traits() override { return {}; }
    std::string WideCharToMultiByte(CodePage page, const std::string& utf8,
                                    bool& usedDefaultChar) override;
    std::intptr_t SendMessageTimeoutA(Handle window, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam, std::uint32_t flags,
                                      std::uint32_t timeoutMs, std::uintptr_t& result);
    void WriteBinaryFile(const std::string& path, const std::string& bytes) override;
    bool CreatePipe(Handle& readPipe, Handle& writePipe);
    bool CreateProcessA(const std::string& commandLine, std::uint16_t showWindow,
                        const std::string& currentDirectory, Handle output, ProcessInformation& pi);
    bool PeekNamedPipe(Handle pipe, std::uint32_t& available);
    bool ReadFile(Handle file, std::span<std::uint8_t> buffer, std::uint32_t& read);
    bool GetExitCodeProcess(Handle process, std::uint32_t& exitCode);
    std::optional<std::uint32_t> ProcessEndTick(Handle process);
    Handle CreateFileA(const std::string& path, long& error) override;
    long WriteFile(Handle file, std::span<const std::uint8_t> data) override;
    std::string FormatMessageA(long error) override;
    Handle FindWindowExA(Handle parent, Handle childAfter, const std::string& windowTitle);
    std::uint32_t GetWindowThreadProcessId(Handle window, std::uint32_t* processId);
    bool TerminateProcess(Handle process, std::uint32_t exitCode);
    Handle CreateJobObjectA();
    bool CreateProcessInJob(const std::string& commandLine, std::uint16_t showWindow,
                            const std::string& currentDirectory, Handle output, Handle job,
                            ProcessInformation& pi);
    bool StartProcess(const CommandLine& command, std::uint16_t showWindow,
                      const std::string& currentDirectory, Handle output, Handle job,
                      ProcessInformation& pi);
    bool TerminateJobObject(Handle job, std::uint32_t exitCode);
    std::optional<std::uint32_t> JobActiveProcesses(Handle job);
    Handle OpenFileForReading(const std::string& path, long& error) override;
    std::optional<std::uint64_t> GetFileSizeEx(Handle file) override;
    bool ReadFileAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                    std::uint32_t& read) override;

  private:
    // Names are kept in UTF-8, as the registry keeps them in UTF-16: the A calls' names are
    // converted from ANSI, so that both kinds of call find the same value.
    struct KeptValue {
        std::string name;
        std::uint32_t type = kRegNone;
        std::vector<std::uint8_t> data;  // as written
        bool wide = false;               // text in UTF-8, from a wide-character call
    };
    struct RegistryKey {
        std::string name;  // the path as first made
        bool denied = false;
        bool readOnly = false;
        std::map<std::string, KeptValue> values;  // by lower-case name
    };
    // The key, made with any key above it that is missing.
    RegistryKey& MadeKey(const std::string& keyPath);
    struct Output {
        std::uint32_t atMs;
        std::string bytes;
    };
    struct Run {
        std::uint32_t ms;
        std::string title;
        std::uint32_t exitCode = 0;
        std::vector<Output> output = {};
        std::optional<std::uint32_t> outputEndMs = {};  // closes its output then
        bool outputHeld = false;                        // a child keeps its output open
        std::optional<std::string> flood = {};          // written over and over while it runs
        std::vector<std::pair<std::uint32_t, std::string>> children = {};  // run time, command
        std::vector<Output> files = {};  // when, and the path in `bytes`
    };
    struct Pipe {
        std::string bytes;  // written and not yet read
        bool writeEndOpen = true;
    };
    struct Process {
        std::uint64_t endsAt;
        std::string title;
        Handle window;
        bool hung = false;
        bool neverIdle = false;
        std::uint64_t startedAt = 0;
        Run run;
        Pipe* output = nullptr;
        std::size_t written = 0;  // of run.output
        std::string commandLine;
        std::uint32_t id = 0, threadId = 0;
        Handle job = 0;
        std::size_t floodAt = 0;  // where in the flood's text its next byte is
        bool unkillable = false;
        std::string folder = {};       // its current folder, absolute
        std::size_t filesWritten = 0;  // of run.files
        bool foreign = false;          // a window of a program Zarnith did not start
    };
    struct File {
        std::string path;
        std::string bytes;
        std::uint64_t written = 0;  // its last-write time: the machine's count of writes then
    };

    std::string Absolute(const std::string& path) const;
    bool FolderExists(const std::string& absolute) const;
    // Where a file cannot be written, and why; empty when it can.
    std::string WriteRefusal(const std::string& absolute) const;
    // What a program receives of text passed through an A function.
    std::string ThroughAnsi(const std::string& utf8) { return FromAnsi(ToAnsi(utf8)); }
    // A value's data as the A calls and as the wide-character calls read them.
    std::vector<std::uint8_t> AnsiData(const KeptValue& value);
    std::vector<std::uint8_t> WideData(const KeptValue& value);
    KeptValue* KeyValue(Handle key, const std::string& name, long& error);
    long SetValue(Handle key, const std::string& name, std::uint32_t type,
                  std::span<const std::uint8_t> data, bool wide);
    // Starts the program a command names; nullptr when it cannot be started.
    Process* Start(const std::string& commandLine);
    Process* Running(Handle window);
    bool Runs(const Process& p) const { return p.endsAt > clock_; }
    // Ends a running program as its starter does.
    void Terminate(Process& p);
    // A running program that floods this pipe, or nullptr.
    Process* Flooding(const Pipe& pipe);
    Run* LastRun(const std::string& path);
    // Moves what the started programs have written by now into their pipes.
    void WriteOutput();
    // Makes the files the started programs have written by now.
    void WriteProgramFiles();
    // A file's bytes changed: its last-write time moves on.
    void Touch(File& file) { file.written = ++writes_; }
    bool Writing(const Process& process) const;

    std::map<std::string, File> files_;           // by lower-case absolute path
    std::map<std::string, std::string> folders_;  // lower-case -> as made
    std::map<std::string, std::vector<Run>> programs_;
    std::map<std::string, int> starts_;
    std::set<std::string> hung_, neverIdle_, locked_, readOnly_, unkillable_;  // lower-case paths
    std::string uncFolder_;                        // the current folder when it is a network one
    std::map<std::string, RegistryKey> registry_;  // by lower-case key path
    std::map<Handle, std::string> keyHandles_;
    std::set<Handle> readOnlyHandles_;  // opened without the access to set values
    std::vector<std::unique_ptr<Process>> processes_;
    std::map<Handle, Process*> processHandles_;  // process and thread handles
    std::vector<std::unique_ptr<Pipe>> pipes_;
    std::map<Handle, Pipe*> pipeReads_, pipeWrites_;
    std::map<Handle, std::string> fileHandles_;  // by lower-case absolute path
    std::map<Handle, std::string> readHandles_;  // files open for reading, likewise
    std::set<Handle> jobHandles_;
    std::deque<std::function<void()>> duringBox_;
    int boxesShowing_ = 0;
    std::optional<std::uint64_t> diskFree_;
    Handle nextHandle_ = 0x100;
    std::uint64_t clock_ = 0;
    std::uint64_t writes_ = 0;
    std::uint32_t tickBase_ = 0;
    std::uint64_t tickSetAt_ = 0;
    char drive_ = 'C';
    std::map<char, std::string> driveFolders_;
    std::deque<OpenFileResult> dialogAnswers_;
    std::deque<bool> answers_;
    bool noTextViewer_ = false;
    bool ownTextView_ = false;
    std::vector<std::string> shellOpened_;
    std::vector<StartSeen> started_;
    std::vector<BoxSeen> msgboxes_;
    std::vector<OpenFileRequest> dialogs_;
    std::vector<std::string> closed_, terminated_;
    std::uint32_t nextId_ = 0x400;  // process and thread ids, as Windows counts them: by 4
    std::function<void()> eventHook_;
    AppVersion version_;
    bool ended_ = false;
};

}  // namespace zarnith
