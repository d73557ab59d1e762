// The operating-system operations the program uses: the registry's and the files' named as
// the Win32 API and the window toolkit's run time name them, a stage's program in the
// program's own terms (StageProcess). Three implementations: the in-memory machine
// (platform/memory), Windows (platform/win32) and Linux (platform/posix). Strings are UTF-8
// unless a comment says they are ANSI bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/command_line.h"
#include "shared/paths.h"

namespace zarnith {

using Handle = std::uintptr_t;

constexpr Handle kHkeyCurrentUser = 0x80000001;
// What the program asks of a key it writes (KEY_READ | KEY_WRITE and the rest of the key's
// own rights), and of a key it only reads (KEY_READ): a key it may read but not write is read.
constexpr std::uint32_t kKeyAccess = 0x2003F;
constexpr std::uint32_t kKeyRead = 0x20019;

constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;
// The types whose data are text: the wide-character calls convert these.
constexpr bool IsRegText(std::uint32_t type) {
    return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

constexpr std::uint32_t kWaitObject0 = 0;
constexpr std::uint32_t kWaitTimeout = 258;
constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
constexpr std::uint32_t kWmClose = 16;
constexpr std::uint16_t kSwHide = 0;
constexpr std::uint16_t kSwShowNormal = 1;
constexpr std::uint32_t kSmtoAbortIfHung = 0x0002;
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;
constexpr std::size_t kMaxCommandLine = 32766;    // CreateProcess's 32,767 with the NUL
constexpr std::size_t kMaxPosixCommand = 131071;  // the longest word execve takes, less its NUL
// The longest folder Windows makes current (MAX_PATH − 2), counted in UTF-16 units without
// the last backslash, which the system adds. Wine takes longer ones, then starts programs
// in the Windows folder or overruns its own memory.
constexpr std::size_t kMaxCurrentFolder = 258;

// The two 8-bit code pages of the system: ANSI for the A functions, OEM for the console.
enum class CodePage { Ansi, Oem };

// A run-time error of the toolkit: a number and its description (53 "File not found",
// 76 "Path not found", ...). Thrown by the operations that the toolkit reports by error.
class RuntimeError : public std::runtime_error {
  public:
    RuntimeError(int number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }

  private:
    int number_;
};

// Thrown by End() on a platform that cannot stop the process (the sim): it unwinds to
// the host. Deliberately not a std::exception so that no error handler swallows it.
struct ProgramEnded {};

// YesNoDefaultNo: Yes and No with No the default (Enter, and the focus), for a question
// whose Yes may be regretted.
enum class MsgBoxButtons { OK, YesNo, YesNoDefaultNo };
enum class MsgBoxResult { OK, Yes, No };

// Window states of the run time's "start a program" service.
enum class ShellWindow { NormalFocus, MinimizedFocus };

struct OpenFileRequest {
    std::string dialogTitle;
    std::string fileName;
    std::string filter;  // "description|pattern|description|pattern..."
    std::uint32_t flags = 0;
    std::string initDir;
};

struct OpenFileResult {
    enum class Kind { Chosen, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    std::string fileName;  // the full path, when Chosen
    int errorNumber = 0;   // when Failed
    std::string errorDescription;
};

// A folder to choose, as the system's folder dialog asks for it.
struct FolderRequest {
    std::string dialogTitle;
    std::string initDir;
};

// What the machines' own process calls report of a program started.
struct ProcessInformation {
    Handle hProcess = 0;
    Handle hThread = 0;
    std::uint32_t dwProcessId = 0;
    std::uint32_t dwThreadId = 0;
};

// How a stage's program is started.
struct StageStart {
    CommandLine command;
    std::string folder;            // made current for it
    bool capture = false;          // its output read through Read, not shown
    bool showWindow = false;       // its console or window shown, where it has one
    std::string windowTitle = {};  // the title of the window the program shows, if any
    Handle outputFile = 0;         // not captured: its output into this file (0: shown)
};

// A stage's program as the runner sees it, and every program it starts, which end with it.
// Letting go of it ends nothing.
class StageProcess {
  public:
    virtual ~StageProcess() = default;
    // Waits up to ms for the program to be ready for input; false only while it is not yet
    // (a console program, or one that has ended, is ready).
    virtual bool WaitReady(std::uint32_t ms) = 0;
    // Waits up to ms for the program's end; true once it has ended.
    virtual bool Wait(std::uint32_t ms) = 0;
    // Whether its output comes through Read.
    virtual bool Captured() const = 0;
    // What waits of its output, up to the buffer's size, without waiting for more; 0 when
    // nothing waits.
    virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
    // Asks the program's own window of the stage's title to close, waiting up to answerMs
    // for its answer. A window of that title of any other program is left alone.
    enum class Close { NoWindow, Answered, NotAnswered };
    virtual Close RequestClose(std::uint32_t answerMs) = 0;
    // Ends the program at once, as it stands; false when it cannot be ended.
    virtual bool End() = 0;
    // Ends every program of the stage and waits a bounded while for them to be gone, so that
    // nothing writes on after the stage is over.
    virtual void EndTree() = 0;
    // Its exit status once ended (259, STILL_ACTIVE, while it runs); nullopt when it cannot
    // be read.
    virtual std::optional<std::uint32_t> ExitStatus() = 0;
    // The GetTickCount reading at the moment it ended, as the system saw it end; nullopt
    // while it runs, or when the system cannot tell.
    virtual std::optional<std::uint32_t> EndTick() = 0;
};

// What sets the machine apart beyond how it spells paths: the choices the program makes by it.
struct PlatformTraits {
    // A stage's tool shows its output in a console of its own; else the output is always
    // read, and shown in Zarnith's own window when asked for.
    bool stageConsoles = true;
    // The batch build is a shell script run in a terminal, not Zarnith.bat.
    bool batchIsScript = false;
    // The game's base and home paths are settings of their own, not the game program's folder.
    bool gameFolderIsASetting = false;
    // Files open through Windows' shell, whose failures are the system's numbers and where
    // Notepad, which every Windows has, shows a text file no program is set for; else through
    // the desktop's opener, a program of its own.
    bool windowsShell = true;
    // Commands and current folders are held to Windows' lengths (a command line's characters,
    // a current folder's MAX_PATH); else a command is a list of words whose limit is its
    // bytes, and a folder is as long as its paths.
    bool windowsLengths = true;
    // The open-file dialog opens where a dialog last chose; else wherever it is told, or in
    // the folder the program was started in.
    bool dialogsRememberTheirFolder = true;
};

struct AppVersion {
    int major = 1;
    int minor = 0;
    int revision = 0;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Registry. Results are Win32 error codes (0 = success). Names are ANSI bytes, but for
    // the wide-character calls.
    virtual long RegCreateKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                                 Handle& key) = 0;
    virtual long RegOpenKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                               Handle& key) = 0;
    // buffer.size() bytes are available; size is in/out as in the API. An empty buffer asks
    // for the size alone (the API's null data): 0 and at least the data's size in bytes.
    // A buffer too small for the data: 234 (ERROR_MORE_DATA) and at least its size.
    virtual long RegQueryValueExA(Handle key, const std::string& valueName, std::uint32_t& type,
                                  std::span<std::uint8_t> buffer, std::uint32_t& size) = 0;
    virtual long RegSetValueExA(Handle key, const std::string& valueName, std::uint32_t type,
                                std::span<const std::uint8_t> data) = 0;
    // The wide-character calls: the name is UTF-8, and so are the data of REG_SZ,
    // REG_EXPAND_SZ and REG_MULTI_SZ, which the registry keeps in UTF-16 whatever the ANSI
    // code page lacks; sizes count those UTF-8 bytes, as above. A text the A call wrote reads
    // converted from ANSI, and one written here reads through the A call in ANSI, '?' for
    // what the code page lacks. Other types' data are their bytes, the same either way.
    virtual long RegQueryValueExW(Handle key, const std::string& valueName, std::uint32_t& type,
                                  std::span<std::uint8_t> buffer, std::uint32_t& size) = 0;
    virtual long RegSetValueExW(Handle key, const std::string& valueName, std::uint32_t type,
                                std::span<const std::uint8_t> data) = 0;
    virtual long RegCloseKey(Handle key) = 0;

    // The system's ANSI code page. Characters it cannot represent become '?'.
    virtual std::string ToAnsi(const std::string& utf8) = 0;
    virtual std::string FromAnsi(const std::string& ansi) = 0;

    // Handles of files and of what else the platform hands out.
    virtual bool CloseHandle(Handle handle) = 0;
    virtual std::uint32_t GetTickCount() = 0;

    // Run-time services of the window toolkit.
    virtual void DoEvents() = 0;
    // "C": that drive's current folder becomes current; "" changes nothing. Throws
    // RuntimeError.
    virtual void ChDrive(const std::string& drive) = 0;
    virtual void ChDir(const std::string& folder) = 0;  // throws RuntimeError
    // Starts a program without waiting; throws RuntimeError when it cannot be started.
    virtual void Shell(const std::string& commandLine, ShellWindow state) = 0;
    // Shell for a composed command, in the machine's own form as StartProcess.
    virtual void StartDetached(const CommandLine& command, ShellWindow state) = 0;
    virtual MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons buttons,
                                const std::string& title) = 0;
    virtual OpenFileResult ShowOpen(const OpenFileRequest& request) = 0;
    // The folder dialog; a chosen folder's path is the answer's fileName.
    virtual OpenFileResult ShowFolder(const FolderRequest& request) = 0;
    // The user's home folder, where the games keep their own data ("" when unknown).
    virtual std::string HomeFolder() = 0;
    // The file handed to the program the system has for its kind, as the shell's verb
    // ("open") does it; the shell's answer: above 32 when done, else its error (2: no such
    // file, 31: no program for that kind of file).
    virtual std::intptr_t ShellExecuteA(const std::string& verb, const std::string& file) = 0;
    // Zarnith's own read-only view of a text file, over the window until it is closed; false
    // where the machine has none or the file cannot be read.
    virtual bool ShowTextFile(const std::string& path) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    // When the file was last written, as the file system keeps it (on Windows a FILETIME):
    // to be compared with another reading, not read as a date. nullopt when there is no
    // such file.
    virtual std::optional<std::uint64_t> LastWriteTime(const std::string& path) = 0;
    // The names of the files directly inside the folder; nullopt when it cannot be read.
    virtual std::optional<std::vector<std::string>> FolderFiles(const std::string& folder) = 0;
    // The names of the folders directly inside the folder, without "." and ".."; nullopt
    // when it cannot be read.
    virtual std::optional<std::vector<std::string>> FolderSubfolders(const std::string& folder) = 0;
    // Makes the folder and every missing one above it; true when it is there afterwards.
    virtual bool MakeFolders(const std::string& folder) = 0;
    // Whether the program may make files in the folder; false for a folder that is not there.
    virtual bool FolderWritable(const std::string& folder) = 0;
    // The folders in which the system installs a game's data under the game's own name
    // (/usr/lib/openarena); none where a game keeps its data beside its program.
    virtual std::vector<std::string> GameInstallFolders() = 0;
    // The folders the system looks in for a program named without its folder (PATH's), in
    // its order; none where Zarnith takes programs by their place alone.
    virtual std::vector<std::string> ProgramSearchFolders() = 0;
    // Ends the program at once, without unloading the window.
    [[noreturn]] virtual void End() = 0;
    virtual AppVersion Version() = 0;
    // How the system spells paths: the separator of every path the program makes.
    virtual PathStyle Paths() = 0;
    virtual PlatformTraits Traits() = 0;

    // Text in a given code page.
    // UTF-8 text in the code page's bytes; a character the code page lacks becomes '?'
    // and sets usedDefaultChar (no best-fit letters).
    virtual std::string WideCharToMultiByte(CodePage page, const std::string& utf8,
                                            bool& usedDefaultChar) = 0;

    // A stage's program, started with everything it starts in a group of its own; nullptr
    // when it cannot be started.
    virtual std::unique_ptr<StageProcess> StartStage(const StageStart& start) = 0;

    // Files written as bytes.
    // Replaces the file (relative paths against the current folder) with exactly these
    // bytes. Throws RuntimeError(75, why) with why in the program's words ("another
    // program has it open", "access is denied", ...).
    virtual void WriteBinaryFile(const std::string& path, const std::string& bytes) = 0;
    // A file made anew (CREATE_ALWAYS) for writing piece by piece; 0 when it cannot be,
    // with the Win32 error in `error`.
    virtual Handle CreateFileA(const std::string& path, long& error) = 0;
    // Writes every byte: 0, or the Win32 error (112: the disk is full).
    virtual long WriteFile(Handle file, std::span<const std::uint8_t> data) = 0;
    // The system's sentence for a Win32 error, without a line break.
    virtual std::string FormatMessageA(long error) = 0;

    // Files read a piece at a time, at any offset (the game's archives of hundreds of MB).
    // An existing file opened for reading, other programs free to read it too; 0 when it
    // cannot be, with the Win32 error in `error` (2: no such file, 3: no such folder, 5: a
    // folder, 32: another program holds it open sharing nothing).
    virtual Handle OpenFileForReading(const std::string& path, long& error) = 0;
    // The size in bytes of a file open for reading; nullopt when it cannot be told.
    virtual std::optional<std::uint64_t> GetFileSizeEx(Handle file) = 0;
    // Reads from offset up to the buffer's size: fewer bytes only at the file's end (none
    // from there on). False when the file cannot be read.
    virtual bool ReadFileAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                            std::uint32_t& read) = 0;
};

constexpr std::uint32_t kStillActive = 259;

// Owns one handle of the platform's and closes it when it goes out of scope.
class OwnedHandle {
  public:
    OwnedHandle(Platform& platform, Handle handle) : platform_(platform), handle_(handle) {}
    ~OwnedHandle() {
        if (handle_) platform_.CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    Handle get() const { return handle_; }
    // Closes the handle held, if any, and holds this one.
    void reset(Handle handle = 0) {
        if (handle_) platform_.CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    Platform& platform_;
    Handle handle_;
};

// Owns one open registry key of the platform's and closes it when it goes out of scope.
class OwnedKey {
  public:
    OwnedKey(Platform& platform, Handle key) : platform_(platform), key_(key) {}
    ~OwnedKey() {
        if (key_) platform_.RegCloseKey(key_);
    }
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;
    Handle get() const { return key_; }

  private:
    Platform& platform_;
    Handle key_;
};

}  // namespace zarnith
