// The platform over the real Win32 API: what zarnith.exe runs on.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>

#include "platform/platform.h"

namespace zarnith {

class Win32Platform : public Platform {
  public:
    // The window that owns message boxes and dialogs and takes dialog keys in DoEvents.
    // May stay null until the main window exists.
    void SetMainWindow(HWND window) { main_ = window; }
    HWND MainWindow() const { return main_; }
    // Sees every message first, in the main loop and in DoEvents; true when it took it.
    void SetPreTranslate(std::function<bool(MSG&)> filter) { preTranslate_ = std::move(filter); }
    // Hands one message of the queue on: the filter, the dialog keys, then the window.
    void DispatchOne(MSG& msg);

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
    void StartDetached(const CommandLine& command, ShellWindow state) override {
        Shell(WindowsCommandLine(command), state);
    }
    MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons buttons,
                        const std::string& title) override;
    OpenFileResult ShowOpen(const OpenFileRequest& request) override;
    // The game folder is the game program's folder on Windows: no folder is asked for.
    OpenFileResult ShowFolder(const FolderRequest&) override { return {}; }
    // Notepad serves here.
    bool ShowTextFile(const std::string&) override { return false; }
    std::string HomeFolder() override;
    std::intptr_t ShellExecuteA(const std::string& verb, const std::string& file) override;
    bool FileExists(const std::string& path) override;
    std::optional<std::uint64_t> LastWriteTime(const std::string& path) override;
    std::optional<std::vector<std::string>> FolderFiles(const std::string& folder) override;
    std::optional<std::vector<std::string>> FolderSubfolders(const std::string& folder) override;
    bool MakeFolders(const std::string& folder) override;
    bool FolderWritable(const std::string& folder) override;
    // A game keeps its data beside its program on Windows.
    std::vector<std::string> GameInstallFolders() override { return {}; }
    // The compilers come with an editor or beside the game, not on the PATH.
    std::vector<std::string> ProgramSearchFolders() override { return {}; }
    [[noreturn]] void End() override;
    AppVersion Version() override;
    PathStyle Paths() override { return kWindowsPaths; }
    PlatformTraits Traits() override { return {}; }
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
    Handle OpenFileForReading(const std::string& path, long& error) override;
    std::optional<std::uint64_t> GetFileSizeEx(Handle file) override;
    bool ReadFileAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                    std::uint32_t& read) override;
    Handle FindWindowExA(Handle parent, Handle childAfter, const std::string& windowTitle);
    std::uint32_t GetWindowThreadProcessId(Handle window, std::uint32_t* processId);
    bool TerminateProcess(Handle process, std::uint32_t exitCode);
    Handle CreateJobObjectA();
    bool CreateProcessInJob(const std::string& commandLine, std::uint16_t showWindow,
                            const std::string& currentDirectory, Handle output, Handle job,
                            ProcessInformation& pi);
    bool StartProcess(const CommandLine& command, std::uint16_t showWindow,
                      const std::string& currentDirectory, Handle output, Handle job,
                      ProcessInformation& pi) {
        return CreateProcessInJob(WindowsCommandLine(command), showWindow, currentDirectory, output,
                                  job, pi);
    }
    bool TerminateJobObject(Handle job, std::uint32_t exitCode);
    std::optional<std::uint32_t> JobActiveProcesses(Handle job);

    std::string WideCharToMultiByte(CodePage page, const std::string& utf8,
                                    bool& usedDefaultChar) override;
    std::intptr_t SendMessageTimeoutA(Handle window, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam, std::uint32_t flags,
                                      std::uint32_t timeoutMs, std::uintptr_t& result);
    void WriteBinaryFile(const std::string& path, const std::string& bytes) override;

  private:
    HWND main_ = nullptr;
    std::function<bool(MSG&)> preTranslate_;
};

// Owns a kernel handle and closes it when it goes out of scope.
template <BOOL(WINAPI* Release)(HANDLE)>
class ScopedSystemHandle {
  public:
    explicit ScopedSystemHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedSystemHandle() {
        if (valid()) Release(handle_);
    }
    ScopedSystemHandle(const ScopedSystemHandle&) = delete;
    ScopedSystemHandle& operator=(const ScopedSystemHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};
using ScopedHandle = ScopedSystemHandle<::CloseHandle>;
// A file search, ended by FindClose.
using ScopedFind = ScopedSystemHandle<::FindClose>;

// A window's device context (the screen's, for no window), let go by ReleaseDC.
class ScopedWindowDC {
  public:
    explicit ScopedWindowDC(HWND window) : window_(window), dc_(::GetDC(window)) {}
    ~ScopedWindowDC() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    ScopedWindowDC(const ScopedWindowDC&) = delete;
    ScopedWindowDC& operator=(const ScopedWindowDC&) = delete;
    HDC get() const { return dc_; }

  private:
    HWND window_;
    HDC dc_;
};

// A memory device context like another, deleted by DeleteDC.
class ScopedMemoryDC {
  public:
    explicit ScopedMemoryDC(HDC like) : dc_(::CreateCompatibleDC(like)) {}
    ~ScopedMemoryDC() {
        if (dc_) ::DeleteDC(dc_);
    }
    ScopedMemoryDC(const ScopedMemoryDC&) = delete;
    ScopedMemoryDC& operator=(const ScopedMemoryDC&) = delete;
    HDC get() const { return dc_; }

  private:
    HDC dc_;
};

// A GDI object of the program's own (a font made for measuring), deleted by DeleteObject.
class ScopedGdiObject {
  public:
    explicit ScopedGdiObject(HGDIOBJ object) : object_(object) {}
    ~ScopedGdiObject() {
        if (object_) ::DeleteObject(object_);
    }
    ScopedGdiObject(const ScopedGdiObject&) = delete;
    ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;
    HGDIOBJ get() const { return object_; }

  private:
    HGDIOBJ object_;
};

// An object selected into a device context until the scope ends, then the one before it.
class ScopedSelection {
  public:
    ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~ScopedSelection() { ::SelectObject(dc_, old_); }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;

  private:
    HDC dc_;
    HGDIOBJ old_;
};

// UTF-8 <-> UTF-16, for the W functions.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// A function of a system library, loaded when first asked for; null where the library or
// the function is missing (an older Windows).
template <class Function>
Function SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = ::LoadLibraryW(library);
    return module
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
               : nullptr;
}

}  // namespace zarnith
