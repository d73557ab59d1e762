// Waits for a message box with that title, prints its text (UTF-8, line breaks as they are)
// and presses its OK button.   msgbox_text.exe <title> [ms] [yes|no]
// With yes or no, it answers a Yes/No box so, and prints first a line of its buttons as the
// scenarios print them (OK, YesNo, YesNoDefaultNo).
// Exits 1 when no such box came within ms (default 30000).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "outside.h"
#include "platform/win32/win32_platform.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: msgbox_text <title> [ms]\n");
        return 2;
    }
    const std::wstring title = zarnith::Widen(argv[1]);
    const DWORD patience = argc > 2 ? static_cast<DWORD>(std::atol(argv[2])) : 30000;
    const std::string answer = argc > 3 ? argv[3] : "";
    HWND box = nullptr;
    for (DWORD waited = 0; !box && waited < patience; waited += 100) {
        box = FindWindowW(L"#32770", title.c_str());
        if (!box) Sleep(100);
    }
    if (!box) return 1;
    // A message box's text is its static control with ID 0xFFFF.
    HWND text = zarnith::outside::ChildById(box, 0xFFFF);
    std::string shown = text ? zarnith::Narrow(zarnith::outside::Text(text)) : "";
    int press = IDOK;
    if (!answer.empty()) {
        const bool yesNo = GetDlgItem(box, IDYES) != nullptr;
        std::puts(!yesNo                                         ? "OK"
                  : zarnith::outside::DefaultButton(box) == IDNO ? "YesNoDefaultNo"
                                                                 : "YesNo");
        if (yesNo) press = answer == "yes" ? IDYES : IDNO;
    }
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), 0);
    return 0;
}
