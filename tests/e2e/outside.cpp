/*
 * Reads and operates a running program's windows from another process, through window messages and
 * the system calls that find windows. Text, ListItem, ListRowAt and PostMarker read through Ask,
 * which throws when a live window stays silent for 30 seconds. The row-choosing functions first
 * change the list and then tell its parent; their ms limits that notification alone. PostMarker
 * and MarkerReached work as a pair to learn when a list has taken the messages posted before the
 * marker.
 */
#include "outside.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "view/win32/native_view.h"
#include "window/frm_main.h"

namespace zarnith::outside {

// The return value may be a true 0 or that of a window that has gone; callers cannot tell the two
// apart.
LRESULT Ask(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wp, lp, SMTO_NORMAL, 30000, &result)) {
        if (!IsWindow(window)) return 0;  // gone with the program: nothing to read
        throw std::runtime_error("waited 30 s for the program to answer message " +
                                 std::to_string(message));
    }
    return static_cast<LRESULT>(result);
}

std::wstring Text(HWND hwnd) {
    // The zeroed buffer makes an unanswered read an empty string; the size passed counts the
    // terminator, so at most 8191 characters come back.
    std::vector<wchar_t> buffer(8192, L'\0');
    Ask(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    return buffer.data();
}

std::wstring ListItem(HWND list, int index) {
    LRESULT n = Ask(list, LB_GETTEXTLEN, index, 0);
    if (n == LB_ERR) return {};
    // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence one character more
    // here and the trim afterwards.
    std::wstring item(static_cast<std::size_t>(n) + 1, L'\0');
    Ask(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(n));
    return item;
}

int DefaultButton(HWND dialog) {
    // Wine's message box answers DM_GETDEFID with its template's IDOK whatever it shows; the
    // button drawn as the default is the one Enter presses.
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
        HWND button = GetDlgItem(dialog, id);
        // The button type is a number within the mask, not a flag: BS_AUTOCHECKBOX, 3, also has
        // the bit of BS_DEFPUSHBUTTON, 1.
        if (button && (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return id;
    }
    return 0;
}

// Prefers the control found directly by its ID, else takes the first Edit window at any depth
// inside the combo; null when neither exists.
HWND FileNameBox(HWND dialog) {
    if (HWND box = GetDlgItem(dialog, 0x480)) return box;
    HWND combo = GetDlgItem(dialog, 0x47c);
    if (!combo) return nullptr;
    HWND box = nullptr;
    EnumChildWindows(
        combo,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(hwnd, cls, 16);
            if (lstrcmpiW(cls, L"Edit") != 0) return TRUE;
            *reinterpret_cast<HWND*>(lp) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&box));
    return box;
}

// WM_NULL does nothing, so its return shows only that the window's thread handles messages again.
// The outcome is dropped: a caller cannot tell an answer from a timeout.
void Answering(HWND window, DWORD ms) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, ms, &result);
}

// Unlike GetDlgItem, which sees direct children only, this searches every descendant; with
// duplicate IDs the first one enumerated wins.
HWND ChildById(HWND window, int id) {
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        window,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            if (GetDlgCtrlID(hwnd) != s->id) return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Takes a client position and succeeds after five readings in a row find the pointer there; one
// stray reading puts it back and starts the count again.
bool SettlePointer(HWND window, POINT at, DWORD ms) {
    POINT screen = at;
    ClientToScreen(window, &screen);
    DWORD start = GetTickCount();
    int steady = 0;
    SetCursorPos(screen.x, screen.y);
    while (steady < 5) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (GetTickCount() - start > ms) return false;
        // The desktop's process turns the pointer's moves into input between its messages.
        SendMessageTimeoutW(GetDesktopWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 100, nullptr);
        Sleep(10);
        POINT now{};
        GetCursorPos(&now);
        if (now.x == screen.x && now.y == screen.y) {
            ++steady;
        } else {
            steady = 0;
            SetCursorPos(screen.x, screen.y);
        }
    }
    return true;
}

// Suspends the window's thread so that the press and the release are both queued before it can
// handle either. The window must belong to another thread, or the caller would suspend itself
// before reaching ResumeThread.
bool PostHeldClick(HWND window, POINT at, bool secondOfDouble) {
    HANDLE thread =
        OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(window, nullptr));
    if (!thread) return false;
    if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
        CloseHandle(thread);
        return false;
    }
    LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageW(window, secondOfDouble ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(window, WM_LBUTTONUP, 0, where);
    ResumeThread(thread);
    CloseHandle(thread);
    return true;
}

int ListRowAt(HWND list, POINT at) {
    int top = static_cast<int>(Ask(list, LB_GETTOPINDEX, 0, 0));
    int height = static_cast<int>(Ask(list, LB_GETITEMHEIGHT, 0, 0));
    int count = static_cast<int>(Ask(list, LB_GETCOUNT, 0, 0));
    // Division truncates toward zero, so a y of -5 would otherwise count as the top row. With top
    // row 3 and height 13, y 30 gives 3 + 2 = row 5, or -1 if the list has only 5 rows.
    if (height <= 0 || at.y < 0) return -1;
    int row = top + at.y / height;
    return row < count ? row : -1;
}

// Uses the list's horizontal extent as a counter. Posted messages are taken in order, so once the
// new value can be read back, those posted earlier have been taken. With 7 still pending and 5 in
// the list, the next marker is 8.
LRESULT PostMarker(HWND list) {
    // Above any marker this process posted before, which may not have been taken yet.
    static LRESULT last = 0;
    last = std::max(last, Ask(list, LB_GETHORIZONTALEXTENT, 0, 0)) + 1;
    PostMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(last), 0);
    return last;
}

// False also covers a list too busy to answer within 100 ms. The match is exact, so a marker no
// longer counts as reached once a later one is taken.
bool MarkerReached(HWND list, LRESULT marker) {
    DWORD_PTR got = 0;
    return SendMessageTimeoutW(list, LB_GETHORIZONTALEXTENT, 0, 0, SMTO_NORMAL, 100, &got) &&
           static_cast<LRESULT>(got) == marker;
}

HWND TopWindowOf(DWORD processId, const wchar_t* windowClass, bool shownOnly) {
    struct Search {
        DWORD pid;
        const wchar_t* cls;
        bool shownOnly;
        HWND found;
    } search{processId, windowClass, shownOnly, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            wchar_t cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (pid != s->pid || lstrcmpW(cls, s->cls) != 0) return TRUE;
            if (s->shownOnly && !IsWindowVisible(hwnd)) return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A control's place in AllControls gives its ID: index 2 is kFirstControlId + 2. The search
// compares addresses, so the control must be the model's own object, not a copy.
HWND ControlWindow(HWND main, const frmMain& model, const Control& control) {
    const auto& all = model.AllControls();
    auto it = std::find(all.begin(), all.end(), &control);
    if (it == all.end()) return nullptr;
    if (it == all.begin()) return main;  // the window itself
    return ChildById(main, NativeView::kFirstControlId + static_cast<int>(it - all.begin()));
}

// BM_CLICK returns only after the parent has handled the click, so one that opens a modal dialog
// can time out and give false although it took effect.
bool Press(HWND button, DWORD ms) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, ms, &result) != 0;
}

namespace {

bool Extended(HWND list) {
    return (GetWindowLongW(list, GWL_STYLE) & LBS_EXTENDEDSEL) != 0;
}

bool NotifySelChange(HWND list, DWORD ms) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(GetParent(list), WM_COMMAND,
                               MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(list)), LBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(list), SMTO_NORMAL, ms, &result) != 0;
}

}  // namespace

bool Choose(HWND list, int item, DWORD ms) {
    // LB_SETCURSEL notifies nobody; a user's click would. A list of several selections takes
    // none: the click's selection is made as the list makes it, the item alone.
    if (Extended(list)) {
        // Index -1 addresses every row, so this clears the selection; a negative item stops there
        // and leaves nothing selected.
        SendMessageW(list, LB_SETSEL, FALSE, -1);
        if (item >= 0) {
            SendMessageW(list, LB_SETSEL, TRUE, item);
            // ChooseWith extends from this anchor, and SelectedRow prefers the caret's row.
            SendMessageW(list, LB_SETANCHORINDEX, static_cast<WPARAM>(item), 0);
            SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(item), FALSE);
        }
    } else {
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
    }
    return NotifySelChange(list, ms);
}

bool ChooseWith(HWND list, int item, bool shift, DWORD ms) {
    if (shift) {
        // The anchor stays put, so successive Shift choices stretch from the same row: anchor 5
        // with item 2 selects 2 to 5, then item 7 selects 5 to 7.
        const auto anchor = static_cast<int>(SendMessageW(list, LB_GETANCHORINDEX, 0, 0));
        SendMessageW(list, LB_SETSEL, FALSE, -1);
        SendMessageW(list, LB_SELITEMRANGE, TRUE,
                     MAKELPARAM(std::min(anchor, item), std::max(anchor, item)));
    } else {
        const bool selected = SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(item), 0) > 0;
        SendMessageW(list, LB_SETSEL, selected ? FALSE : TRUE, item);
        SendMessageW(list, LB_SETANCHORINDEX, static_cast<WPARAM>(item), 0);
    }
    SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(item), FALSE);
    return NotifySelChange(list, ms);
}

std::vector<int> SelectedRows(HWND list) {
    if (!Extended(list)) {
        const LRESULT i = SendMessageW(list, LB_GETCURSEL, 0, 0);
        return i == LB_ERR ? std::vector<int>() : std::vector<int>{static_cast<int>(i)};
    }
    const auto count = static_cast<int>(SendMessageW(list, LB_GETSELCOUNT, 0, 0));
    // LB_GETSELCOUNT can answer LB_ERR, -1, which must not become a vector size.
    std::vector<int> rows(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0)
        SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count),
                     reinterpret_cast<LPARAM>(rows.data()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

int SelectedRow(HWND list) {
    const std::vector<int> rows = SelectedRows(list);
    if (rows.empty()) return -1;
    if (!Extended(list)) return rows.front();
    const auto caret = static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0));
    // The caret can rest on a row just toggled off: with rows 2 and 7 selected and the caret on 4,
    // the answer is 2.
    return std::find(rows.begin(), rows.end(), caret) != rows.end() ? caret : rows.front();
}

void TypeText(HWND box, const std::wstring& text) {
    SendMessageW(box, EM_SETSEL, 0, -1);
    // With everything selected, the first character typed replaces the old text; empty text has
    // none, so a backspace deletes it.
    if (text.empty()) SendMessageW(box, WM_CHAR, VK_BACK, 1);
    for (wchar_t c : text) SendMessageW(box, WM_CHAR, c, 1);
}

bool FocusTab(HWND strip, int position, DWORD ms) {
    DWORD_PTR result = 0;
    // Except in a strip with button-style tabs, this message also selects the tab and notifies the
    // parent, which TCM_SETCURSEL does not.
    return SendMessageTimeoutW(strip, TCM_SETCURFOCUS, static_cast<WPARAM>(position), 0,
                               SMTO_NORMAL, ms, &result) != 0;
}

}  // namespace zarnith::outside
