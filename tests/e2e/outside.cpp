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

}  // namespace zarnith::outside
