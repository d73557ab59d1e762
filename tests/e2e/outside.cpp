#include "outside.h"

#include <vector>

namespace zarnith::outside {

std::wstring Text(HWND hwnd) {
    std::vector<wchar_t> buffer(8192, L'\0');
    SendMessageW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    return buffer.data();
}

std::wstring ListItem(HWND list, int index) {
    LRESULT n = SendMessageW(list, LB_GETTEXTLEN, index, 0);
    if (n == LB_ERR) return {};
    std::wstring item(static_cast<std::size_t>(n) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(n));
    return item;
}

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

void Answering(HWND window, DWORD ms) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, ms, &result);
}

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

void PostMouseClick(HWND window, POINT at, bool doubleClick) {
    POINT screen = at;
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(window, WM_LBUTTONUP, 0, where);
    if (doubleClick) {
        PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
        PostMessageW(window, WM_LBUTTONUP, 0, where);
    }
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

}  // namespace zarnith::outside
