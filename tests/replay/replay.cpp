// Plays a scenario of zarnith-sim against the real zarnith.exe and prints what the sim
// prints for it, byte for byte.
//   replay.exe <zarnith.exe> <stand-in.exe> <scenario.sim>
// The machine's steps are done for real on drive C: and in HKEY_CURRENT_USER (whose
// Software\Zarnith is emptied first); each `program` is a copy of the stand-in with a .cfg
// beside it, all logging to one file. The user's steps are real input to the window, and
// open-file dialogs and message boxes are answered from the queued answers as they appear.
// zarnith.exe runs in a job, so that whatever it started ends with the scenario.
// Exit status: 0 every step ran; 2 a step the sim would refuse too (unknown, malformed, an
// answer missing), a wait that ran out or input that missed, each reported as "line N:
// STEP: what went wrong"; 3 the scenario is not fit to be played for real (steps that are
// the program's own code, the clock, or lines that cannot be read from outside), reported
// before anything runs, or when the window shows it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/scenario/words.h"
#include "outside.h"
#include "platform/memory/memory_machine.h"
#include "platform/win32/win32_platform.h"
#include "view/win32/native_view.h"
#include "window/frm_main.h"

namespace {

using namespace zarnith;

// A step that cannot be played: the sim's own refusals, or the program not answering.
struct StepError {
    std::string reason;
};

// Only a bound against a hung program; nothing is asserted about time.
constexpr DWORD kPatience = 30000;
const wchar_t kWorkFolder[] = L"C:\\zarnith-replay";
const char kLogPath[] = "C:\\zarnith-replay\\standins.log";

// The ANSI code page, converted as the program itself converts it.
std::string ToAnsi(const std::string& utf8) {
    static Win32Platform platform;
    return platform.ToAnsi(utf8);
}

std::string FromAnsi(const std::string& ansi) {
    static Win32Platform platform;
    return platform.FromAnsi(ansi);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Bool(bool value) {
    return value ? "True" : "False";
}

long Number(const std::string& word) {
    long value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        throw StepError{"not a number: " + word};
    return value;
}

// The sim's reading of stored data: ANSI text up to the first NUL.
std::string DataText(const std::vector<BYTE>& data) {
    std::string text(data.begin(), data.end());
    return FromAnsi(text.substr(0, text.find('\0')));
}

bool OnDriveC(const std::string& path) {
    return path.size() >= 3 && (path[0] == 'C' || path[0] == 'c') && path[1] == ':' &&
           path[2] == '\\';
}

// Why a line cannot be played for real, or nothing when it can.
std::string Unfit(const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    if (verb == "when" && w.size() > 2) return Unfit({w.begin() + 2, w.end()});
    if (verb == "set" || verb == "call") return "'" + verb + "' is the program's own code";
    if (verb == "at" || verb == "ticks") return "'" + verb + "' needs the sim's clock";
    if (verb == "dialog" && w.size() > 1 && w[1] == "fail")
        return "a dialog that fails cannot be made from outside";
    if ((verb == "file" || verb == "folder" || verb == "delete" || verb == "program") &&
        w.size() > 1 && !OnDriveC(w[1]))
        return "only drive C: is played";
    if (verb == "click" && w.size() > 1 && w[1] == "frmMain") return "a click on the window";
    if (verb != "print" || w.size() < 2) return {};
    static const char* const kUnreadable[] = {
        "cwd",         "handles",       "clock",      "Quake3Exe",  "Q3MapExe",
        "BspcExe",     "MapsFolder",    "BspCommand", "VisCommand", "LightCommand",
        "BspcCommand", "LaunchCommand", "CancelBuild"};
    if (w.size() == 2)
        for (const char* name : kUnreadable)
            if (w[1] == name) return "'print " + w[1] + "' cannot be read from outside";
    if (w.size() == 3) {
        static const char* const kHidden[] = {"MousePointer", "Tag", "Left", "Top"};
        for (const char* name : kHidden)
            if (w[2] == name) return "the property " + w[2] + " cannot be read from outside";
        if ((w[2] == "Width" || w[2] == "Height") && w[1] != "frmMain")
            return "a control's size cannot be read from outside";
    }
    return {};
}

// What the screen shows of a window's client area, row by row, as 0x00RRGGBB.
std::vector<std::uint32_t> ScreenPixels(HWND hwnd, SIZE& size) {
    RECT client{};
    GetClientRect(hwnd, &client);
    size = {client.right, client.bottom};
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.cx) * size.cy);
    if (pixels.empty()) return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, size.cx, size.cy, screen, origin.x, origin.y, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(size.cy), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

std::uint32_t Rgb(COLORREF c) {
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

bool StyleVisible(HWND hwnd) {
    return (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

// What a user can reach: on screen, and neither it nor a container disabled.
bool Reachable(HWND hwnd) {
    if (!IsWindowVisible(hwnd)) return false;
    for (HWND h = hwnd; h; h = GetParent(h))
        if (!IsWindowEnabled(h)) return false;
    return true;
}

bool SetNullDacl(HKEY key) {
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;
    if (!SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE)) return false;
    return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
}

// Lifts what an earlier `regdeny` left, so that the key can go. The owner keeps WRITE_DAC.
// The paths of a key's subkeys.
std::vector<std::string> SubKeys(HKEY key, const std::string& path) {
    std::vector<std::string> children;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.push_back(path + "\\" + name);
    }
    return children;
}

void Unlock(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
        SetNullDacl(key);
        RegCloseKey(key);
    }
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::vector<std::string> children = SubKeys(key, path);
    RegCloseKey(key);
    for (const std::string& child : children) Unlock(child);
}

struct StoredValue {
    std::string key, name;
    DWORD type;
    std::vector<BYTE> data;
};

void Collect(const std::string& path, std::vector<StoredValue>& values) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameSize = sizeof name, type = 0, dataSize = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, nullptr, &dataSize) !=
            ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(dataSize);
        nameSize = sizeof name;
        RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data.data(), &dataSize);
        data.resize(dataSize);
        values.push_back({FromAnsi(path), FromAnsi(name), type, data});
    }
    std::vector<std::string> children = SubKeys(key, path);
    RegCloseKey(key);
    for (const std::string& child : children) Collect(child, values);
}

void MakeFolders(const std::wstring& folder) {
    for (std::size_t i = 3; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == L'\\')
            CreateDirectoryW(folder.substr(0, i).c_str(), nullptr);
}

std::wstring ParentOf(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

struct Program {
    std::string path;
    std::vector<std::string> runTimes;
    std::string title;
};

// The stand-ins' processes, by id.
std::vector<DWORD> StandIns(const std::map<std::string, Program>& programs) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        wchar_t image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, image, &size) &&
            programs.count(Lower(Narrow(image))))
            found.push_back(entry.th32ProcessID);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

using Words = std::vector<std::string>;

class Player {
  public:
    Player(std::string exe, std::string standIn)
        : exe_(std::move(exe)), standIn_(std::move(standIn)) {}
    ~Player();
    void Reset();
    // Plays the step of a line; a StepError then belongs to Line() and Doing().
    void Play(int line, const Words& w);
    // Fails for a `when` whose window never came.
    void Finish();
    int Line() const { return line_; }
    const std::string& Doing() const { return doing_; }
    const std::string& Output() const { return out_; }

  private:
    struct Target {
        Control* control;
        HWND hwnd;
    };
    struct Pending {
        std::string title;
        Words words;
        int line;
    };
    // One function a step
    void Step(const Words& w);
    void File(const Words& w);
    void Folder(const Words& w);
    void Delete(const Words& w);
    void Reg(const Words& w);
    void RegDeny(const Words& w);
    void Dialog(const Words& w);
    void Answer(const Words& w);
    void Version(const Words& w);
    void StartStep(const Words& w);
    void Click(const Words& w);
    void Select(const Words& w);
    void DblClick(const Words& w);
    void Type(const Words& w);
    void TabStep(const Words& w);
    void Key(const Words& w);
    void Close(const Words& w);
    void When(const Words& w);
    std::pair<Target, int> ListItemOf(const Words& w);
    void RunWhens();
    // The program
    void Start();
    bool Running() const;
    HWND Main() const;
    HWND NeedMain();
    void Perform(const std::function<void()>& send);
    void Settle();
    bool AnswerDialog();
    void AfterProgramStep();
    void WaitMarker(HWND list);
    void DoubleClick(HWND list, const std::string& name, int index, const std::string& text);
    // The machine
    void AddProgram(const std::vector<std::string>& w);
    void WriteConfig(const Program& program);
    void SettleStandIns();
    std::vector<std::string> LogLines();
    // Reading
    void Print(const Words& w);
    void PrintPages();
    void PrintRegistry();
    void PrintStarted();
    void PrintClosed();
    void PrintMapName();
    void PrintDialogs();
    void PrintMsgBoxes();
    void PrintEnded();
    void PrintReg(const std::string& keyPath, const std::string& valueName);
    void PrintFile(const std::string& path);
    void PrintProperty(const std::string& name, const std::string& property);
    std::string BoxColour(const std::string& name, HWND hwnd);
    std::string CaptionColour(const std::string& name, HWND hwnd);
    Target Find(const std::string& name);

    std::string exe_, standIn_;
    std::string out_;
    MemoryMachine machine_;
    frmMain model_{machine_};
    PROCESS_INFORMATION app_{};
    HANDLE job_ = nullptr;  // zarnith.exe and everything it starts
    std::map<std::string, Program> programs_;
    std::deque<std::optional<std::string>> dialogs_;  // nothing for a cancel
    std::deque<bool> answers_;
    std::vector<std::string> msgboxes_;
    std::streamoff logFrom_ = 0;
    int untitled_ = 0;
    int dialogsShown_ = 0;
    std::vector<std::string> seen_;  // each open-file dialog's title and proposed name
    std::vector<Pending> whens_;
    int line_ = 0;
    std::string doing_;
};

// What the scenario left running ends with it, so that its files can go.
// Also what the program started and left running (a batch file's command interpreter
// starts the stages after Build has returned): the next scenario's log must not hear of it.
Player::~Player() {
    if (app_.hProcess) {
        if (Running()) TerminateProcess(app_.hProcess, 1);
        CloseHandle(app_.hProcess);
        CloseHandle(app_.hThread);
    }
    if (job_) {
        TerminateJobObject(job_, 1);
        DWORD start = GetTickCount();
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        while (QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info,
                                         sizeof info, nullptr) &&
               info.ActiveProcesses > 0 && GetTickCount() - start < kPatience)
            Sleep(10);
        if (info.ActiveProcesses > 0)
            std::fprintf(stderr, "replay: waited 30 s for what the scenario started to end\n");
        CloseHandle(job_);
    }
    for (DWORD id : StandIns(programs_)) {
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, kPatience);
            CloseHandle(process);
        }
    }
}

void Player::Reset() {
    Unlock("Software\\Zarnith");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Zarnith");
    MakeFolders(kWorkFolder);
    DeleteFileA(kLogPath);
}

bool Player::Running() const {
    return app_.hProcess && WaitForSingleObject(app_.hProcess, 0) == WAIT_TIMEOUT;
}

HWND Player::Main() const {
    if (!app_.hProcess) return nullptr;
    return outside::TopWindowOf(app_.dwProcessId, L"ZarnithMain", false);
}

HWND Player::NeedMain() {
    if (!app_.hProcess) throw StepError{"the program has not been started"};
    HWND main = Running() ? Main() : nullptr;
    if (!main) throw StepError{"the program has ended"};
    return main;
}

// Answers one visible dialog or message box of the program from the queued answers.
bool Player::AnswerDialog() {
    HWND dialog = outside::TopWindowOf(app_.dwProcessId, L"#32770", true);
    if (!dialog) return false;
    if (HWND box = outside::FileNameBox(dialog)) {
        ++dialogsShown_;
        seen_.push_back(Narrow(outside::Text(dialog)) + "|" + Narrow(outside::Text(box)));
        if (dialogs_.empty()) throw StepError{"an open-file dialog with no answer queued"};
        std::optional<std::string> answer = dialogs_.front();
        dialogs_.pop_front();
        if (answer) {
            std::wstring path = Widen(*answer);
            outside::Ask(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
            PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        } else {
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        }
    } else {
        bool yesNo = GetDlgItem(dialog, IDYES) != nullptr;
        std::string text = Narrow(outside::Text(GetDlgItem(dialog, 0xFFFF)));
        std::string escaped;
        for (char c : text) escaped += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
        msgboxes_.push_back(Narrow(outside::Text(dialog)) + "|" + (yesNo ? "YesNo" : "OK") + "|" +
                            escaped);
        int button = IDOK;
        if (yesNo) {
            if (answers_.empty())
                throw StepError{"a message box asks Yes or No with no answer queued"};
            button = answers_.front() ? IDYES : IDNO;
            answers_.pop_front();
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    }
    DWORD start = GetTickCount();
    while (IsWindow(dialog)) {
        if (GetTickCount() - start > kPatience)
            throw StepError{"waited 30 s for a dialog to close"};
        Sleep(10);
    }
    return true;
}

// The program has done what a message made it do: it takes a sent message again and
// shows no dialog (twice, since one dialog may follow another).
void Player::Settle() {
    DWORD start = GetTickCount();
    int quiet = 0;
    while (Running() && quiet < 2) {
        if (GetTickCount() - start > kPatience)
            throw StepError{"waited 30 s for the program to take messages again"};
        if (AnswerDialog()) {
            quiet = 0;
            continue;
        }
        RunWhens();
        HWND main = Main();
        if (!main) {
            Sleep(10);
            continue;
        }
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 100, &result))
            ++quiet;
        else
            quiet = 0;
    }
}

// Sends from a thread of its own, so that dialogs the message raises can be answered here.
void Player::Perform(const std::function<void()>& send) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        send();
        done = true;
    });
    DWORD start = GetTickCount();
    std::optional<StepError> failure;
    try {
        while (!done && Running()) {
            if (GetTickCount() - start > 4 * kPatience)
                throw StepError{"waited 120 s for the program to finish with the step"};
            if (!AnswerDialog()) Sleep(10);
            RunWhens();
        }
    } catch (const StepError& e) {
        failure = e;
        TerminateProcess(app_.hProcess, 1);
    }
    worker.join();
    if (failure) throw *failure;
    Settle();
}

// Posted input is handled in order: a marker posted after it shows when it has been.
void Player::WaitMarker(HWND list) {
    LRESULT marker = outside::PostMarker(list);
    DWORD start = GetTickCount();
    while (Running() && !outside::MarkerReached(list, marker)) {
        if (GetTickCount() - start > kPatience)
            throw StepError{"waited 30 s for the program to take the posted input"};
        AnswerDialog();
        RunWhens();
    }
    Settle();
}

// With the mouse's own messages, since the program asks where the pointer was; beside the
// items is below the last one. Each press goes in only while the list shows the rows it was
// aimed at, and the row it hit is checked after.
void Player::DoubleClick(HWND list, const std::string& name, int index, const std::string& text) {
    int count = static_cast<int>(outside::Ask(list, LB_GETCOUNT, 0, 0));
    if (index >= 0) outside::Ask(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    int top = static_cast<int>(outside::Ask(list, LB_GETTOPINDEX, 0, 0));
    int height = static_cast<int>(outside::Ask(list, LB_GETITEMHEIGHT, 0, 0));
    POINT pt{5, ((index >= 0 ? index : count) - top) * height + height / 2};
    RECT client{};
    GetClientRect(list, &client);
    if (pt.y >= client.bottom) throw StepError{"not fit: no room beside the items of " + name};
    const std::string what =
        index >= 0 ? "the item " + text + " of " + name : "beside the items of " + name;
    auto row = [&](int i) {
        return i < 0 ? std::string("no item") : Narrow(outside::ListItem(list, i));
    };
    auto ready = [&] {
        if (static_cast<int>(outside::Ask(list, LB_GETTOPINDEX, 0, 0)) != top ||
            outside::ListRowAt(list, pt) != index || (index >= 0 && row(index) != text))
            throw StepError{"the rows of " + name + " moved before the click on " + what};
        if (!outside::SettlePointer(list, pt, kPatience))
            throw StepError{"waited 30 s for the pointer to stay on " + what};
    };
    int before = static_cast<int>(outside::Ask(list, LB_GETCURSEL, 0, 0));
    ready();
    if (!outside::PostHeldClick(list, pt, false))
        throw StepError{"cannot hold the program's input"};
    WaitMarker(list);
    int hit = static_cast<int>(outside::Ask(list, LB_GETCURSEL, 0, 0));
    if (hit != (index >= 0 ? index : before))
        throw StepError{"the click meant for " + what + " selected " + row(hit)};
    ready();
    if (!outside::PostHeldClick(list, pt, true)) throw StepError{"cannot hold the program's input"};
    WaitMarker(list);
    // The double-click may take the item away; while it is there it must be the one selected.
    if (index >= 0 && row(index) == text) {
        hit = static_cast<int>(outside::Ask(list, LB_GETCURSEL, 0, 0));
        if (hit != index)
            throw StepError{"the double-click meant for " + what + " selected " + row(hit)};
    }
}

// A step that destroyed the window ends the program.
void Player::AfterProgramStep() {
    if (!Running() || Main()) return;
    if (WaitForSingleObject(app_.hProcess, kPatience) != WAIT_OBJECT_0)
        throw StepError{"the window is gone but the program does not end"};
}

void Player::Start() {
    if (Running()) throw StepError{"the program is already running"};
    if (app_.hProcess) {
        CloseHandle(app_.hProcess);
        CloseHandle(app_.hThread);
        app_ = {};
    }
    SettleStandIns();
    std::ifstream log(kLogPath, std::ios::binary | std::ios::ate);
    logFrom_ = log ? static_cast<std::streamoff>(log.tellg()) : 0;
    msgboxes_.clear();
    dialogsShown_ = 0;
    seen_.clear();
    std::wstring command = L"\"" + Widen(exe_) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!job_) job_ = CreateJobObjectW(nullptr, nullptr);
    if (!job_) throw StepError{"cannot make a job for zarnith.exe"};
    // Into the job before it runs, so that all it starts is in there too.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        kWorkFolder, &startup, &app_))
        throw StepError{"zarnith.exe cannot be started"};
    if (!AssignProcessToJobObject(job_, app_.hProcess)) {
        TerminateProcess(app_.hProcess, 1);
        throw StepError{"cannot put zarnith.exe in the job"};
    }
    ResumeThread(app_.hThread);
    DWORD begin = GetTickCount();
    try {
        for (;;) {
            if (!Running()) return;
            if (GetTickCount() - begin > 4 * kPatience)
                throw StepError{"waited 120 s for the window to show"};
            if (AnswerDialog()) continue;
            HWND main = Main();
            if (main && IsWindowVisible(main)) break;
            Sleep(10);
        }
        Settle();
    } catch (const StepError&) {
        TerminateProcess(app_.hProcess, 1);
        throw;
    }
}

Player::Target Player::Find(const std::string& word) {
    std::string name = word;
    int index = -1;
    if (auto open = word.find('('); open != std::string::npos) {
        if (word.back() != ')') throw StepError{"malformed control: " + word};
        name = word.substr(0, open);
        index = static_cast<int>(Number(word.substr(open + 1, word.size() - open - 2)));
    }
    HWND main = NeedMain();
    if (name == "frmMain" && index < 0) return {&model_.window, main};
    const auto& all = model_.AllControls();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i]->Name() != name || all[i]->Index() != index) continue;
        HWND found = outside::ChildById(main, NativeView::kFirstControlId + static_cast<int>(i));
        if (!found) throw StepError{"no window for " + word};
        return {all[i], found};
    }
    throw StepError{"unknown control: " + word};
}

void Player::WriteConfig(const Program& program) {
    std::string ms;
    for (const std::string& t : program.runTimes) ms += (ms.empty() ? "" : ",") + t;
    std::string base = program.path.substr(0, program.path.find_last_of('.'));
    std::ofstream cfg(std::filesystem::path(Widen(base + ".cfg")), std::ios::trunc);
    cfg << "log=" << kLogPath << "\nms=" << ms << "\ntitle=" << ToAnsi(program.title)
        << "\nstartup=1\n";
}

void Player::AddProgram(const std::vector<std::string>& w) {
    if (w.size() != 3 && w.size() != 4) throw StepError{"'program' takes 2 or 3 words"};
    Number(w[2]);
    Program& program = programs_[Lower(w[1])];
    bool first = program.path.empty();
    program.path = w[1];
    program.runTimes.push_back(w[2]);
    // A program without a title must not be found by the titles the program looks for.
    if (w.size() == 4)
        program.title = w[3];
    else if (first)
        program.title = "Zarnith replay untitled " + std::to_string(++untitled_);
    std::wstring path = Widen(w[1]);
    if (first) {
        MakeFolders(ParentOf(path));
        if (!CopyFileW(Widen(standIn_).c_str(), path.c_str(), FALSE))
            throw StepError{"cannot copy the stand-in to " + w[1]};
        std::wstring count = path.substr(0, path.find_last_of(L'.')) + L".count";
        DeleteFileW(count.c_str());
    }
    WriteConfig(program);
}

// Every stand-in that has started has written its start line once it waits for input.
void Player::SettleStandIns() {
    for (DWORD id : StandIns(programs_)) {
        if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, id)) {
            WaitForInputIdle(process, kPatience);
            CloseHandle(process);
        }
    }
}

std::vector<std::string> Player::LogLines() {
    SettleStandIns();
    std::vector<std::string> lines;
    std::ifstream log(kLogPath, std::ios::binary);
    if (!log) return lines;
    log.seekg(logFrom_);
    std::string line;
    while (std::getline(log, line)) lines.push_back(FromAnsi(line));
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::string Player::BoxColour(const std::string& name, HWND hwnd) {
    // Read off the screen, where the box shows no text: its bottom right-hand corner.
    if (!IsWindowVisible(hwnd))
        throw StepError{"not fit: the colour of " + name + " is not on screen"};
    Settle();
    SIZE size{};
    std::vector<std::uint32_t> pixels = ScreenPixels(hwnd, size);
    if (size.cx < 2 || size.cy < 2) throw StepError{name + " has no room to show a colour"};
    std::uint32_t corner = pixels[static_cast<std::size_t>(size.cy - 2) * size.cx + size.cx - 2];
    if (corner == Rgb(GetSysColor(COLOR_WINDOW))) return "window";
    if (corner == Rgb(GetSysColor(COLOR_BTNFACE))) return "buttonface";
    throw StepError{"the colour of " + name + " is neither window nor buttonface"};
}

std::string Player::CaptionColour(const std::string& name, HWND hwnd) {
    // The caption's pixels: blue ones, however the font is smoothed, or dark ones.
    // Disabled text is drawn grey whatever its colour.
    if (!IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd))
        throw StepError{"not fit: the caption of " + name + " is not on screen in colour"};
    Settle();
    SIZE size{};
    std::vector<std::uint32_t> pixels = ScreenPixels(hwnd, size);
    // Right of the button's circle, which is drawn dark whatever the caption.
    const int textLeft = GetSystemMetrics(SM_CXMENUCHECK) + 2;
    int blue = 0, dark = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (static_cast<int>(i % static_cast<std::size_t>(size.cx)) < textLeft) continue;
        std::uint32_t p = pixels[i];
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (b >= 128 && b - std::max(r, g) >= 64) ++blue;
        if (r < 64 && g < 64 && b < 64) ++dark;
    }
    if (blue >= 3) return "blue";
    if (dark >= 3) return "black";
    throw StepError{"the caption of " + name + " is neither blue nor black"};
}

void Player::PrintProperty(const std::string& name, const std::string& property) {
    Target t = Find(name);
    const ControlKind kind = t.control->Kind();
    auto send = [&](UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
        return outside::Ask(t.hwnd, msg, wp, lp);
    };
    std::string value;
    if (property == "Value" && kind == ControlKind::CheckBox) {
        value = std::to_string(send(BM_GETCHECK));
    } else if (property == "Value" && kind == ControlKind::OptionButton) {
        value = Bool(send(BM_GETCHECK) == BST_CHECKED);
    } else if (property == "Enabled") {
        value = Bool(IsWindowEnabled(t.hwnd));
    } else if (property == "Visible") {
        value = Bool(StyleVisible(t.hwnd));
    } else if (property == "Caption" || (property == "Text" && kind == ControlKind::TextBox)) {
        value = Narrow(outside::Text(t.hwnd));
    } else if (property == "Text" && kind == ControlKind::ListBox) {
        LRESULT i = send(LB_GETCURSEL);
        value = i == LB_ERR ? "" : Narrow(outside::ListItem(t.hwnd, static_cast<int>(i)));
    } else if (property == "ListIndex" && kind == ControlKind::ListBox) {
        LRESULT i = send(LB_GETCURSEL);
        value = std::to_string(i == LB_ERR ? -1 : i);
    } else if (property == "ListCount" && kind == ControlKind::ListBox) {
        value = std::to_string(send(LB_GETCOUNT));
    } else if (property == "List" && kind == ControlKind::ListBox) {
        LRESULT n = send(LB_GETCOUNT);
        for (int i = 0; i < n; ++i) value += (i ? "|" : "") + Narrow(outside::ListItem(t.hwnd, i));
    } else if ((property == "Height" || property == "Width") && kind == ControlKind::Form) {
        RECT r{};
        GetWindowRect(t.hwnd, &r);
        HDC screen = GetDC(nullptr);
        int dpi = GetDeviceCaps(screen, property == "Width" ? LOGPIXELSX : LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        int pixels = property == "Width" ? r.right - r.left : r.bottom - r.top;
        value = std::to_string(MulDiv(pixels, 1440, dpi));
    } else if (property == "BackColor" &&
               (kind == ControlKind::TextBox || kind == ControlKind::ListBox)) {
        value = BoxColour(name, t.hwnd);
    } else if (property == "ForeColor" && kind == ControlKind::OptionButton) {
        value = CaptionColour(name, t.hwnd);
    } else if (property == "BackColor" || property == "ForeColor") {
        throw StepError{"not fit: only a box's colour and an option's caption can be seen"};
    } else if (property == "SelectedItem" && kind == ControlKind::TabStrip) {
        LRESULT i = send(TCM_GETCURSEL);
        const auto& tabs = model_.tabZarnith->Tabs();
        if (i >= 0 && i < static_cast<LRESULT>(tabs.size()))
            value = tabs[static_cast<std::size_t>(i)].key;
    } else {
        throw StepError{"unknown property: " + property};
    }
    out_ += value + "\n";
}

// `print` reads as the sim prints: a name of its own, a stored value, a file or a property.
void Player::Print(const Words& w) {
    if (w.size() < 2) throw StepError{"'print' takes what to print"};
    const std::string& what = w[1];
    using Reader = void (Player::*)();
    static const std::map<std::string, Reader> kNames = {
        {"pages", &Player::PrintPages},       {"registry", &Player::PrintRegistry},
        {"started", &Player::PrintStarted},   {"closed", &Player::PrintClosed},
        {"MapName", &Player::PrintMapName},   {"dialogs", &Player::PrintDialogs},
        {"msgboxes", &Player::PrintMsgBoxes}, {"ended", &Player::PrintEnded},
    };
    if (w.size() == 2) {
        auto found = kNames.find(what);
        if (found == kNames.end()) throw StepError{"unknown name: " + what};
        (this->*found->second)();
    } else if (w.size() == 3 && what == "dialogs" && w[2] == "seen") {
        for (const std::string& line : seen_) out_ += line + "\n";
    } else if (what == "reg") {
        if (w.size() != 4) throw StepError{"'print reg' takes a key and a name"};
        PrintReg(w[2], w[3]);
    } else if (what == "file") {
        if (w.size() != 3) throw StepError{"'print file' takes a path"};
        PrintFile(w[2]);
    } else {
        if (w.size() != 3) throw StepError{"'print' of a control takes a property"};
        PrintProperty(what, w[2]);
    }
}

void Player::PrintPages() {
    NeedMain();
    std::string visible;
    for (auto [i, page] : model_.picTab.Members())
        if (StyleVisible(Find(page->Name() + "(" + std::to_string(i) + ")").hwnd))
            visible += (visible.empty() ? "" : " ") + std::to_string(i);
    out_ += visible + "\n";
}

void Player::PrintRegistry() {
    std::vector<StoredValue> values;
    Collect("Software\\Zarnith", values);
    std::stable_sort(values.begin(), values.end(), [](const StoredValue& a, const StoredValue& b) {
        std::string ka = Lower(a.key), kb = Lower(b.key);
        if (ka != kb) return ka < kb;
        return Lower(a.name) < Lower(b.name);
    });
    for (const StoredValue& v : values)
        out_ += v.key + "|" + v.name + "|" + scenario::RegTypeName(v.type) + ":" +
                DataText(v.data) + "\n";
}

void Player::PrintStarted() {
    for (const std::string& line : LogLines()) {
        std::vector<std::string> f = Fields(line);
        if (f.size() < 5 || f[0] != "start") continue;
        std::string show = f[f.size() - 1], flags = f[f.size() - 2], dir = f[f.size() - 3];
        std::string command = f[1];
        for (std::size_t i = 2; i + 3 < f.size(); ++i) command += "\t" + f[i];
        bool shown = (std::stoul(flags) & STARTF_USESHOWWINDOW) != 0;
        // The run-time service starts minimized or normal in the current folder; the
        // stages start through CreateProcessA in c:\windows.
        if (shown && show == "2")
            out_ += "shell minimizedfocus " + dir + " " + command + "\n";
        else if (shown && show == "1" && Lower(dir) != "c:\\windows")
            out_ += "shell normalfocus " + dir + " " + command + "\n";
        else
            out_ +=
                "process " + (shown ? show : std::string("0")) + " " + dir + " " + command + "\n";
    }
}

void Player::PrintClosed() {
    for (const std::string& line : LogLines()) {
        std::vector<std::string> f = Fields(line);
        if (f.size() == 2 && f[0] == "closed") out_ += f[1] + "\n";
    }
}

// The map is always the list's selected entry: read as the user sees it.
void Player::PrintMapName() {
    NeedMain();
    PrintProperty("lstMap", "Text");
}

// None shown reads as none; a shown one's filter, flags and first folder are not on its
// window.
void Player::PrintDialogs() {
    if (dialogsShown_ > 0)
        throw StepError{
            "not fit: an open-file dialog's filter, flags and folder cannot be read "
            "from outside"};
}

void Player::PrintMsgBoxes() {
    for (const std::string& line : msgboxes_) out_ += line + "\n";
}

void Player::PrintEnded() {
    out_ += Bool(app_.hProcess && !Running()) + "\n";
}

void Player::PrintReg(const std::string& keyPath, const std::string& valueName) {
    HKEY key = nullptr;
    std::optional<StoredValue> found;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ToAnsi(keyPath).c_str(), 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        DWORD type = 0, size = 0;
        std::string name = ToAnsi(valueName);
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            std::vector<BYTE> data(size);
            RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size);
            data.resize(size);
            found = StoredValue{keyPath, valueName, type, data};
        }
        RegCloseKey(key);
    }
    out_ += found ? scenario::RegTypeName(found->type) + ":" + DataText(found->data) + "\n"
                  : "missing\n";
}

void Player::PrintFile(const std::string& path) {
    std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
    if (!in) {
        out_ += "missing\n";
        return;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    out_ += bytes.str();
}

namespace {
void Need(const Words& w, std::size_t count) {
    if (w.size() != count)
        throw StepError{"'" + w[0] + "' takes " + std::to_string(count - 1) + " word(s)"};
}
}  // namespace

void Player::Play(int line, const Words& w) {
    line_ = line;
    doing_.clear();
    for (const std::string& word : w) doing_ += (doing_.empty() ? "" : " ") + word;
    Step(w);
}

void Player::Step(const Words& w) {
    using Handler = void (Player::*)(const Words&);
    static const std::map<std::string, Handler> kSteps = {
        {"file", &Player::File},         {"folder", &Player::Folder},
        {"delete", &Player::Delete},     {"program", &Player::AddProgram},
        {"reg", &Player::Reg},           {"regdata", &Player::Reg},
        {"regdeny", &Player::RegDeny},   {"dialog", &Player::Dialog},
        {"answer", &Player::Answer},     {"version", &Player::Version},
        {"print", &Player::Print},       {"start", &Player::StartStep},
        {"click", &Player::Click},       {"select", &Player::Select},
        {"dblclick", &Player::DblClick}, {"type", &Player::Type},
        {"tab", &Player::TabStep},       {"key", &Player::Key},
        {"close", &Player::Close},       {"when", &Player::When},
    };
    auto found = kSteps.find(w[0]);
    if (found == kSteps.end()) throw StepError{"unknown step: " + w[0]};
    (this->*found->second)(w);
}

void Player::File(const Words& w) {
    Need(w, 2);
    std::wstring path = Widen(w[1]);
    MakeFolders(ParentOf(path));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw StepError{"cannot make " + w[1]};
    CloseHandle(file);
}

void Player::Folder(const Words& w) {
    Need(w, 2);
    MakeFolders(Widen(w[1]));
}

void Player::Delete(const Words& w) {
    Need(w, 2);
    DeleteFileW(Widen(w[1]).c_str());
}

// The bytes of a `reg` (ANSI text and its NUL) or a `regdata` (a type and hex digits).
std::pair<DWORD, std::vector<BYTE>> RegValue(const Words& w) {
    std::vector<BYTE> data;
    if (w[0] == "reg") {
        std::string ansi = ToAnsi(w[3]);
        data.assign(ansi.begin(), ansi.end());
        data.push_back(0);
        return {REG_SZ, data};
    }
    static const std::pair<const char*, DWORD> kTypes[] = {
        {"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
        {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ}};
    std::optional<DWORD> type;
    for (auto [name, t] : kTypes)
        if (w[3] == name) type = t;
    if (!type) type = static_cast<DWORD>(Number(w[3]));
    const std::string& hex = w[4];
    if (hex.size() % 2) throw StepError{"odd number of hex digits: " + hex};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned byte = 0;
        auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
        if (error != std::errc() || end != hex.data() + i + 2) throw StepError{"not hex: " + hex};
        data.push_back(static_cast<BYTE>(byte));
    }
    return {*type, data};
}

void Player::Reg(const Words& w) {
    Need(w, w[0] == "reg" ? 4 : 5);
    auto [type, data] = RegValue(w);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ToAnsi(w[1]).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw StepError{"cannot open " + w[1] + " (a key denied before is not written again)"};
    LONG set = RegSetValueExA(key, ToAnsi(w[2]).c_str(), 0, type, data.data(),
                              static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    if (set != ERROR_SUCCESS) throw StepError{"cannot write " + w[2]};
}

void Player::RegDeny(const Words& w) {
    Need(w, 2);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ToAnsi(w[1]).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw StepError{"cannot make " + w[1]};
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    std::vector<BYTE> buffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(everyone));
    PACL acl = reinterpret_cast<PACL>(buffer.data());
    InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION);
    AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, everyone);
    FreeSid(everyone);
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    LONG applied = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
    RegCloseKey(key);
    HKEY probe = nullptr;
    if (applied != ERROR_SUCCESS || RegOpenKeyExA(HKEY_CURRENT_USER, ToAnsi(w[1]).c_str(), 0,
                                                  kKeyAccess, &probe) == ERROR_SUCCESS) {
        if (probe) RegCloseKey(probe);
        throw StepError{"this registry does not enforce key security"};
    }
}

void Player::Dialog(const Words& w) {
    Need(w, 2);
    if (w[1] == "cancel")
        dialogs_.push_back(std::nullopt);
    else
        dialogs_.push_back(w[1]);
}

void Player::Answer(const Words& w) {
    Need(w, 2);
    if (w[1] != "yes" && w[1] != "no") throw StepError{"answer yes or no"};
    answers_.push_back(w[1] == "yes");
}

void Player::Version(const Words& w) {
    Need(w, 4);
    std::wstring exe = Widen(exe_);
    DWORD ignored = 0;
    std::vector<BYTE> info(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    if (info.empty() ||
        !GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size))
        throw StepError{"zarnith.exe has no version"};
    if (Number(w[1]) != HIWORD(fixed->dwFileVersionMS) ||
        Number(w[2]) != LOWORD(fixed->dwFileVersionMS) ||
        Number(w[3]) != HIWORD(fixed->dwFileVersionLS))
        throw StepError{"not fit: zarnith.exe has another version"};
}

void Player::StartStep(const Words& w) {
    Need(w, 1);
    Start();
}

void Player::Click(const Words& w) {
    Need(w, 2);
    Target t = Find(w[1]);
    ControlKind kind = t.control->Kind();
    if (kind != ControlKind::CommandButton && kind != ControlKind::CheckBox &&
        kind != ControlKind::OptionButton)
        throw StepError{"not fit: a click on " + w[1]};
    if (Reachable(t.hwnd))
        Perform([h = t.hwnd] {
            SendMessageTimeoutW(h, BM_CLICK, 0, 0, SMTO_NORMAL, 4 * kPatience, nullptr);
        });
    AfterProgramStep();
}

// The list of a `select` or `dblclick` and the index of its item (-1 for none named).
std::pair<Player::Target, int> Player::ListItemOf(const Words& w) {
    Target t = Find(w[1]);
    if (t.control->Kind() != ControlKind::ListBox) throw StepError{w[1] + " is not a list"};
    if (w.size() < 3) return {t, -1};
    std::wstring wanted = Widen(w[2]);
    LRESULT n = outside::Ask(t.hwnd, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i)
        if (outside::ListItem(t.hwnd, i) == wanted) return {t, i};
    throw StepError{"no item " + w[2] + " in " + w[1]};
}

void Player::Select(const Words& w) {
    Need(w, 3);
    auto [t, index] = ListItemOf(w);
    if (Reachable(t.hwnd))
        Perform([h = t.hwnd, index] {
            SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            SendMessageTimeoutW(GetParent(h), WM_COMMAND,
                                MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), LBN_SELCHANGE),
                                reinterpret_cast<LPARAM>(h), SMTO_NORMAL, 4 * kPatience, nullptr);
        });
    AfterProgramStep();
}

void Player::DblClick(const Words& w) {
    if (w.size() != 2 && w.size() != 3) throw StepError{"'dblclick' takes 1 or 2 words"};
    auto [t, index] = ListItemOf(w);
    if (Reachable(t.hwnd)) DoubleClick(t.hwnd, w[1], index, w.size() == 3 ? w[2] : std::string());
    AfterProgramStep();
}

void Player::Type(const Words& w) {
    Need(w, 3);
    Target t = Find(w[1]);
    if (t.control->Kind() != ControlKind::TextBox) throw StepError{w[1] + " is not a text box"};
    if (Reachable(t.hwnd)) {
        std::wstring text = Widen(w[2]);
        Perform([h = t.hwnd, text] {
            SendMessageW(h, EM_SETSEL, 0, -1);
            if (text.empty()) SendMessageW(h, WM_CHAR, VK_BACK, 1);
            for (wchar_t c : text) SendMessageW(h, WM_CHAR, c, 1);
        });
    }
    AfterProgramStep();
}

void Player::TabStep(const Words& w) {
    Need(w, 2);
    Target t = Find("tabZarnith");
    const auto& tabs = model_.tabZarnith->Tabs();
    int position = -1;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].key == w[1]) position = static_cast<int>(i);
    if (position < 0) throw StepError{"no tab " + w[1]};
    // Moving the focus to a tab makes the strip select it and notify its parent itself.
    if (Reachable(t.hwnd))
        Perform([h = t.hwnd, position] {
            SendMessageW(h, TCM_SETCURFOCUS, static_cast<WPARAM>(position), 0);
        });
    AfterProgramStep();
}

// Keys go to the control with the focus, as the keyboard sends them: Esc, or Alt and a
// letter (a system key with Alt's context bit).
void Player::Key(const Words& w) {
    Need(w, 2);
    bool alt = w[1].size() == 5 && w[1].rfind("Alt+", 0) == 0 &&
               std::isalnum(static_cast<unsigned char>(w[1][4]));
    if (w[1] != "Esc" && !alt) throw StepError{"unknown key: " + w[1]};
    HWND main = NeedMain();
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND focus = GetGUIThreadInfo(app_.dwThreadId, &info) && info.hwndFocus ? info.hwndFocus : main;
    UINT vk =
        alt ? static_cast<UINT>(std::toupper(static_cast<unsigned char>(w[1][4]))) : VK_ESCAPE;
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (alt ? 1 << 29 : 0);
    PostMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down);
    PostMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, vk, down | (1u << 30) | (1u << 31));
    HWND list = Find("lstMap").hwnd;
    WaitMarker(list);
    // The letter's character is posted when its key is translated, behind the first marker;
    // what it does (a build) may run an event loop of its own, which takes markers too.
    if (alt && Running()) {
        WaitMarker(list);
        // A build runs an event loop of its own, which takes markers too: the step would end
        // before what the key did.
        if (StyleVisible(Find("cmdCancel").hwnd))
            throw StepError{"not fit: " + w[1] +
                            " started a build, which goes on after the "
                            "step; a scenario builds with click cmdZarnith(0)"};
    }
    AfterProgramStep();
}

void Player::Close(const Words& w) {
    Need(w, 1);
    HWND main = NeedMain();
    Perform([main] {
        SendMessageTimeoutW(main, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL, 4 * kPatience, nullptr);
    });
    AfterProgramStep();
}

// The step waits for a window of that title; the player looks for it while it waits for
// the program, and a scenario that ends with it still waiting fails.
void Player::When(const Words& w) {
    if (w.size() < 3) throw StepError{"'when' takes a window title and a step"};
    whens_.push_back({w[1], Words(w.begin() + 2, w.end()), line_});
}

void Player::RunWhens() {
    // Each title is looked for once a pass, so that steps waiting for the same window come
    // in the order written even when it appears during the pass.
    std::map<std::string, bool> shown;
    for (std::size_t i = 0; i < whens_.size();) {
        const std::string& title = whens_[i].title;
        if (!shown.count(title))
            shown[title] = FindWindowW(nullptr, Widen(title).c_str()) != nullptr;
        if (!shown[title]) {
            ++i;
            continue;
        }
        Pending due = whens_[i];
        whens_.erase(whens_.begin() + static_cast<std::ptrdiff_t>(i));
        // As in the sim, the step comes while the program processes its events: once it
        // takes a posted message it has done what it does before it looks for them. (A sent
        // one proves less: Wine takes them also inside WaitForInputIdle, right after the
        // stage has started.)
        if (Running()) {
            HWND list = Find("lstMap").hwnd;
            LRESULT marker = outside::PostMarker(list);
            DWORD start = GetTickCount();
            while (Running() && !outside::MarkerReached(list, marker)) {
                if (GetTickCount() - start > kPatience)
                    throw StepError{"waited 30 s for the program to process its events while " +
                                    due.title + " runs"};
                AnswerDialog();
            }
        }
        int outerLine = line_;
        std::string outerDoing = doing_;
        Play(due.line, due.words);
        line_ = outerLine;
        doing_ = outerDoing;
        i = 0;
        shown.clear();
    }
}

void Player::Finish() {
    if (whens_.empty()) return;
    line_ = whens_.front().line;
    doing_ = "when " + whens_.front().title;
    throw StepError{"'when " + whens_.front().title + "' waited in vain: no window titled " +
                    whens_.front().title + " appeared while the program ran"};
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc != 4) {
        std::fprintf(stderr, "usage: replay <zarnith.exe> <stand-in.exe> <scenario.sim>\n");
        return 2;
    }
    std::ifstream file(argv[3], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 2;
    }
    std::vector<std::pair<int, std::vector<std::string>>> steps;
    std::string text;
    int number = 0;
    bool fit = true;
    while (std::getline(file, text)) {
        ++number;
        std::vector<std::string> words;
        try {
            words = scenario::SplitWords(text);
        } catch (const scenario::StepError& e) {
            std::fprintf(stderr, "line %d: %s\n", number, e.reason.c_str());
            return 2;
        }
        if (words.empty()) continue;
        if (std::string why = Unfit(words); !why.empty()) {
            std::string step;
            for (const std::string& word : words) step += (step.empty() ? "" : " ") + word;
            std::fprintf(stderr, "line %d: %s: not fit: %s\n", number, step.c_str(), why.c_str());
            fit = false;
        }
        steps.emplace_back(number, words);
    }
    if (!fit) return 3;

    Player player(argv[1], argv[2]);
    player.Reset();
    int status = 0;
    try {
        for (const auto& [line, words] : steps) player.Play(line, words);
        player.Finish();
    } catch (const StepError& e) {
        std::fprintf(stderr, "line %d: %s: %s\n", player.Line(), player.Doing().c_str(),
                     e.reason.c_str());
        status = e.reason.rfind("not fit", 0) == 0 ? 3 : 2;
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "line %d: %s: %s\n", player.Line(), player.Doing().c_str(), e.what());
        status = 2;
    }
    const std::string& out = player.Output();
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return status;
}
