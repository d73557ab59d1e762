// What a scenario cannot say: a window this tool did not start, real dialogs answered by title,
// keys through SendInput, and checks that wait for, compare or match what the window shows.
// Drives a running zarnith.exe from outside for the e2e shell scripts.
//   driver.exe <command> <args...>   one command
//   driver.exe script                commands from stdin, one a line; exit 1 if any failed
// Lines are split into words as scenario lines are. The commands a scenario also has
// (click, tab, select, dblclick, type) give the same input as the scenario player, but to
// a control that must be on screen and enabled, and without waiting for what it does.
//
// Actions (a failed action ends a script, since what follows would mean nothing):
//   wait-window <title> [ms]       the main window is shown with that title
//   click | post-click <control>   press a button, check box or option button (post-click
//                                  does not wait for the handler, e.g. for Build)
//   tab <key>                      select the tab with that key
//   select <list> <text>           select the item with that text
//   pick | dblclick <list> <text>  click or double-click the item with the mouse's messages
//                                  (posted: wait for the effect)
//   type <box> <text>              replace the box's text by typing it
//   press <control>                the left button down and up in the control's middle with
//                                  the mouse's messages (posted: wait for the effect)
//   close                          WM_CLOSE to the window
//   close-box                      the close box (SC_CLOSE)
//   close-title <title>            WM_CLOSE to the top-level window with that title
//   answer-open <title> <path>     type the path into that open-file dialog and press Open
//   answer-box <title>             press the OK (or Yes) button of that message box, once shown
//   key <key>...                   keys through SendInput to the window, made foreground
//                                  (keys: tab, shift+tab, esc, down, up, alt+u, ...)
//   let <name> <query...>          remember a query's answer as $name
//   ping <ms> [<for-ms>]           the window answers a WM_NULL within ms; with for-ms,
//                                  again and again for that long; prints how many pings
//                                  and the slowest answer
//   mark                           starts the clock that since-mark reads
//   hover <control>                the pointer rests on the middle of the control, also a
//                                  disabled one
// Queries (print their answer; a list prints its items joined by '|'):
//   caption | text <control> | items <list> | checked <control> | visible <control> |
//   enabled <control> | focus | height | window <title> | iconic <title> |
//   dialog-text <title>            (the text of that message box, once it is shown)
//   dialog-fits <title>            (1 when that message box lies within the work area of its
//                                  screen, else its window's rectangle and the work area's)
//   since-mark                     (milliseconds since mark)
//   tooltip                        (the text of the program's tip on screen, or none)
//   tip-of <control>               (the tip the model gives the control)
//   running <exe name>             (how many running processes have that file name)
//   process <pid>                  (the file name of that running process, or none)
//   line <file> <start>            (the file's first line that begins so, without its
//                                  CR LF, or none; for small files)
// Checks: <query> = <wanted> | <query> != <wanted> | <query> ~ <regex>; "wait <check>"
// polls until it holds (30 s at most, only so that a fault cannot hang the run).
// Controls are named as the program names them ("cmdZarnith(1)", "lstMap") and found by
// the control IDs the native view gives them, through a frmMain of our own.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/scenario/words.h"
#include "outside.h"
#include "platform/memory/memory_machine.h"
#include "platform/win32/win32_platform.h"
#include "view/win32/native_view.h"
#include "window/frm_main.h"

namespace {

using namespace zarnith;

constexpr DWORD kPatience = 30000;

// An action that could not be done: ends a script.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

HWND MainWindow() {
    HWND main = FindWindowW(L"ZarnithMain", nullptr);
    if (!main) throw Failure("the Zarnith window is not there");
    return main;
}

template <class Ready>
bool WaitFor(DWORD ms, Ready ready) {
    DWORD start = GetTickCount();
    while (!ready()) {
        if (GetTickCount() - start > ms) return false;
        Sleep(50);
    }
    return true;
}

struct Target {
    Control* control;
    HWND hwnd;
};

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The file name of a process that still runs, or empty: an ended process stays openable
// while anyone (its starter) holds a handle to it, so only its handle's state tells.
std::wstring RunningImage(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return {};
    std::wstring name;
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        name = QueryFullProcessImageNameW(process, 0, path, &size) ? path : L"?";
        name.erase(0, name.find_last_of(L"\\/") + 1);
    }
    CloseHandle(process);
    return name;
}

int RunningCount(const std::wstring& exeName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) throw Failure("no list of processes");
    int count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, exeName.c_str()) == 0 &&
            !RunningImage(entry.th32ProcessID).empty())
            ++count;
    CloseHandle(snapshot);
    return count;
}

// Read while the program still writes it: its writer lets others read and so must we.
std::string FirstLineStarting(const std::string& path, const std::string& start) {
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "none";
    std::string text;
    char buffer[65536];
    DWORD read = 0;
    while (text.size() < (16u << 20) && ReadFile(file, buffer, sizeof buffer, &read, nullptr) &&
           read)
        text.append(buffer, read);
    CloseHandle(file);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(start, 0) == 0) return line;
        at = end + 1;
    }
    return "none";
}

class Driver {
  public:
    // Runs one line; returns false when a check failed.
    bool Run(std::vector<std::string> words);

  private:
    std::string Query(const std::vector<std::string>& words);
    void Act(const std::vector<std::string>& words);
    bool Check(const std::string& got, const std::string& op, const std::string& wanted);

    Target Find(const std::string& fullName);
    Target Usable(const std::string& fullName);
    std::string NameOf(HWND hwnd);
    HWND Focus();
    int FindItem(const Target& list, const std::string& text);
    void Keys(const std::vector<std::string>& keys);

    // The controls are all the driver needs of a window; the machine is never asked.
    MemoryMachine platform_;
    frmMain form_{platform_};
    std::map<std::string, std::string> vars_;
    Clock::time_point mark_ = Clock::now();
};

Target Driver::Find(const std::string& fullName) {
    scenario::ControlName name;
    try {
        name = scenario::ParseControl(fullName);
    } catch (const scenario::StepError& e) {
        throw Failure(e.reason);
    }
    Control* control = form_.Find(name.name, name.index);
    if (!control) throw Failure("no control named " + fullName);
    HWND found = outside::ControlWindow(MainWindow(), form_, *control);
    if (!found) {
        // The hidden pages' windows are made just after the window shows: once the
        // program answers a message they are there.
        outside::Answering(MainWindow(), kPatience);
        found = outside::ControlWindow(MainWindow(), form_, *control);
    }
    if (!found) throw Failure("no window for " + fullName);
    return {control, found};
}

// A user can work only a control that is on screen and enabled.
Target Driver::Usable(const std::string& fullName) {
    Target t = Find(fullName);
    if (!IsWindowVisible(t.hwnd)) throw Failure(fullName + " is not on screen");
    if (!IsWindowEnabled(t.hwnd)) throw Failure(fullName + " is disabled");
    return t;
}

std::string Driver::NameOf(HWND hwnd) {
    if (!hwnd) return "none";
    if (hwnd == MainWindow()) return "frmMain";
    int position = GetDlgCtrlID(hwnd) - NativeView::kFirstControlId;
    const auto& all = form_.AllControls();
    if (IsChild(MainWindow(), hwnd) && position > 0 && position < static_cast<int>(all.size())) {
        const Control& c = *all[static_cast<std::size_t>(position)];
        return c.Index() < 0 ? c.Name() : c.Name() + "(" + std::to_string(c.Index()) + ")";
    }
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    return "other:" + Narrow(cls);
}

HWND Driver::Focus() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(MainWindow(), nullptr);
    if (!GetGUIThreadInfo(thread, &info)) return nullptr;
    return info.hwndFocus;
}

int Driver::FindItem(const Target& list, const std::string& text) {
    std::wstring wanted = Widen(text);
    LRESULT n = SendMessageW(list.hwnd, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i)
        if (outside::ListItem(list.hwnd, i) == wanted) return i;
    throw Failure("no item \"" + text + "\"");
}

struct Key {
    WORD vk;
    bool alt, shift;
};

Key ParseKey(std::string spec) {
    Key key{0, false, false};
    for (;;) {
        if (spec.rfind("alt+", 0) == 0) {
            key.alt = true;
            spec.erase(0, 4);
        } else if (spec.rfind("shift+", 0) == 0) {
            key.shift = true;
            spec.erase(0, 6);
        } else {
            break;
        }
    }
    static const std::map<std::string, WORD> named = {
        {"tab", VK_TAB}, {"esc", VK_ESCAPE}, {"enter", VK_RETURN}, {"space", VK_SPACE},
        {"up", VK_UP},   {"down", VK_DOWN},  {"left", VK_LEFT},    {"right", VK_RIGHT},
    };
    if (auto found = named.find(spec); found != named.end()) {
        key.vk = found->second;
    } else if (spec.size() == 1 && std::isalnum(static_cast<unsigned char>(spec[0]))) {
        key.vk = static_cast<WORD>(std::toupper(static_cast<unsigned char>(spec[0])));
    } else {
        throw Failure("no key \"" + spec + "\"");
    }
    return key;
}

void Driver::Keys(const std::vector<std::string>& specs) {
    HWND main = MainWindow();
    SetForegroundWindow(main);
    if (!WaitFor(5000, [&] { return GetForegroundWindow() == main; }))
        throw Failure("the window cannot be brought to the front");
    for (const std::string& spec : specs) {
        Key key = ParseKey(spec);
        std::vector<INPUT> inputs;
        auto add = [&](WORD vk, bool release) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = vk;
            in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
            in.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
            // The arrows and their cluster send the extended scan codes a keyboard sends;
            // without the flag their scan codes are the number pad's.
            switch (vk) {
                case VK_UP:
                case VK_DOWN:
                case VK_LEFT:
                case VK_RIGHT:
                case VK_HOME:
                case VK_END:
                case VK_PRIOR:
                case VK_NEXT:
                case VK_INSERT:
                case VK_DELETE:
                    in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
                    break;
                default:
                    break;
            }
            inputs.push_back(in);
        };
        if (key.alt) add(VK_MENU, false);
        if (key.shift) add(VK_SHIFT, false);
        add(key.vk, false);
        add(key.vk, true);
        if (key.shift) add(VK_SHIFT, true);
        if (key.alt) add(VK_MENU, true);
        if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) !=
            inputs.size())
            throw Failure("SendInput refused " + spec);
    }
}

std::string Driver::Query(const std::vector<std::string>& w) {
    const std::string& what = w[0];
    auto arg = [&](std::size_t i) -> const std::string& {
        if (i >= w.size()) throw Failure("missing argument for " + what);
        return w[i];
    };
    if (what == "caption") return Narrow(outside::Text(MainWindow()));
    if (what == "text") {
        Target t = Find(arg(1));
        if (t.control->Kind() != ControlKind::ListBox) return Narrow(outside::Text(t.hwnd));
        const int i = outside::SelectedRow(t.hwnd);
        return i < 0 ? "" : Narrow(outside::ListItem(t.hwnd, i));
    }
    if (what == "items") {
        Target t = Find(arg(1));
        std::string items;
        LRESULT n = SendMessageW(t.hwnd, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; ++i) {
            if (i) items += '|';
            items += Narrow(outside::ListItem(t.hwnd, i));
        }
        return items;
    }
    if (what == "checked")
        return std::to_string(SendMessageW(Find(arg(1)).hwnd, BM_GETCHECK, 0, 0));
    if (what == "visible") return IsWindowVisible(Find(arg(1)).hwnd) ? "1" : "0";
    if (what == "enabled") return IsWindowEnabled(Find(arg(1)).hwnd) ? "1" : "0";
    if (what == "focus") return NameOf(Focus());
    if (what == "height") {
        RECT r{};
        GetWindowRect(MainWindow(), &r);
        return std::to_string(r.bottom - r.top);
    }
    if (what == "window" || what == "iconic") {
        HWND found = FindWindowW(nullptr, Widen(arg(1)).c_str());
        if (what == "iconic") return found && IsIconic(found) ? "1" : "0";
        return found && IsWindowVisible(found) ? "1" : "0";
    }
    if (what == "dialog-text" || what == "dialog-fits") {
        HWND box = nullptr;
        if (!WaitFor(kPatience, [&] {
                box = FindWindowW(L"#32770", Widen(arg(1)).c_str());
                return box && IsWindowVisible(box);
            }))
            throw Failure("no message box titled \"" + arg(1) + "\"");
        if (what == "dialog-fits") {
            RECT r{};
            GetWindowRect(box, &r);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor);
            const RECT& work = monitor.rcWork;
            if (r.left >= work.left && r.top >= work.top && r.right <= work.right &&
                r.bottom <= work.bottom)
                return "1";
            const auto rect = [](const RECT& x) {
                return std::to_string(x.left) + "," + std::to_string(x.top) + "-" +
                       std::to_string(x.right) + "," + std::to_string(x.bottom);
            };
            return "0 (" + rect(r) + " on " + rect(work) + ")";
        }
        // A message box's text is its static control with ID 0xFFFF.
        HWND text = outside::ChildById(box, 0xFFFF);
        if (!text) throw Failure("no text in \"" + arg(1) + "\"");
        return Narrow(outside::Text(text));
    }
    if (what == "tooltip") {
        DWORD pid = 0;
        GetWindowThreadProcessId(MainWindow(), &pid);
        HWND tip = outside::TopWindowOf(pid, TOOLTIPS_CLASSW, true);
        return tip ? Narrow(outside::Text(tip)) : "none";
    }
    if (what == "tip-of") return Find(arg(1)).control->ToolTipText();
    if (what == "since-mark") return std::to_string(static_cast<long>(MsSince(mark_)));
    if (what == "running") return std::to_string(RunningCount(Widen(arg(1))));
    if (what == "process") {
        std::wstring name =
            RunningImage(static_cast<DWORD>(std::strtoul(arg(1).c_str(), nullptr, 10)));
        return name.empty() ? "none" : Narrow(name);
    }
    if (what == "line") return FirstLineStarting(arg(1), arg(2));
    throw Failure("unknown command \"" + what + "\"");
}

void Driver::Act(const std::vector<std::string>& w) {
    const std::string& what = w[0];
    auto arg = [&](std::size_t i) -> const std::string& {
        if (i >= w.size()) throw Failure("missing argument for " + what);
        return w[i];
    };
    if (what == "wait-window") {
        std::wstring title = Widen(arg(1));
        DWORD ms = w.size() > 2 ? static_cast<DWORD>(std::atol(w[2].c_str())) : kPatience;
        if (!WaitFor(ms, [&] {
                HWND main = FindWindowW(L"ZarnithMain", title.c_str());
                return main && IsWindowVisible(main);
            }))
            throw Failure("no window titled \"" + arg(1) + "\" on screen");
    } else if (what == "click" || what == "post-click") {
        Target t = Usable(arg(1));
        if (what == "click") {
            if (!outside::Press(t.hwnd, 4 * kPatience))
                throw Failure("waited 120 s for the program to take the click on " + arg(1));
        } else {
            PostMessageW(t.hwnd, BM_CLICK, 0, 0);
        }
    } else if (what == "tab") {
        Target t = Usable("tabZarnith");
        const auto& tabs = form_.tabZarnith->Tabs();
        int position = -1;
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].key == arg(1)) position = static_cast<int>(i);
        if (position < 0) throw Failure("no tab with key " + arg(1));
        if (!outside::FocusTab(t.hwnd, position, 4 * kPatience))
            throw Failure("waited 120 s for the program to take the tab " + arg(1));
        if (SendMessageW(t.hwnd, TCM_GETCURSEL, 0, 0) != position)
            throw Failure("tab " + arg(1) + " was not selected");
    } else if (what == "select") {
        Target t = Usable(arg(1));
        int i = FindItem(t, arg(2));
        if (!outside::Choose(t.hwnd, i, 4 * kPatience))
            throw Failure("waited 120 s for the program to take the notification of " +
                          NameOf(t.hwnd));
    } else if (what == "pick" || what == "dblclick") {
        Target t = Usable(arg(1));
        int i = FindItem(t, arg(2));
        SendMessageW(t.hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(i), 0);
        int top = static_cast<int>(SendMessageW(t.hwnd, LB_GETTOPINDEX, 0, 0));
        int h = static_cast<int>(SendMessageW(t.hwnd, LB_GETITEMHEIGHT, 0, 0));
        POINT pt{5, (i - top) * h + h / 2};
        // Only while the list shows the rows the point was taken from; the row hit is
        // checked once the list has taken the press.
        for (bool second : {false, true}) {
            if (second && what != "dblclick") break;
            if (outside::ListRowAt(t.hwnd, pt) != i)
                throw Failure("the rows of " + arg(1) + " moved before the click on " + arg(2));
            if (!outside::SettlePointer(t.hwnd, pt, kPatience))
                throw Failure("waited 30 s for the pointer to stay on " + arg(2));
            if (!outside::PostHeldClick(t.hwnd, pt, second))
                throw Failure("cannot hold the program's input");
            LRESULT marker = outside::PostMarker(t.hwnd);
            if (!WaitFor(kPatience, [&] { return outside::MarkerReached(t.hwnd, marker); }))
                throw Failure("waited 30 s for " + arg(1) + " to take the click on " + arg(2));
            if (outside::ListItem(t.hwnd, i) != Widen(arg(2))) break;  // the program moved it
            LRESULT hit = outside::SelectedRow(t.hwnd);
            if (hit != i)
                throw Failure("the click meant for " + arg(2) + " selected " +
                              (hit < 0 ? std::string("nothing")
                                       : Narrow(outside::ListItem(t.hwnd, static_cast<int>(hit)))));
        }
    } else if (what == "press") {
        Target t = Usable(arg(1));
        RECT client{};
        GetClientRect(t.hwnd, &client);
        const POINT pt{client.right / 2, client.bottom / 2};
        if (!outside::SettlePointer(t.hwnd, pt, kPatience))
            throw Failure("waited 30 s for the pointer to stay on " + arg(1));
        if (!outside::PostHeldClick(t.hwnd, pt, false))
            throw Failure("cannot hold the program's input");
    } else if (what == "type") {
        outside::TypeText(Usable(arg(1)).hwnd, Widen(arg(2)));
    } else if (what == "hover") {
        Target t = Find(arg(1));
        RECT r{};
        GetClientRect(t.hwnd, &r);
        if (!outside::SettlePointer(t.hwnd, {r.right / 2, r.bottom / 2}, kPatience))
            throw Failure("waited 30 s for the pointer to stay on " + arg(1));
    } else if (what == "close") {
        PostMessageW(MainWindow(), WM_CLOSE, 0, 0);
    } else if (what == "close-box") {
        PostMessageW(MainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (what == "close-title") {
        HWND found = FindWindowW(nullptr, Widen(arg(1)).c_str());
        if (!found) throw Failure("no window titled \"" + arg(1) + "\"");
        PostMessageW(found, WM_CLOSE, 0, 0);
    } else if (what == "answer-open") {
        HWND dialog = nullptr;
        std::wstring title = Widen(arg(1));
        if (!WaitFor(kPatience, [&] {
                dialog = FindWindowW(L"#32770", title.c_str());
                return dialog && IsWindowVisible(dialog);
            }))
            throw Failure("no dialog titled \"" + arg(1) + "\"");
        HWND box = outside::FileNameBox(dialog);
        HWND open = GetDlgItem(dialog, IDOK);
        if (!box || !open) throw Failure("no file-name box or Open button in " + arg(1));
        std::wstring path = Widen(arg(2));
        SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(open, BM_CLICK, 0, 0);
        if (!WaitFor(kPatience, [&] { return !IsWindow(dialog); }))
            throw Failure("the dialog \"" + arg(1) + "\" did not close");
    } else if (what == "answer-box") {
        HWND box = nullptr;
        std::wstring title = Widen(arg(1));
        if (!WaitFor(kPatience, [&] {
                box = FindWindowW(L"#32770", title.c_str());
                return box && IsWindowVisible(box);
            }))
            throw Failure("no message box titled \"" + arg(1) + "\"");
        HWND button = GetDlgItem(box, IDOK);
        if (!button) button = GetDlgItem(box, IDYES);
        if (!button) throw Failure("no OK or Yes button in \"" + arg(1) + "\"");
        PostMessageW(button, BM_CLICK, 0, 0);
        if (!WaitFor(kPatience, [&] { return !IsWindow(box); }))
            throw Failure("the message box \"" + arg(1) + "\" did not close");
    } else if (what == "key") {
        Keys(std::vector<std::string>(w.begin() + 1, w.end()));
    } else if (what == "ping") {
        const DWORD ms = static_cast<DWORD>(std::atol(arg(1).c_str()));
        const double forMs = w.size() > 2 ? std::atof(w[2].c_str()) : 0;
        HWND main = MainWindow();
        const Clock::time_point began = Clock::now();
        int pings = 0;
        double slowest = 0;
        do {
            const Clock::time_point sent = Clock::now();
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, ms, &result))
                throw Failure(IsWindow(main) ? "ping " + std::to_string(pings + 1) +
                                                   " was not answered within " + arg(1) + " ms"
                                             : std::string("the window went away"));
            slowest = std::max(slowest, MsSince(sent));
            ++pings;
            Sleep(20);
        } while (MsSince(began) < forMs);
        std::printf("pings %d, slowest %.0f ms\n", pings, slowest);
    } else if (what == "mark") {
        mark_ = Clock::now();
    } else if (what == "let") {
        if (w.size() < 3) throw Failure("let <name> <query...>");
        vars_[w[1]] = Query(std::vector<std::string>(w.begin() + 2, w.end()));
    } else {
        std::printf("%s\n", Query(w).c_str());
    }
}

bool Driver::Check(const std::string& got, const std::string& op, const std::string& wanted) {
    if (op == "=") return got == wanted;
    if (op == "!=") return got != wanted;
    return std::regex_search(got, std::regex(wanted, std::regex::extended));
}

std::string Joined(const std::vector<std::string>& w) {
    std::string s;
    for (const std::string& word : w) s += (s.empty() ? "" : " ") + word;
    return s;
}

bool Driver::Run(std::vector<std::string> w) {
    bool wait = !w.empty() && w[0] == "wait";
    if (wait) w.erase(w.begin());
    if (w.empty()) throw Failure("an empty command");
    std::size_t op = 0;
    while (op < w.size() && w[op] != "=" && w[op] != "!=" && w[op] != "~") ++op;
    if (op == w.size()) {
        if (wait) throw Failure("wait needs a check");
        Act(w);
        return true;
    }
    std::vector<std::string> query(w.begin(), w.begin() + static_cast<long>(op));
    std::string wanted =
        Joined(std::vector<std::string>(w.begin() + static_cast<long>(op) + 1, w.end()));
    if (wanted.size() > 1 && wanted[0] == '$') wanted = vars_[wanted.substr(1)];
    std::string got;
    bool held = false;
    DWORD start = GetTickCount();
    for (;;) {
        try {
            got = Query(query);
            held = Check(got, w[op], wanted);
        } catch (const std::runtime_error& f) {
            if (!wait) throw;
            got = std::string("(") + f.what() + ")";
        }
        if (held || !wait || GetTickCount() - start > kPatience) break;
        Sleep(50);
    }
    if (!held)
        std::fprintf(stderr, "driver: %s%s: wanted %s '%s', got '%s'\n",
                     wait ? "waited 30 s in vain: wait " : "", Joined(query).c_str(), w[op].c_str(),
                     wanted.c_str(), got.c_str());
    return held;
}

// The scenario language's words: the driver's scripts are written the same way.
std::vector<std::string> Words(const std::string& line) {
    try {
        return scenario::SplitWords(line);
    } catch (const scenario::StepError&) {
        throw Failure("an unclosed quote: " + line);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Driver driver;
    bool ok = true;
    try {
        if (argc > 1 && std::string(argv[1]) == "script") {
            std::string line;
            int number = 0;
            while (std::getline(std::cin, line)) {
                ++number;
                std::vector<std::string> words = Words(line);
                if (words.empty()) continue;
                try {
                    ok = driver.Run(words) && ok;
                } catch (const std::runtime_error& f) {
                    std::fprintf(stderr, "driver: line %d: %s: %s\n", number, line.c_str(),
                                 f.what());
                    return 1;
                }
                std::fflush(stdout);
            }
        } else {
            ok = driver.Run(std::vector<std::string>(argv + 1, argv + argc));
        }
    } catch (const std::runtime_error& f) {
        std::fprintf(stderr, "driver: %s\n", f.what());
        return 1;
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
