#include "window_input.h"

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "outside.h"
#include "platform/win32/win32_platform.h"
#include "window_reading.h"
#include "wine_machine.h"

namespace zarnith::replay {
namespace {

const wchar_t kWorkFolder[] = L"C:\\zarnith-replay";

// What a user can reach: on screen, and neither it nor a container disabled.
bool Reachable(HWND hwnd) {
    if (!IsWindowVisible(hwnd)) return false;
    for (HWND h = hwnd; h; h = GetParent(h))
        if (!IsWindowEnabled(h)) return false;
    return true;
}

}  // namespace

// What the scenario left running ends with it, so that its files can go. Also what the
// program started and left running (a batch file's command interpreter starts the stages
// after Build has returned): the next scenario's log must not hear of it.
WindowInput::~WindowInput() {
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
}

bool WindowInput::Running() const {
    return app_.hProcess && WaitForSingleObject(app_.hProcess, 0) == WAIT_TIMEOUT;
}

HWND WindowInput::Main() const {
    if (!app_.hProcess) return nullptr;
    return outside::TopWindowOf(app_.dwProcessId, L"ZarnithMain", false);
}

HWND WindowInput::NeedMain() {
    if (!app_.hProcess) throw scenario::StepError{"the program has not been started"};
    HWND main = Running() ? Main() : nullptr;
    if (!main) throw scenario::StepError{"the program has ended"};
    return main;
}

// Answers one visible dialog or message box of the program from the queued answers.
bool WindowInput::AnswerDialog() {
    HWND dialog = outside::TopWindowOf(app_.dwProcessId, L"#32770", true);
    if (!dialog) return false;
    if (HWND box = outside::FileNameBox(dialog)) {
        seen_.emplace_back(Narrow(outside::Text(dialog)), Narrow(outside::Text(box)));
        if (dialogs_.empty())
            throw scenario::StepError{"an open-file dialog with no answer queued"};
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
        msgboxes_.push_back({Narrow(outside::Text(dialog)), yesNo,
                             Narrow(outside::Text(GetDlgItem(dialog, 0xFFFF))),
                             yesNo && outside::DefaultButton(dialog) == IDNO});
        // Told also when the scenario does not print it: a box nobody expected explains a
        // difference.
        std::fprintf(stderr, "replay: message box %s: %s\n", msgboxes_.back().title.c_str(),
                     msgboxes_.back().text.c_str());
        int button = IDOK;
        if (yesNo) {
            if (answers_.empty())
                throw scenario::StepError{"a message box asks Yes or No with no answer queued"};
            button = answers_.front() ? IDYES : IDNO;
            answers_.pop_front();
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    }
    DWORD start = GetTickCount();
    while (IsWindow(dialog)) {
        if (GetTickCount() - start > kPatience)
            throw scenario::StepError{"waited 30 s for a dialog to close"};
        Sleep(10);
    }
    return true;
}

// The program has done what a message made it do: it takes a sent message again and
// shows no dialog (twice, since one dialog may follow another).
void WindowInput::Settle() {
    DWORD start = GetTickCount();
    int quiet = 0;
    while (Running() && quiet < 2) {
        if (GetTickCount() - start > kPatience)
            throw scenario::StepError{"waited 30 s for the program to take messages again"};
        if (AnswerDialog()) {
            quiet = 0;
            continue;
        }
        Waiting();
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
void WindowInput::Perform(const std::function<void()>& send) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        send();
        done = true;
    });
    DWORD start = GetTickCount();
    std::optional<scenario::StepError> failure;
    try {
        while (!done && Running()) {
            if (GetTickCount() - start > 4 * kPatience)
                throw scenario::StepError{"waited 120 s for the program to finish with the step"};
            if (!AnswerDialog()) Sleep(10);
            Waiting();
        }
    } catch (const scenario::StepError& e) {
        failure = e;
        TerminateProcess(app_.hProcess, 1);
    }
    worker.join();
    if (failure) throw *failure;
    Settle();
}

// Posted input is handled in order: a marker posted after it shows when it has been.
void WindowInput::WaitMarker(HWND list) {
    LRESULT marker = outside::PostMarker(list);
    DWORD start = GetTickCount();
    while (Running() && !outside::MarkerReached(list, marker)) {
        if (GetTickCount() - start > kPatience)
            throw scenario::StepError{"waited 30 s for the program to take the posted input"};
        AnswerDialog();
        Waiting();
    }
    Settle();
}

void WindowInput::ReachEvents(HWND list, const std::string& why) {
    // Once it takes a posted message it has done what it does before it looks for them. (A
    // sent one proves less: Wine takes them also inside WaitForInputIdle, right after the
    // stage has started.)
    if (!Running()) return;
    LRESULT marker = outside::PostMarker(list);
    DWORD start = GetTickCount();
    while (Running() && !outside::MarkerReached(list, marker)) {
        if (GetTickCount() - start > kPatience)
            throw scenario::StepError{"waited 30 s for the program to process its events while " +
                                      why + " runs"};
        AnswerDialog();
    }
}

// A step that destroyed the window ends the program.
void WindowInput::AfterProgramStep() {
    if (!Running() || Main()) return;
    if (WaitForSingleObject(app_.hProcess, kPatience) != WAIT_OBJECT_0)
        throw scenario::StepError{"the window is gone but the program does not end"};
}

void WindowInput::Start(const std::string& argument) {
    if (Running()) throw scenario::StepError{"the program is already running"};
    if (app_.hProcess) {
        CloseHandle(app_.hProcess);
        CloseHandle(app_.hThread);
        app_ = {};
    }
    msgboxes_.clear();
    seen_.clear();
    std::wstring command = L"\"" + Widen(exe_) + L"\"";
    if (!argument.empty()) command += L" \"" + Widen(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!job_) job_ = CreateJobObjectW(nullptr, nullptr);
    if (!job_) throw scenario::StepError{"cannot make a job for zarnith.exe"};
    // Into the job before it runs, so that all it starts is in there too.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        kWorkFolder, &startup, &app_))
        throw scenario::StepError{"zarnith.exe cannot be started (error " +
                                  std::to_string(GetLastError()) + ")"};
    if (!AssignProcessToJobObject(job_, app_.hProcess)) {
        TerminateProcess(app_.hProcess, 1);
        throw scenario::StepError{"cannot put zarnith.exe in the job"};
    }
    ResumeThread(app_.hThread);
    DWORD begin = GetTickCount();
    try {
        for (;;) {
            if (!Running()) return;
            if (GetTickCount() - begin > 4 * kPatience)
                throw scenario::StepError{"waited 120 s for the window to show"};
            if (AnswerDialog()) continue;
            HWND main = Main();
            if (main && IsWindowVisible(main)) break;
            Sleep(10);
        }
        Settle();
    } catch (const scenario::StepError&) {
        TerminateProcess(app_.hProcess, 1);
        throw;
    }
}

void WindowInput::Click(HWND button) {
    if (Reachable(button)) Perform([button] { outside::Press(button, 4 * kPatience); });
    AfterProgramStep();
}

void WindowInput::Select(HWND list, int item) {
    if (Reachable(list)) Perform([list, item] { outside::Choose(list, item, 4 * kPatience); });
    AfterProgramStep();
}

void WindowInput::SelectWith(HWND list, int item, bool shift) {
    if (Reachable(list))
        Perform([list, item, shift] { outside::ChooseWith(list, item, shift, 4 * kPatience); });
    AfterProgramStep();
}

// The key's own messages, as Alt's are posted; Ctrl is held in the keyboard state that the
// player shares with the program's thread while it takes them.
void WindowInput::SelectAll(HWND list) {
    if (Reachable(list)) {
        const DWORD own = GetCurrentThreadId();
        if (!AttachThreadInput(own, app_.dwThreadId, TRUE))
            throw scenario::StepError{"cannot share the program's keyboard state"};
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        const BYTE control = keys[VK_CONTROL];
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        const LPARAM down = 1 | (static_cast<LPARAM>(MapVirtualKeyW('A', MAPVK_VK_TO_VSC)) << 16);
        PostMessageW(list, WM_KEYDOWN, 'A', down);
        PostMessageW(list, WM_KEYUP, 'A', down | (1u << 30) | (1u << 31));
        WaitMarker(list);
        keys[VK_CONTROL] = control;
        SetKeyboardState(keys);
        AttachThreadInput(own, app_.dwThreadId, FALSE);
    }
    AfterProgramStep();
}

void WindowInput::Type(HWND box, const std::string& text) {
    if (Reachable(box)) Perform([box, wide = Widen(text)] { outside::TypeText(box, wide); });
    AfterProgramStep();
}

void WindowInput::Leave(HWND box, HWND list) {
    if (Reachable(box)) {
        const UINT scan = MapVirtualKeyW(VK_TAB, MAPVK_VK_TO_VSC);
        const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
        PostMessageW(box, WM_KEYDOWN, VK_TAB, down);
        PostMessageW(box, WM_KEYUP, VK_TAB, down | (1u << 30) | (1u << 31));
        WaitMarker(list);
    }
    AfterProgramStep();
}

void WindowInput::ClickInto(HWND box, const std::string& name, HWND list) {
    if (Reachable(box)) {
        RECT client{};
        GetClientRect(box, &client);
        const POINT pt{client.right / 2, client.bottom / 2};
        if (!outside::SettlePointer(box, pt, kPatience))
            throw scenario::StepError{"waited 30 s for the pointer to stay on " + name};
        if (!outside::PostHeldClick(box, pt, false))
            throw scenario::StepError{"cannot hold the program's input"};
        WaitMarker(list);
    }
    AfterProgramStep();
}

void WindowInput::ShowTab(HWND strip, int position) {
    if (Reachable(strip))
        Perform([strip, position] { outside::FocusTab(strip, position, 4 * kPatience); });
    AfterProgramStep();
}

// With the mouse's own messages, since the program asks where the pointer was; beside the
// items is below the last one. Each press goes in only while the list shows the rows it was
// aimed at, and the row it hit is checked after.
void WindowInput::DoubleClick(HWND list, const std::string& name, int index,
                              const std::string& text) {
    if (!Reachable(list)) {
        AfterProgramStep();
        return;
    }
    int count = static_cast<int>(outside::Ask(list, LB_GETCOUNT, 0, 0));
    if (index >= 0) outside::Ask(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    int top = static_cast<int>(outside::Ask(list, LB_GETTOPINDEX, 0, 0));
    int height = static_cast<int>(outside::Ask(list, LB_GETITEMHEIGHT, 0, 0));
    POINT pt{5, ((index >= 0 ? index : count) - top) * height + height / 2};
    RECT client{};
    GetClientRect(list, &client);
    if (pt.y >= client.bottom) throw scenario::NotFit{"no room beside the items of " + name};
    const std::string what =
        index >= 0 ? "the item " + text + " of " + name : "beside the items of " + name;
    auto row = [&](int i) {
        return i < 0 ? std::string("no item") : Narrow(outside::ListItem(list, i));
    };
    auto ready = [&] {
        if (static_cast<int>(outside::Ask(list, LB_GETTOPINDEX, 0, 0)) != top ||
            outside::ListRowAt(list, pt) != index || (index >= 0 && row(index) != text))
            throw scenario::StepError{"the rows of " + name + " moved before the click on " + what};
        if (!outside::SettlePointer(list, pt, kPatience))
            throw scenario::StepError{"waited 30 s for the pointer to stay on " + what};
    };
    int before = outside::SelectedRow(list);
    ready();
    if (!outside::PostHeldClick(list, pt, false))
        throw scenario::StepError{"cannot hold the program's input"};
    WaitMarker(list);
    int hit = outside::SelectedRow(list);
    if (hit != (index >= 0 ? index : before))
        throw scenario::StepError{"the click meant for " + what + " selected " + row(hit)};
    ready();
    if (!outside::PostHeldClick(list, pt, true))
        throw scenario::StepError{"cannot hold the program's input"};
    WaitMarker(list);
    // The double-click may take the item away; while it is there it must be the one selected.
    if (index >= 0 && row(index) == text) {
        hit = outside::SelectedRow(list);
        if (hit != index)
            throw scenario::StepError{"the double-click meant for " + what + " selected " +
                                      row(hit)};
    }
    AfterProgramStep();
}

void WindowInput::Key(bool alt, char letter, const std::string& key, HWND list, HWND cancel) {
    HWND main = NeedMain();
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND focus = GetGUIThreadInfo(app_.dwThreadId, &info) && info.hwndFocus ? info.hwndFocus : main;
    UINT vk = alt ? static_cast<UINT>(std::toupper(static_cast<unsigned char>(letter))) : VK_ESCAPE;
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (alt ? 1 << 29 : 0);
    PostMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down);
    PostMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, vk, down | (1u << 30) | (1u << 31));
    WaitMarker(list);
    // The letter's character is posted when its key is translated, behind the first marker;
    // what it does (a build) may run an event loop of its own, which takes markers too: the
    // step would end before what the key did.
    if (alt && Running()) {
        WaitMarker(list);
        if (StyleVisible(cancel))
            throw scenario::NotFit{key +
                                   " started a build, which goes on after the step; a scenario "
                                   "builds with click cmdZarnith(0)"};
    }
    AfterProgramStep();
}

void WindowInput::Arrow(HWND option, bool down, HWND list) {
    NeedMain();
    UINT vk = down ? VK_DOWN : VK_UP;
    // An arrow key is an extended key.
    LPARAM lp = 1 | (static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16) | (1 << 24);
    PostMessageW(option, WM_KEYDOWN, vk, lp);
    PostMessageW(option, WM_KEYUP, vk, lp | (1u << 30) | (1u << 31));
    WaitMarker(list);
    AfterProgramStep();
}

void WindowInput::Activate(HWND list) {
    HWND main = NeedMain();
    HWND other =
        CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"zarnith-replay elsewhere",
                        WS_POPUP | WS_VISIBLE, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    if (!other) throw scenario::StepError{"cannot make a window to go to"};
    auto foreground = [&](HWND hwnd, const char* what) {
        SetForegroundWindow(hwnd);
        DWORD start = GetTickCount();
        while (GetForegroundWindow() != hwnd) {
            if (GetTickCount() - start > kPatience) {
                DestroyWindow(other);
                throw scenario::StepError{std::string("waited 30 s for ") + what +
                                          " to become the active window"};
            }
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(10);
        }
    };
    foreground(other, "another window");
    // Wine tells the program of either change by a message it takes later; one that leaves
    // after the foreground has come back is dropped, and the way back then changes nothing
    // (no WM_ACTIVATEAPP). Sent messages go before posted ones: once the program takes a
    // marker, it has left.
    try {
        WaitMarker(list);
    } catch (const scenario::StepError&) {
        DestroyWindow(other);
        throw;
    }
    // The program hears of its way back before it takes a marker posted after it.
    foreground(main, "the program's window");
    DestroyWindow(other);
    WaitMarker(list);
    AfterProgramStep();
}

void WindowInput::Close() {
    HWND main = NeedMain();
    Perform([main] {
        SendMessageTimeoutW(main, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL, 4 * kPatience, nullptr);
    });
    AfterProgramStep();
}

}  // namespace zarnith::replay
