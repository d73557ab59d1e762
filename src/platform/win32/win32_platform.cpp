#include "platform/win32/win32_platform.h"

#include "platform/windows_stage.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zarnith {

namespace {

// The interface carries the predefined keys as their 32-bit values; on 64-bit Windows
// the real handles are those values sign-extended.
HKEY ToHkey(Handle handle) {
    // On a 64-bit system 0x80000001 becomes 0xFFFFFFFF80000001: the cast to LONG makes it
    // negative, and widening that repeats the sign bit. Without this step the system would not
    // recognise the predefined key.
    if (handle >= 0x80000000u && handle <= 0x800000FFu)
        return reinterpret_cast<HKEY>(
            static_cast<ULONG_PTR>(static_cast<LONG>(static_cast<std::uint32_t>(handle))));
    // Keys that an earlier open or create returned lie outside the predefined range and must go
    // back unchanged.
    return reinterpret_cast<HKEY>(handle);
}

// A pure change of type in both directions: a null handle is 0 in the interface, but
// INVALID_HANDLE_VALUE does not become 0, so methods that open files have to test for it
// themselves.
HANDLE ToHandle(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}
Handle FromHandle(const void* handle) {
    return reinterpret_cast<Handle>(handle);
}

// Converts in two passes, the first with no buffer to learn the length and the second to fill it.
// The size is passed explicitly, so no terminator is counted and embedded NULs survive.
std::wstring ToWide(const std::string& text, UINT codePage) {
    // The system function rejects a length of 0, so empty text has to be answered before the call.
    if (text.empty()) return {};
    int length =
        ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

// The way back from UTF-16, with the same two passes. For an ANSI page a character that the page
// lacks becomes '?', so the result may not convert back to the same text.
std::string FromWide(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return {};
    // Best-fit mapping would turn an omega into an "O"; the program promises '?'.
    DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // For CP_UTF8 the system demands a null default character and refuses the best-fit flag;
    // passing either would make the whole conversion fail.
    const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
    int length = ::WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, fallback, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), text.data(),
                          length, fallback, nullptr);
    return text;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
    // This test has to come first: with a longer tail, the iterator computed below would point
    // before the start of the text.
    if (text.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<long>(tail.size()),
                      [](char a, char b) {
                          // A char may be negative for bytes above 127, and tolower is only
                          // defined for unsigned char values and EOF.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// The program part of a command line, as CreateProcess reads it.
std::string FirstWord(const std::string& commandLine) {
    // Leading blanks are skipped. A quoted program yields the text between the quotes, so "C:\My
    // Tools\a.bat" -x gives C:\My Tools\a.bat; an unquoted one ends at the first blank, so run.bat
    // -x gives run.bat.
    std::size_t start = commandLine.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    if (commandLine[start] == '"') {
        // With no closing quote, the rest of the line counts as the program.
        std::size_t end = commandLine.find('"', start + 1);
        return commandLine.substr(start + 1,
                                  end == std::string::npos ? std::string::npos : end - start - 1);
    }
    std::size_t end = commandLine.find_first_of(" \t", start);
    return commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Finds the program that runs batch files for Shell: first the ComSpec variable, then cmd.exe in
// the system folder, and at last the bare name, left to the system's search.
std::string CommandInterpreter() {
    char path[MAX_PATH];
    DWORD length = ::GetEnvironmentVariableA("ComSpec", path, MAX_PATH);
    // Both calls return 0 on failure and the size they would need when the buffer is too small, so
    // only a length between the two means that path holds a complete string.
    if (length > 0 && length < MAX_PATH) return path;
    length = ::GetSystemDirectoryA(path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) return std::string(path) + "\\cmd.exe";
    return "cmd.exe";
}

bool IsBatchFile(const std::string& program) {
    return EndsWithNoCase(program, ".bat") || EndsWithNoCase(program, ".cmd");
}

// A batch file's command line as the interpreter runs it. cmd strips the outer quotes and
// keeps those of the command itself. /d: no AutoRun command of the registry's runs first;
// /v:off: a ! stays a !, whatever the registry turns on for every interpreter.
std::string InInterpreter(const std::string& ansiCommand) {
    return "\"" + CommandInterpreter() + "\" /d /v:off /c \"" + ansiCommand + '"';
}

std::string CommonDialogErrorText(DWORD error) {
    switch (error) {
        case CDERR_STRUCTSIZE:
            return "Invalid structure size";
        case CDERR_INITIALIZATION:
            return "Dialog initialization failed";
        case CDERR_NOTEMPLATE:
            return "No dialog template";
        case CDERR_NOHINSTANCE:
            return "No instance handle";
        case CDERR_FINDRESFAILURE:
            return "Dialog resource not found";
        case CDERR_LOADRESFAILURE:
            return "Dialog resource could not be loaded";
        case CDERR_MEMALLOCFAILURE:
            return "Out of memory";
        case FNERR_SUBCLASSFAILURE:
            return "Subclassing failed";
        case FNERR_INVALIDFILENAME:
            return "Invalid file name";
        case FNERR_BUFFERTOOSMALL:
            return "Buffer too small";
        default: {
            char text[48];
            // Unlisted codes are shown in hexadecimal with at least four digits, for example
            // 0xFFFF. The longest result, with eight digits, has 30 characters and fits the
            // 48-byte buffer.
            std::snprintf(text, sizeof text, "Common dialog error 0x%04lX",
                          static_cast<unsigned long>(error));
            return text;
        }
    }
}

// Why a file could not be written, in the program's words; the same words as the
// in-memory machine's, whatever the system's language.
std::string FileErrorText(DWORD error) {
    // Several system codes share one phrase because the user would act the same way on them; a
    // code outside the list keeps its number so that it can still be looked up.
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "another program has it open";
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return "access is denied";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
            return "its folder does not exist";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "the disk is full";
        case ERROR_FILENAME_EXCED_RANGE:
            return "its path is too long";
        default:
            return "system error " + std::to_string(error);
    }
}

}  // namespace

std::wstring Widen(const std::string& utf8) {
    return ToWide(utf8, CP_UTF8);
}
std::string Narrow(const std::wstring& wide) {
    return FromWide(wide, CP_UTF8);
}

// Opens the key if it exists and creates it otherwise; the disposition that tells the two apart is
// not passed on. The subkey goes to the A function as it is, without ToAnsi. On failure key is 0
// and the result is the Win32 error code.
long Win32Platform::RegCreateKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                                    Handle& key) {
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = nullptr;
    // Makes the key handle inheritable by child processes that are started with handle inheritance
    // on.
    security.bInheritHandle = TRUE;
    char keyClass[] = "1";
    HKEY created = nullptr;
    DWORD disposition = 0;
    LONG result =
        ::RegCreateKeyExA(ToHkey(root), subKey.c_str(), 0, keyClass, REG_OPTION_NON_VOLATILE,
                          access, &security, &created, &disposition);
    key = result == ERROR_SUCCESS ? FromHandle(created) : 0;
    return result;
}

// Unlike RegCreateKeyExA, this fails with an error code when the key does not exist, and leaves
// key at 0.
long Win32Platform::RegOpenKeyExA(Handle root, const std::string& subKey, std::uint32_t access,
                                  Handle& key) {
    HKEY opened = nullptr;
    LONG result = ::RegOpenKeyExA(ToHkey(root), subKey.c_str(), 0, access, &opened);
    key = result == ERROR_SUCCESS ? FromHandle(opened) : 0;
    return result;
}

long Win32Platform::RegQueryValueExA(Handle key, const std::string& valueName, std::uint32_t& type,
                                     std::span<std::uint8_t> buffer, std::uint32_t& size) {
    DWORD valueType = 0;
    // On entry size is the room the caller claims, capped here by the real buffer: a size of 100
    // with a 16-byte buffer passes 16. If the stored value has 40 bytes, the call returns
    // ERROR_MORE_DATA and size comes back as 40, which tells the caller how much to allocate for a
    // second try.
    DWORD count = std::min<std::size_t>(size, buffer.size());
    // The A function copies the stored bytes; it never expands REG_EXPAND_SZ.
    // No data pointer, not merely no room, is what asks for the size alone.
    LONG result = ::RegQueryValueExA(ToHkey(key), valueName.c_str(), nullptr, &valueType,
                                     buffer.empty() ? nullptr : buffer.data(), &count);
    type = valueType;
    size = count;
    return result;
}

long Win32Platform::RegSetValueExA(Handle key, const std::string& valueName, std::uint32_t type,
                                   std::span<const std::uint8_t> data) {
    return ::RegSetValueExA(ToHkey(key), valueName.c_str(), 0, type, data.data(),
                            static_cast<DWORD>(data.size()));
}

long Win32Platform::RegQueryValueExW(Handle key, const std::string& valueName, std::uint32_t& type,
                                     std::span<std::uint8_t> buffer, std::uint32_t& size) {
    // One call, as the A function is: a text of up to N UTF-8 bytes has at most N UTF-16
    // units, so twice the room holds any that fits. A size without the data is a bound: a
    // UTF-16 unit makes at most three UTF-8 bytes.
    const std::wstring name = Widen(valueName);
    const std::size_t room = std::min<std::size_t>(size, buffer.size());
    // Never a null pointer for a buffer, even of no room: that would ask for the size alone.
    std::vector<BYTE> raw(buffer.empty() ? 0 : 2 * room + 1);
    DWORD valueType = 0;
    DWORD count = static_cast<DWORD>(buffer.empty() ? 0 : 2 * room);
    const LONG result = ::RegQueryValueExW(ToHkey(key), name.c_str(), nullptr, &valueType,
                                           buffer.empty() ? nullptr : raw.data(), &count);
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return result;
    type = valueType;
    const bool text = IsRegText(valueType);
    if (buffer.empty() || result == ERROR_MORE_DATA) {
        size = text ? count / sizeof(wchar_t) * 3 + count % sizeof(wchar_t) : count;
        return buffer.empty() ? ERROR_SUCCESS : ERROR_MORE_DATA;
    }
    raw.resize(count);
    std::string data(raw.begin(), raw.end());
    if (text) {
        std::wstring wide(raw.size() / sizeof(wchar_t), L'\0');
        std::memcpy(wide.data(), raw.data(), wide.size() * sizeof(wchar_t));
        data = Narrow(wide);
    }
    size = static_cast<std::uint32_t>(data.size());
    if (data.size() > room) return ERROR_MORE_DATA;
    std::copy(data.begin(), data.end(), buffer.begin());
    return ERROR_SUCCESS;
}

long Win32Platform::RegSetValueExW(Handle key, const std::string& valueName, std::uint32_t type,
                                   std::span<const std::uint8_t> data) {
    const std::wstring name = Widen(valueName);
    if (!IsRegText(type))
        return ::RegSetValueExW(ToHkey(key), name.c_str(), 0, type, data.data(),
                                static_cast<DWORD>(data.size()));
    const std::wstring text = Widen(std::string(data.begin(), data.end()));
    return ::RegSetValueExW(ToHkey(key), name.c_str(), 0, type,
                            reinterpret_cast<const BYTE*>(text.data()),
                            static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

long Win32Platform::RegCloseKey(Handle key) {
    return ::RegCloseKey(ToHkey(key));
}

// Goes through UTF-16 because the system has no direct conversion between two code pages.
// Characters outside the ANSI page turn into '?', so a name sent through ToAnsi and FromAnsi may
// come back different.
std::string Win32Platform::ToAnsi(const std::string& utf8) {
    return FromWide(ToWide(utf8, CP_UTF8), CP_ACP);
}

std::string Win32Platform::FromAnsi(const std::string& ansi) {
    return FromWide(ToWide(ansi, CP_ACP), CP_UTF8);
}

namespace {

// Windows refuses a longer current folder; Wine takes one, then starts the program in the
// Windows folder or overruns its own memory (measured on Wine 8 from 259 characters).
bool TooLongToBeCurrent(const std::string& ansiFolder) {
    std::wstring folder = ToWide(ansiFolder, CP_ACP);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder.size() > kMaxCurrentFolder;
}

// Both forms of CreateProcessA: with an output handle, the program's standard output and
// standard error go there, and only inheritable handles (that one) are passed on.
bool StartAnsi(const std::string& ansiCommand, std::uint16_t showWindow,
               const std::string& ansiFolder, HANDLE output, HANDLE job, ProcessInformation& pi) {
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | (output ? STARTF_USESTDHANDLES : 0);
    startup.wShowWindow = showWindow;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION info{};
    if (TooLongToBeCurrent(ansiFolder)) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::vector<char> buffer(ansiCommand.begin(), ansiCommand.end());
    buffer.push_back('\0');
    // In a job, the program is held until it is in it, so that it starts nothing outside.
    // Wine now and then fails a start of a program that is there and starts a moment later
    // (seen about once in two hundred builds, its cause not found): two more tries, 50 ms
    // apart, before the start counts as failed.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt) ::Sleep(50);
        std::vector<char> line = buffer;
        started =
            ::CreateProcessA(nullptr, line.data(), &security, &security, output ? TRUE : FALSE,
                             NORMAL_PRIORITY_CLASS | (job ? CREATE_SUSPENDED : 0), nullptr,
                             ansiFolder.empty() ? nullptr : ansiFolder.c_str(), &startup, &info);
    }
    if (started && job) {
        // A program that cannot join (a system without nested jobs) runs outside it.
        ::AssignProcessToJobObject(job, info.hProcess);
        ::ResumeThread(info.hThread);
    }
    pi.hProcess = FromHandle(info.hProcess);
    pi.hThread = FromHandle(info.hThread);
    pi.dwProcessId = info.dwProcessId;
    pi.dwThreadId = info.dwThreadId;
    return started != FALSE;
}

}  // namespace

// With neither output nor job, the child inherits no handles. An empty currentDirectory lets it
// start in this process's current folder.
bool Win32Platform::CreateProcessA(const std::string& commandLine, std::uint16_t showWindow,
                                   const std::string& currentDirectory, ProcessInformation& pi) {
    return StartAnsi(ToAnsi(commandLine), showWindow, ToAnsi(currentDirectory), nullptr, nullptr,
                     pi);
}

std::uint32_t Win32Platform::WaitForInputIdle(Handle process, std::uint32_t milliseconds) {
    return ::WaitForInputIdle(ToHandle(process), milliseconds);
}

// A timeout of 0 only tests the handle's state, and 0xFFFFFFFF waits without limit. The result is
// 0 once the object is signalled, which for a process means that it has ended.
std::uint32_t Win32Platform::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
    return ::WaitForSingleObject(ToHandle(handle), milliseconds);
}

bool Win32Platform::CloseHandle(Handle handle) {
    return ::CloseHandle(ToHandle(handle)) != FALSE;
}

// The counter wraps to 0 after about 49.7 days, so compare times by unsigned 32-bit subtraction:
// from 0xFFFFFFF0 to 0x10 gives 0x20, or 32 ms.
std::uint32_t Win32Platform::GetTickCount() {
    return ::GetTickCount();
}

// Offers a message to three takers in a fixed order. The preTranslate_ hook comes first because
// IsDialogMessageW would otherwise consume keys such as Tab and Enter; what neither takes is
// translated and dispatched as usual.
void Win32Platform::DispatchOne(MSG& msg) {
    if (preTranslate_ && preTranslate_(msg)) return;
    if (main_ && ::IsDialogMessageW(main_, &msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

// Handles what is waiting in the queue and returns without blocking. Window procedures run inside
// this call, so the caller's state may have changed by the time it returns.
void Win32Platform::DoEvents() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // PM_REMOVE has already taken the quit out of the queue, so it is posted again with the
        // same exit code. The loop must then stop, or it would fetch its own message again without
        // end.
        if (msg.message == WM_QUIT) {
            // Leave the quit for the main message loop, which owns the program's end.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        DispatchOne(msg);
    }
}

void Win32Platform::ChDrive(const std::string& drive) {
    // An empty drive leaves the current one as it is, and of a longer text only the first
    // character counts: D:\data selects D:.
    if (drive.empty()) return;
    // "X:" alone selects the folder last current on that drive, as the run time does.
    std::string target{drive[0], ':'};
    if (!::SetCurrentDirectoryA(target.c_str())) throw RuntimeError(68, "Device unavailable");
}

void Win32Platform::ChDir(const std::string& folder) {
    const std::string ansi = ToAnsi(folder);
    if (ansi.empty() || TooLongToBeCurrent(ansi) || !::SetCurrentDirectoryA(ansi.c_str()))
        throw RuntimeError(76, "Path not found");
}

void Win32Platform::Shell(const std::string& commandLine, ShellWindow state) {
    std::string ansi = ToAnsi(commandLine);
    std::string program = FirstWord(ansi);
    if (program.empty()) throw RuntimeError(53, "File not found");

    std::string command = ansi;
    if (IsBatchFile(program)) {
        // The interpreter starts whatever it is given, so a missing batch file must be
        // caught here, where the run time would report it.
        char found[MAX_PATH];
        if (::SearchPathA(nullptr, program.c_str(), nullptr, MAX_PATH, found, nullptr) == 0)
            throw RuntimeError(53, "File not found");
        command = InInterpreter(ansi);
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow =
        static_cast<WORD>(state == ShellWindow::MinimizedFocus ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
    PROCESS_INFORMATION info{};
    std::vector<char> buffer(command.begin(), command.end());
    buffer.push_back('\0');
    if (!::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                          nullptr, nullptr, &startup, &info))
        throw RuntimeError(53, "File not found");
    const ScopedHandle process(info.hProcess), thread(info.hThread);
}

namespace {

// The box grows as wide as its longest unbroken run of text, and a path of 259 characters
// in one run can be wider than the screen: such a run gets line breaks of its own, after a
// separator where one fits, else where the line is full. The text is measured in the box's
// own font, against half the width of the screen the window is on.
std::wstring WithBreakPoints(HWND owner, const std::wstring& text) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return text;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return text;
    const int limit = (monitor.rcWork.right - monitor.rcWork.left) / 2;
    const ScopedWindowDC dc(nullptr);
    const ScopedGdiObject font(::CreateFontIndirectW(&metrics.lfMessageFont));
    if (!dc.get() || !font.get() || limit <= 0) return text;
    const ScopedSelection selected(dc.get(), font.get());

    std::wstring wrapped;
    const auto blank = [](wchar_t c) {
        return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
    };
    for (std::size_t i = 0; i < text.size();) {
        if (blank(text[i])) {
            wrapped += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !blank(text[end])) ++end;
        // One line of the run at a time: as many characters as fit, cut back to the last
        // separator among them.
        while (i < end) {
            INT fit = 0;
            SIZE size{};
            if (!::GetTextExtentExPointW(dc.get(), text.data() + i, static_cast<int>(end - i),
                                         limit, &fit, nullptr, &size) ||
                static_cast<std::size_t>(fit) >= end - i) {
                wrapped.append(text, i, end - i);
                break;
            }
            std::size_t cut = i + static_cast<std::size_t>(std::max(fit, 1));
            for (std::size_t k = cut; k > i + 1; --k) {
                if (text[k - 1] == L'\\' || text[k - 1] == L'/') {
                    cut = k;
                    break;
                }
            }
            // Never between the halves of a character.
            if (cut < end && cut > i + 1 && IS_LOW_SURROGATE(text[cut])) --cut;
            wrapped.append(text, i, cut - i);
            wrapped += L"\r\n";
            i = cut;
        }
        i = end;
    }
    return wrapped;
}

}  // namespace

MsgBoxResult Win32Platform::MsgBox(const std::string& text, MsgBoxButtons buttons,
                                   const std::string& title) {
    UINT style = buttons == MsgBoxButtons::OK               ? MB_OK
                 : buttons == MsgBoxButtons::YesNoDefaultNo ? MB_YESNO | MB_DEFBUTTON2
                                                            : MB_YESNO;
    // Wide, so that a name the ANSI code page lacks is shown as it is, not as '?'.
    int answer = ::MessageBoxW(main_, WithBreakPoints(main_, Widen(text)).c_str(),
                               Widen(title).c_str(), style);
    if (answer == IDYES) return MsgBoxResult::Yes;
    if (answer == IDNO) return MsgBoxResult::No;
    return MsgBoxResult::OK;
}

std::intptr_t Win32Platform::ShellExecuteA(const std::string& verb, const std::string& file) {
    // Loaded on first use, as the dialog's library: most starts open nothing.
    static const auto execute =
        SystemFunction<HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT)>(
            L"shell32.dll", "ShellExecuteA");
    // ShellExecute signals success with a value above 32. This constant is 32, so the caller's
    // usual test also catches a library that could not be loaded.
    if (!execute) return SE_ERR_DLLNOTFOUND;
    const std::string ansiVerb = ToAnsi(verb), ansiFile = ToAnsi(file);
    return reinterpret_cast<std::intptr_t>(
        execute(main_, ansiVerb.c_str(), ansiFile.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

// Fills the system's structure from the request, shows the dialog and sorts the outcome into
// Chosen, Cancelled or Failed. The converted strings are locals because the structure only points
// at them and they must outlive the call.
OpenFileResult Win32Platform::ShowOpen(const OpenFileRequest& request) {
    std::string filter = ToAnsi(request.filter);
    // The dialog expects NUL-separated pairs closed by an extra NUL. Text|*.txt becomes Text, NUL,
    // *.txt and then the two NULs appended below.
    std::replace(filter.begin(), filter.end(), '|', '\0');
    filter.append(2, '\0');
    std::string title = ToAnsi(request.dialogTitle);
    std::string initDir = ToAnsi(request.initDir);

    // One buffer serves both ways: it carries the suggested name in and the chosen path out.
    // Copying at most 1023 bytes keeps the last one as a terminator.
    std::vector<char> file(1024, '\0');
    std::string initial = ToAnsi(request.fileName);
    std::copy_n(initial.begin(), std::min(initial.size(), file.size() - 1), file.begin());

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = main_;
    ofn.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = initDir.empty() ? nullptr : initDir.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.Flags = request.flags;

    OpenFileResult result;
    // The dialog's library is loaded on first use: at start-up it costs Wine a third of a
    // bare window's start and half its memory, and most starts show no dialog.
    static const auto open =
        SystemFunction<BOOL(WINAPI*)(LPOPENFILENAMEA)>(L"comdlg32.dll", "GetOpenFileNameA");
    static const auto extendedError =
        SystemFunction<DWORD(WINAPI*)()>(L"comdlg32.dll", "CommDlgExtendedError");
    // Preset so that a library or function that could not be loaded is reported as Failed, not
    // mistaken for a cancelled dialog.
    DWORD error = CDERR_INITIALIZATION;
    if (open && extendedError) {
        if (open(&ofn)) {
            result.kind = OpenFileResult::Kind::Chosen;
            result.fileName = FromAnsi(file.data());
            return result;
        }
        // The dialog returns FALSE both when the user cancels and when it fails; only this code
        // tells them apart, with 0 meaning cancelled.
        error = extendedError();
    }
    if (error == 0) {
        result.kind = OpenFileResult::Kind::Cancelled;
    } else {
        result.kind = OpenFileResult::Kind::Failed;
        result.errorNumber = static_cast<int>(error);
        result.errorDescription = CommonDialogErrorText(error);
    }
    return result;
}

std::string Win32Platform::HomeFolder() {
    const wchar_t* profile = ::_wgetenv(L"USERPROFILE");
    return profile ? Narrow(profile) : std::string();
}

// True only for something that is not a folder. A path whose attributes cannot be read counts as
// not existing, whatever the cause.
bool Win32Platform::FileExists(const std::string& path) {
    if (path.empty()) return false;
    DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::uint64_t> Win32Platform::LastWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() ||
        !::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // Joins the two halves into one count of 100-nanosecond steps since 1601. The high half must
    // be widened before the shift: high 1 and low 5 give 4294967301. Such values are fit for
    // comparing, not for use as Unix times.
    return std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 |
           data.ftLastWriteTime.dwLowDateTime;
}

namespace {

// The entries directly inside the folder that are folders, or that are not.
std::optional<std::vector<std::string>> FolderEntries(const std::string& folder, bool folders) {
    // An empty optional means that the folder could not be listed, an empty vector that it holds
    // no matching entry; callers can rely on the difference.
    if (folder.empty()) return std::nullopt;
    std::wstring pattern = Widen(folder);
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';

    WIN32_FIND_DATAW entry;
    const ScopedFind find(::FindFirstFileW(pattern.c_str(), &entry));
    if (!find.valid()) {
        // A drive's root may hold nothing at all, not even "." and "..".
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
        return std::nullopt;
    }
    std::vector<std::string> names;
    // FindFirstFileW has already filled entry, so the body must run once before the next entry is
    // asked for.
    do {
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const std::wstring name = entry.cFileName;
        // The "." and ".." entries carry the folder attribute and would otherwise appear as
        // subfolders, sending a recursive caller round in circles.
        if (isFolder != folders || name == L"." || name == L"..") continue;
        names.push_back(Narrow(name));
    } while (::FindNextFileW(find.get(), &entry));
    // Bare names without the folder, in the order the file system gives them; nothing is sorted
    // here.
    return names;
}

}  // namespace

std::optional<std::vector<std::string>> Win32Platform::FolderFiles(const std::string& folder) {
    return FolderEntries(folder, false);
}

std::optional<std::vector<std::string>> Win32Platform::FolderSubfolders(const std::string& folder) {
    return FolderEntries(folder, true);
}

bool Win32Platform::MakeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    const std::wstring path = Widen(folder);
    // Each folder from the root down; those already there are passed over.
    for (std::size_t end = path.find_first_of(L"\\/", 3);;
         end = path.find_first_of(L"\\/", end + 1)) {
        const std::wstring part = path.substr(0, end);
        if (!part.empty() && part.back() != L':') ::CreateDirectoryW(part.c_str(), nullptr);
        if (end == std::wstring::npos) break;
    }
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The read-only attribute of a folder says nothing of its rights: a file is made to tell.
bool Win32Platform::FolderWritable(const std::string& folder) {
    if (folder.empty()) return false;
    std::wstring probe = Widen(folder);
    if (probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
    probe += L"zarnith-" + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    const HANDLE file =
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

void Win32Platform::End() {
    ::ExitProcess(0);
}

// Converts to the OEM or the ANSI page and reports whether anything was lost. An omega on code
// page 1252 yields '?' and sets usedDefaultChar, which lets the caller tell a replacement from a
// question mark that was in the text.
std::string Win32Platform::WideCharToMultiByte(CodePage page, const std::string& utf8,
                                               bool& usedDefaultChar) {
    // Cleared before the early return, so empty text reports no loss.
    usedDefaultChar = false;
    const std::wstring wide = ToWide(utf8, CP_UTF8);
    if (wide.empty()) return {};
    const UINT codePage = page == CodePage::Oem ? CP_OEMCP : CP_ACP;
    BOOL used = FALSE;
    const int length = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                             static_cast<int>(wide.size()), nullptr, 0, "?", &used);
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                          static_cast<int>(wide.size()), text.data(), length, "?", &used);
    usedDefaultChar = used != FALSE;
    return text;
}

// A return of 0 means failure or timeout, and the window's own reply arrives separately in result.
// Check the return value first, because a reply may itself be 0.
std::intptr_t Win32Platform::SendMessageTimeoutA(Handle window, std::uint32_t message,
                                                 std::uintptr_t wParam, std::intptr_t lParam,
                                                 std::uint32_t flags, std::uint32_t timeoutMs,
                                                 std::uintptr_t& result) {
    DWORD_PTR answer = 0;
    LRESULT sent = ::SendMessageTimeoutA(reinterpret_cast<HWND>(window), message, wParam, lParam,
                                         flags, timeoutMs, &answer);
    result = answer;
    return sent;
}

void Win32Platform::WriteBinaryFile(const std::string& path, const std::string& bytes) {
    // Share mode 0 keeps other programs out while the file is written. CREATE_ALWAYS empties an
    // existing file on opening, so its old content is gone even if the write then fails.
    const ScopedHandle file(::CreateFileA(ToAnsi(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) throw RuntimeError(75, FileErrorText(::GetLastError()));
    DWORD written = 0;
    if (!bytes.empty() &&
        !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        throw RuntimeError(75, FileErrorText(::GetLastError()));
    // A write that succeeds but stores fewer bytes than asked is reported as a full disk. Empty
    // input skips the write and passes here with 0 equal to 0.
    if (written != bytes.size()) throw RuntimeError(75, FileErrorText(ERROR_DISK_FULL));
}

AppVersion Win32Platform::Version() {
    return {ZARNITH_VERSION_MAJOR, ZARNITH_VERSION_MINOR, ZARNITH_VERSION_PATCH};
}

// The null class name matches windows of any class. A childAfter of 0 begins with the first child,
// and passing the last result continues the search behind it; a parent of 0 searches the top-level
// windows.
Handle Win32Platform::FindWindowExA(Handle parent, Handle childAfter,
                                    const std::string& windowTitle) {
    return FromHandle(::FindWindowExA(reinterpret_cast<HWND>(parent),
                                      reinterpret_cast<HWND>(childAfter), nullptr,
                                      ToAnsi(windowTitle).c_str()));
}

// Returns 0 for a window that does not exist, and then sets the process to 0 as well. Callers that
// need only the thread may pass a null processId.
std::uint32_t Win32Platform::GetWindowThreadProcessId(Handle window, std::uint32_t* processId) {
    DWORD process = 0;
    DWORD thread = ::GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &process);
    if (processId) *processId = thread ? process : 0;
    return thread;
}

// Ends this one process and none of its children, unlike TerminateJobObject. The call only starts
// the ending; wait on the handle to know that the process is gone.
bool Win32Platform::TerminateProcess(Handle process, std::uint32_t exitCode) {
    return ::TerminateProcess(ToHandle(process), exitCode) != FALSE;
}

}  // namespace zarnith

namespace zarnith {

// Both ends are created inheritable, and the read end then has that taken away. After starting the
// child the caller must close its own write end, or reads will not see the end of the output.
bool Win32Platform::CreatePipe(Handle& readPipe, Handle& writePipe) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    // A large buffer, so that a tool writing fast rarely waits for the next read.
    if (!::CreatePipe(&read, &write, &inheritable, 1 << 20)) return false;
    // The read end stays with Zarnith: a child holding it would keep the pipe alive.
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    readPipe = FromHandle(read);
    writePipe = FromHandle(write);
    return true;
}

// The output handle has to be inheritable, as the write end from CreatePipe is, or the child
// cannot use it.
bool Win32Platform::CreateProcessA(const std::string& commandLine, std::uint16_t showWindow,
                                   const std::string& currentDirectory, Handle output,
                                   ProcessInformation& pi) {
    return StartAnsi(ToAnsi(commandLine), showWindow, ToAnsi(currentDirectory), ToHandle(output),
                     nullptr, pi);
}

// The job has no name and no limits, so closing its handle does not end the programs in it; that
// takes TerminateJobObject. A result of 0 means that it could not be created.
Handle Win32Platform::CreateJobObjectA() {
    return FromHandle(::CreateJobObjectA(nullptr, nullptr));
}

bool Win32Platform::CreateProcessInJob(const std::string& commandLine, std::uint16_t showWindow,
                                       const std::string& currentDirectory, Handle output,
                                       Handle job, ProcessInformation& pi) {
    std::string ansi = ToAnsi(commandLine);
    // As Shell starts one: the batch build's file, watched.
    if (IsBatchFile(FirstWord(ansi))) ansi = InInterpreter(ansi);
    return StartAnsi(ansi, showWindow, ToAnsi(currentDirectory),
                     output ? ToHandle(output) : nullptr, job ? ToHandle(job) : nullptr, pi);
}

std::unique_ptr<StageProcess> Win32Platform::StartStage(const StageStart& start) {
    return WindowsStage<Win32Platform>::Start(*this, start);
}

// Reaches the processes that the program started within the job too, which ending the program
// alone would leave running.
bool Win32Platform::TerminateJobObject(Handle job, std::uint32_t exitCode) {
    return ::TerminateJobObject(ToHandle(job), exitCode) != FALSE;
}

// Counts the processes still alive in the job. If the first program has ended but a helper it
// started has not, the answer is 1, so 0 is the sign that the whole job is done. An empty optional
// means the query failed.
std::optional<std::uint32_t> Win32Platform::JobActiveProcesses(Handle job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!::QueryInformationJobObject(ToHandle(job), JobObjectBasicAccountingInformation, &info,
                                     sizeof info, nullptr))
        return std::nullopt;
    return info.ActiveProcesses;
}

// Tells how many bytes wait without removing them, so a caller can avoid a ReadFile that would
// block on an empty pipe. It returns false with 0 available once the pipe is empty and its write
// ends are closed.
bool Win32Platform::PeekNamedPipe(Handle pipe, std::uint32_t& available) {
    DWORD waiting = 0;
    BOOL ok = ::PeekNamedPipe(ToHandle(pipe), nullptr, 0, nullptr, &waiting, nullptr);
    available = ok ? waiting : 0;
    return ok != FALSE;
}

// May deliver fewer bytes than the buffer holds, so only the first read bytes count. At the end of
// a file it returns true with 0 bytes; on a pipe whose writers are gone it returns false.
bool Win32Platform::ReadFile(Handle file, std::span<std::uint8_t> buffer, std::uint32_t& read) {
    DWORD got = 0;
    BOOL ok =
        ::ReadFile(ToHandle(file), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
    read = got;
    return ok != FALSE;
}

// While the process still runs the system reports 259 as its code, so wait for the process first.
// On failure exitCode keeps its old value.
bool Win32Platform::GetExitCodeProcess(Handle process, std::uint32_t& exitCode) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(ToHandle(process), &code)) return false;
    exitCode = code;
    return true;
}

std::optional<std::uint32_t> Win32Platform::ProcessEndTick(Handle process) {
    FILETIME created, exited, kernel, user;
    if (::WaitForSingleObject(ToHandle(process), 0) != WAIT_OBJECT_0 ||
        !::GetProcessTimes(ToHandle(process), &created, &exited, &kernel, &user))
        return std::nullopt;
    // The exit time is the system's clock, the tick count is not: how long ago it ended.
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const DWORD tick = ::GetTickCount();
    auto count = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    if (count(exited) == 0) return std::nullopt;
    const std::uint64_t agoMs =
        count(now) > count(exited) ? (count(now) - count(exited)) / 10000 : 0;
    return static_cast<std::uint32_t>(tick - static_cast<DWORD>(agoMs));
}

// Creates the file or empties an existing one, for writing in steps with WriteFile. Other programs
// may read it meanwhile, which WriteBinaryFile does not allow.
Handle Win32Platform::CreateFileA(const std::string& path, long& error) {
    HANDLE file = ::CreateFileA(ToAnsi(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open gives INVALID_HANDLE_VALUE, not null, so it is mapped here to the 0 that the
    // interface uses. The error has to be fetched before any other system call can overwrite it.
    if (file == INVALID_HANDLE_VALUE) {
        error = static_cast<long>(::GetLastError());
        return 0;
    }
    error = 0;
    return FromHandle(file);
}

// Repeats until all the data is out, since one call may take only a part: with 10 bytes and 4
// written, the next round sends the remaining 6. Returns 0 on success and a Win32 code otherwise.
long Win32Platform::WriteFile(Handle file, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        DWORD written = 0;
        if (!::WriteFile(ToHandle(file), data.data(), static_cast<DWORD>(data.size()), &written,
                         nullptr))
            return static_cast<long>(::GetLastError());
        // A successful write of 0 bytes would leave data unchanged and the loop without an end, so
        // it counts as a full disk.
        if (written == 0) return ERROR_DISK_FULL;
        data = data.subspan(written);
    }
    return 0;
}

Handle Win32Platform::OpenFileForReading(const std::string& path, long& error) {
    // The generous sharing lets a file be opened that another program is still writing, and lets
    // others rename or delete it meanwhile. The wide path also reaches names that the ANSI page
    // cannot express.
    HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = static_cast<long>(::GetLastError());
        return 0;
    }
    error = 0;
    return FromHandle(file);
}

std::optional<std::uint64_t> Win32Platform::GetFileSizeEx(Handle file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(ToHandle(file), &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Fills the buffer from the given offset as far as the file goes. From a 100-byte file, offset 90
// and a 32-byte buffer give true with read at 10, so a short count with true marks the end of the
// file.
bool Win32Platform::ReadFileAt(Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                               std::uint32_t& read) {
    read = 0;
    while (read < buffer.size()) {
        // The offset in OVERLAPPED reads a handle opened for synchronous use at that place.
        OVERLAPPED at{};
        const std::uint64_t from = offset + read;
        // The offset is split into two 32-bit halves: 0x100000010 becomes Offset 0x10 and
        // OffsetHigh 1.
        at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD got = 0;
        if (!::ReadFile(ToHandle(file), buffer.data() + read,
                        static_cast<DWORD>(buffer.size() - read), &got, &at))
            return ::GetLastError() == ERROR_HANDLE_EOF;
        if (got == 0) break;
        read += got;
    }
    return true;
}

std::string Win32Platform::FormatMessageA(long error) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system reserves the text itself and stores its address through the
    // cast pointer; it has to be copied before LocalFree. IGNORE_INSERTS leaves placeholders such
    // as %1 alone, as no arguments are supplied for them.
    DWORD size = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = size ? FromAnsi(std::string(text, size)) : "";
    if (text) ::LocalFree(text);
    // System messages end in a line break, which would spoil a text they are built into. If
    // nothing is left, or the code is unknown, the number stands in for the message.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace zarnith
