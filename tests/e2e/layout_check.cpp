// Compares the running zarnith.exe window with the model's layout, scaled to the window's
// DPI: every control's rectangle in its parent's client area, the size of each label that
// sizes to its caption, each caption's text against the room its control gives it, and the
// window's outer size.
//   layout_check.exe [--dpi N] [--direct-build]
//                                 N: the DPI the window must have been laid out for;
//                                 --direct-build: at the height a direct build gives it
//   layout_check.exe --where      print the window's screen rectangle as WxH+X+Y
// Prints each mismatch; exits 1 when there is one, 2 when it cannot look.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "outside.h"
#include "platform/memory/memory_machine.h"
#include "platform/win32/win32_platform.h"
#include "window/frm_main.h"

namespace {

using namespace zarnith;

constexpr int kFirstControlId = 1000;

int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    auto getDpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi)
        if (UINT dpi = getDpi(hwnd)) return static_cast<int>(dpi);
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// The caption's extent in the model's font at this DPI.
SIZE CaptionExtent(const Control& label, const std::wstring& caption, int dpi, int width) {
    const Font& f = label.GetFont();
    int height = static_cast<int>(std::lround(f.points * dpi / 72.0));
    HFONT font = CreateFontW(-height, 0, 0, 0, f.bold ? FW_BOLD : FW_NORMAL, f.italic, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Widen(f.face).c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, width, 0};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
              DT_CALCRECT | (label.WordWrap() ? DT_WORDBREAK : DT_SINGLELINE));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return {r.right, std::max<LONG>(r.bottom, tm.tmHeight)};
}

// What a caption shows: an access key's "&" drawn as the underline, "&&" as one "&".
std::wstring Shown(const std::wstring& caption) {
    std::wstring shown;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

// Where the control's caption does not go whole into the room its window gives it, in the
// font the window draws with: a label's client area (a wrapped one's lines within its
// height), a check box's or option button's beside its mark, a button's inside its face.
// Empty when it fits.
std::string TextThatDoesNotFit(HWND hwnd, const Control& c, const std::wstring& caption, int dpi) {
    const std::wstring text = Shown(caption);
    if (text.empty()) return {};
    RECT client;
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    long room = client.right, height = client.bottom, needed = extent.cx,
         neededHeight = tm.tmHeight;
    if (c.Kind() == ControlKind::Label && c.WordWrap()) {
        RECT r{0, 0, client.right, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK);
        needed = r.right;
        neededHeight = r.bottom;
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    if (c.Kind() == ControlKind::CheckBox || c.Kind() == ControlKind::OptionButton) {
        // The mark, and the gap the button leaves before its text: half a character.
        room -=
            GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi)) + tm.tmAveCharWidth / 2;
    } else if (c.Kind() == ControlKind::CommandButton) {
        room -= 2 * GetSystemMetricsForDpi(SM_CXEDGE, static_cast<UINT>(dpi));
    }
    // A single line's height is the control's own (the layout's 13 pixels take a line at
    // every DPI, its leading above the letters); wrapped lines must all be in view.
    if (c.Kind() != ControlKind::Label || !c.WordWrap())
        neededHeight = std::min(neededHeight, height);
    else
        neededHeight -= tm.tmInternalLeading;
    if (needed <= room && neededHeight <= height) return {};
    char line[160];
    std::snprintf(line, sizeof line, "its text needs %ld x %ld, its room is %ld x %ld", needed,
                  neededHeight, room, height);
    return line;
}

std::wstring Text(HWND hwnd) {
    wchar_t buffer[1024] = {};
    SendMessageW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    // Without this, Windows would hand an unaware caller rectangles rescaled to 96 DPI.
    SetProcessDPIAware();

    int wantedDpi = 0;
    bool directBuild = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--dpi" && i + 1 < argc) wantedDpi = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--direct-build") directBuild = true;
    }

    HWND main = FindWindowW(L"ZarnithMain", nullptr);
    if (!main) {
        std::fprintf(stderr, "layout: the Zarnith window is not there\n");
        return 2;
    }
    outside::Answering(main, 30000);
    if (argc > 1 && std::string(argv[1]) == "--where") {
        RECT r;
        GetWindowRect(main, &r);
        std::printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
        return 0;
    }
    const int dpi = WindowDpi(main);
    RECT client;
    GetClientRect(main, &client);
    std::printf("layout: window at %d DPI, client area %ld x %ld\n", dpi, client.right,
                client.bottom);
    int mismatches = 0;
    auto mismatch = [&](const std::string& what) {
        std::printf("layout: MISMATCH %s\n", what.c_str());
        ++mismatches;
    };
    if (wantedDpi && dpi != wantedDpi)
        mismatch("the window is at " + std::to_string(dpi) + " DPI, not " +
                 std::to_string(wantedDpi));

    // 96 DPI is the layout itself; at any other DPI each figure may round either way.
    const int slack = dpi == 96 ? 0 : 1;
    auto scaled = [&](int v) { return MulDiv(v, dpi, 96); };
    auto off = [&](long got, int wanted) { return std::labs(got - wanted) > slack; };

    MemoryMachine machine;
    frmMain form(machine);
    if (directBuild) form.window.SetHeightTwips(kDirectBuildHeightTwips);

    // At 96 DPI the window is the layout's size; at any other its client area is the one
    // at 96 DPI scaled, as everything inside it is (the frame need not scale alike).
    RECT outer;
    GetWindowRect(main, &outer);
    int wantedWidth = MulDiv(form.window.WidthTwips(), 96, 1440);
    int wantedHeight = MulDiv(form.window.HeightTwips(), 96, 1440);
    long gotWidth = outer.right - outer.left, gotHeight = outer.bottom - outer.top;
    std::string what = "outer size";
    if (dpi != 96) {
        RECT frame96{};
        AdjustWindowRectExForDpi(&frame96, static_cast<DWORD>(GetWindowLongW(main, GWL_STYLE)),
                                 FALSE, static_cast<DWORD>(GetWindowLongW(main, GWL_EXSTYLE)), 96);
        wantedWidth = scaled(wantedWidth - (frame96.right - frame96.left));
        wantedHeight = scaled(wantedHeight - (frame96.bottom - frame96.top));
        gotWidth = client.right, gotHeight = client.bottom;
        what = "client area";
    }
    if (off(gotWidth, wantedWidth) || off(gotHeight, wantedHeight))
        mismatch("window: " + what + " " + std::to_string(gotWidth) + " x " +
                 std::to_string(gotHeight) + ", wanted " + std::to_string(wantedWidth) + " x " +
                 std::to_string(wantedHeight));

    std::map<int, HWND> byId;
    EnumChildWindows(
        main,
        [](HWND hwnd, LPARAM lp) -> BOOL {
            (*reinterpret_cast<std::map<int, HWND>*>(lp))[GetDlgCtrlID(hwnd)] = hwnd;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&byId));

    const auto& all = form.AllControls();
    std::map<const Control*, HWND> hwndOf{{&form.window, main}};
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto found = byId.find(kFirstControlId + static_cast<int>(i));
        if (found != byId.end()) hwndOf[all[i]] = found->second;
    }

    int checked = 0;
    for (const Control* c : all) {
        if (c->Kind() == ControlKind::Form || c->Kind() == ControlKind::CommonDialog) continue;
        const std::string name = c->FullName();
        auto own = hwndOf.find(c);
        if (own == hwndOf.end()) {
            mismatch(name + ": no native window");
            continue;
        }
        HWND hwnd = own->second;
        HWND parent = GetParent(hwnd);
        auto container = hwndOf.find(c->Container());
        if (container == hwndOf.end() || parent != container->second) {
            mismatch(name + ": its window is not a child of " + c->Container()->FullName() + "'s");
            continue;
        }
        RECT r;
        GetWindowRect(hwnd, &r);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
        long width = r.right - r.left, height = r.bottom - r.top;

        int wantedW = scaled(c->Width()), wantedH = scaled(c->Height());
        bool sizeWrong = off(width, wantedW) || off(height, wantedH);
        if (c->AutoSize()) {
            // Sized to the caption it shows now, in its own font at this DPI.
            SIZE extent = CaptionExtent(*c, Text(hwnd), dpi, wantedW);
            wantedW = extent.cx;
            wantedH = extent.cy;
            sizeWrong = std::labs(width - wantedW) > 1 || std::labs(height - wantedH) > 1;
        }
        const bool measured =
            !c->EndEllipsis() && !c->AutoSize() &&
            (c->Kind() == ControlKind::Label || c->Kind() == ControlKind::CheckBox ||
             c->Kind() == ControlKind::OptionButton || c->Kind() == ControlKind::CommandButton);
        if (measured)
            if (const std::string cut = TextThatDoesNotFit(hwnd, *c, Text(hwnd), dpi); !cut.empty())
                mismatch(name + " \"" + c->Caption() + "\": " + cut);
        if (off(r.left, scaled(c->Left())) || off(r.top, scaled(c->Top())) || sizeWrong) {
            char line[256];
            std::snprintf(line, sizeof line, "%s: at %ld, %ld; %ld x %ld, wanted %d, %d; %d x %d%s",
                          name.c_str(), r.left, r.top, width, height, scaled(c->Left()),
                          scaled(c->Top()), wantedW, wantedH,
                          c->AutoSize() ? " (sized to its caption)" : "");
            mismatch(line);
        }
        ++checked;
    }
    std::printf("layout: %d controls checked, %d mismatches\n", checked, mismatches);
    return mismatches ? 1 : 0;
}
