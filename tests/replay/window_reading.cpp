/*
 * Reads one property of a window that belongs to another process and returns it as a scenario
 * value. ReadWindow picks the route: most properties come from window messages or plain window
 * queries, a tool tip through memory in the other process, and colours from pixels copied off the
 * screen. A colour read first checks that the window is visible, then repeats until two reads in a
 * row agree, running the caller's settle function before each. NotFit reports a property that
 * cannot be had from outside, StepError a read that failed.
 */
#include "window_reading.h"

#include <commctrl.h>
#include <optional>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "outside.h"
#include "platform/win32/win32_platform.h"

namespace zarnith::replay {
namespace {

using scenario::NotFit;
using scenario::Property;
using scenario::Value;

// What the screen shows of a window's client area, row by row, as 0x00RRGGBB.
std::vector<std::uint32_t> ScreenPixels(HWND hwnd, SIZE& size) {
    RECT client{};
    GetClientRect(hwnd, &client);
    size = {client.right, client.bottom};
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    // Pixel (x, y) lies at y * size.cx + x. An empty client area returns an empty vector with size
    // already set, so callers check size before they index.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.cx) * size.cy);
    if (pixels.empty()) return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The source is the screen and not the window's own surface, so anything lying over the window
    // is copied too.
    BitBlt(memory, 0, 0, size.cx, size.cy, screen, origin.x, origin.y, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // first.
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;  // top row first
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so they fill the vector exactly.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(size.cy), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

Color ScreenBoxColour(const std::string& name, HWND hwnd);
Color ScreenCaptionColour(const std::string& name, HWND hwnd);

// A COLORREF keeps red in its lowest byte, the screen's pixels keep blue there: 0x0010C8F0 becomes
// 0x00F0C810.
std::uint32_t Rgb(COLORREF c) {
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// What the screen shows reaches it after the program's paint and Wine's flush of the
// window's surface to the display, which runs on a timer of its own: a colour counts once
// two reads a flush apart agree.
Color SteadyColour(const std::function<Color()>& read, const std::function<void()>& settle) {
    constexpr DWORD kFlushMs = 60, kPatienceMs = 5000;
    std::optional<Color> last;
    std::optional<scenario::StepError> unclear;
    // Only the sleeps are counted, not the time spent in settle or read: waited runs 0, 60, up to
    // 4980, which allows 84 reads.
    for (DWORD waited = 0; waited <= kPatienceMs; waited += kFlushMs) {
        if (waited) Sleep(kFlushMs);
        // Outside the try, so an error from settle ends the wait at once instead of counting as an
        // unclear colour.
        settle();
        try {
            const Color now = read();
            // Blue, black, black returns at the third read; black, unclear, black does not yet,
            // because the unclear read cleared last.
            if (last && *last == now) return now;
            last = now;
        } catch (const scenario::StepError& error) {
            // Caught between two paints; a colour that stays unclear is an error.
            unclear = error;
            last.reset();
        }
    }
    // The last unclear read is kept even when later reads succeeded without agreeing, since its
    // message names the control.
    if (unclear) throw *unclear;
    throw scenario::StepError{"the screen's colour did not settle"};
}

Color BoxColour(const std::string& name, HWND hwnd, const std::function<void()>& settle) {
    // Read off the screen, where the box shows no text: its bottom right-hand corner.
    if (!IsWindowVisible(hwnd)) throw NotFit{"the colour of " + name + " is not on screen"};
    return SteadyColour([&] { return ScreenBoxColour(name, hwnd); }, settle);
}

Color ScreenBoxColour(const std::string& name, HWND hwnd) {
    SIZE size{};
    std::vector<std::uint32_t> pixels = ScreenPixels(hwnd, size);
    // Also covers the empty vector; below two pixels the index that follows would fall outside it.
    if (size.cx < 2 || size.cy < 2)
        throw scenario::StepError{name + " has no room to show a colour"};
    // One pixel in from the right and bottom edges: in a 100 by 20 box that is column 98 of row
    // 18, index 1898.
    std::uint32_t corner = pixels[static_cast<std::size_t>(size.cy - 2) * size.cx + size.cx - 2];
    if (corner == Rgb(GetSysColor(COLOR_WINDOW))) return kWindowBackground;
    if (corner == Rgb(GetSysColor(COLOR_BTNFACE))) return kButtonFace;
    throw scenario::StepError{"the colour of " + name + " is neither window nor buttonface"};
}

Color CaptionColour(const std::string& name, HWND hwnd, const std::function<void()>& settle) {
    // The caption's pixels: blue ones, however the font is smoothed, or dark ones.
    // Disabled text is drawn grey whatever its colour.
    if (!IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd))
        throw NotFit{"the caption of " + name + " is not on screen in colour"};
    return SteadyColour([&] { return ScreenCaptionColour(name, hwnd); }, settle);
}

Color ScreenCaptionColour(const std::string& name, HWND hwnd) {
    SIZE size{};
    std::vector<std::uint32_t> pixels = ScreenPixels(hwnd, size);
    // Right of the button's circle, which is drawn dark whatever the caption.
    const int textLeft = GetSystemMetrics(SM_CXMENUCHECK) + 2;
    int blue = 0, dark = 0;
    // With a width of zero there are no pixels, so the modulo below is never reached.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (static_cast<int>(i % static_cast<std::size_t>(size.cx)) < textLeft) continue;
        std::uint32_t p = pixels[i];
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // Blue must stand out from both other channels: (160, 160, 255) leads by 95 and counts,
        // while white and grey lead by 0. No pixel can count as both blue and dark, since dark
        // needs blue below 64.
        if (b >= 128 && b - std::max(r, g) >= 64) ++blue;
        if (r < 64 && g < 64 && b < 64) ++dark;
    }
    // Blue is asked first, so dark pixels within a blue caption do not make it black. One or two
    // pixels decide nothing; the error then makes SteadyColour read again.
    if (blue >= 3) return kBlue;
    if (dark >= 3) return kBlack;
    throw scenario::StepError{"the caption of " + name + " is neither blue nor black"};
}

// The tip the program's tool-tip window holds for the control's own window. A tool-tip
// message carries a pointer, which no process boundary carries: the question and the answer
// are written in memory lent in the program's process.
std::string ToolTip(HWND hwnd, const std::string& name) {
    DWORD program = 0;
    GetWindowThreadProcessId(hwnd, &program);
    const HWND main = GetAncestor(hwnd, GA_ROOT);
    HWND tips = nullptr;
    // Each search resumes behind the window found last, and tips ends as null when none is left.
    // Other programs have tool-tip windows of the same class, hence the test of process and owner.
    while ((tips = FindWindowExW(nullptr, tips, TOOLTIPS_CLASSW, nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(tips, &owner);
        if (owner == program && GetWindow(tips, GW_OWNER) == main) break;
    }
    if (!tips) throw scenario::StepError{"no tool-tip window for " + name};
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, program);
    if (!process) throw scenario::StepError{"cannot reach the program's memory for " + name};
    constexpr std::size_t kChars = 4096;
    std::vector<wchar_t> text(kChars, L'\0');
    // One block holds the structure and, right behind it, room for 4096 characters.
    const std::size_t bytes = sizeof(TTTOOLINFOW) + text.size() * sizeof(wchar_t);
    void* lent = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    bool read = false;
    if (lent) {
        // An address in the program's process: it may be passed to the calls below but never
        // dereferenced here.
        auto* lentText = reinterpret_cast<wchar_t*>(static_cast<char*>(lent) + sizeof(TTTOOLINFOW));
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // With TTF_IDISHWND a tool is identified by its own handle in uId together with its parent
        // in hwnd; both must match what the program registered.
        tool.hwnd = GetParent(hwnd);
        tool.uFlags = TTF_IDISHWND;
        tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
        tool.lpszText = lentText;
        DWORD_PTR answer = 0;
        // The steps run in order and the first failure skips the rest, yet the memory and the
        // handle are still released before the error is thrown. The buffer goes over zeroed, so a
        // control without a tip reads as an empty string.
        read = WriteProcessMemory(process, lent, &tool, sizeof tool, nullptr) &&
               WriteProcessMemory(process, lentText, text.data(), text.size() * sizeof(wchar_t),
                                  nullptr) &&
               SendMessageTimeoutW(tips, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(lent),
                                   SMTO_ABORTIFHUNG, 30000, &answer) &&
               ReadProcessMemory(process, lentText, text.data(), text.size() * sizeof(wchar_t),
                                 nullptr);
        VirtualFreeEx(process, lent, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    if (!read) throw scenario::StepError{"cannot read the tip of " + name};
    // Guarantees an end for the string built from the bare pointer below.
    text.back() = L'\0';
    return Narrow(std::wstring(text.data()));
}

}  // namespace

// Looks at the window's own style bit alone. IsWindowVisible would also say no when a container is
// hidden, though the control itself is set visible.
bool StyleVisible(HWND hwnd) {
    return (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Cases that do not suit the kind of control break out of the switch and end in the NotFit at the
// bottom.
Value ReadWindow(HWND hwnd, const scenario::Target& target, Property property,
                 const std::function<void()>& settle) {
    const ControlKind kind = target.control.Kind();
    auto send = [&](UINT msg) { return outside::Ask(hwnd, msg, 0, 0); };
    auto items = [&] {
        std::vector<std::string> all;
        // An error answer is negative, so the loop does not run and the list is empty.
        LRESULT n = send(LB_GETCOUNT);
        for (int i = 0; i < n; ++i) all.push_back(Narrow(outside::ListItem(hwnd, i)));
        return all;
    };
    switch (property) {
        case Property::Value:
            // A check box has a third, greyed state, so its value is a number; other controls give
            // true or false.
            if (kind == ControlKind::CheckBox) return static_cast<long long>(send(BM_GETCHECK));
            return send(BM_GETCHECK) == BST_CHECKED;
        case Property::Enabled:
            return IsWindowEnabled(hwnd) != FALSE;
        case Property::Visible:
            return StyleVisible(hwnd);
        case Property::Caption:
            return Narrow(outside::Text(hwnd));
        case Property::Text: {
            if (kind == ControlKind::TextBox) return Narrow(outside::Text(hwnd));
            // For anything but a text box, the text is that of the selected row, or empty when
            // none is selected.
            const int i = outside::SelectedRow(hwnd);
            return i < 0 ? std::string() : Narrow(outside::ListItem(hwnd, i));
        }
        case Property::ListIndex:
            return static_cast<long long>(outside::SelectedRow(hwnd));
        case Property::Selected: {
            std::vector<std::string> items;
            for (int i : outside::SelectedRows(hwnd))
                items.push_back(Narrow(outside::ListItem(hwnd, i)));
            return items;
        }
        case Property::ListCount:
            return static_cast<long long>(send(LB_GETCOUNT));
        case Property::List:
            return items();
        case Property::Width:
        case Property::Height: {
            if (kind != ControlKind::Form) break;
            RECT r{};
            GetWindowRect(hwnd, &r);
            HDC screen = GetDC(nullptr);
            const bool width = property == Property::Width;
            int dpi = GetDeviceCaps(screen, width ? LOGPIXELSX : LOGPIXELSY);
            ReleaseDC(nullptr, screen);
            int pixels = width ? r.right - r.left : r.bottom - r.top;
            // Sizes are given in twips, 1440 to the inch: 300 pixels at 96 dpi are 4500. The
            // rectangle includes the frame and title bar.
            return static_cast<long long>(MulDiv(pixels, 1440, dpi));
        }
        case Property::BackColor:
            if (kind == ControlKind::TextBox || kind == ControlKind::ListBox)
                return BoxColour(target.word, hwnd, settle);
            throw NotFit{"only a box's colour and an option's caption can be seen"};
        case Property::ForeColor:
            if (kind == ControlKind::OptionButton) return CaptionColour(target.word, hwnd, settle);
            throw NotFit{"only a box's colour and an option's caption can be seen"};
        case Property::SelStart:
        case Property::SelLength:
        case Property::SelText: {
            if (kind != ControlKind::TextBox) break;
            // Both ends come packed in one value, the end being exclusive: 0x00050002 is start 2,
            // length 3, which in "abcdefg" selects "cde".
            const auto sel = static_cast<DWORD>(send(EM_GETSEL));
            const int start = LOWORD(sel), end = HIWORD(sel);
            if (property == Property::SelStart) return static_cast<long long>(start);
            if (property == Property::SelLength) return static_cast<long long>(end - start);
            // The positions count wide characters, so the cut is made before the text is narrowed.
            return Narrow(outside::Text(hwnd).substr(static_cast<std::size_t>(start),
                                                     static_cast<std::size_t>(end - start)));
        }
        case Property::ToolTipText:
            return ToolTip(hwnd, target.word);
        case Property::SelectedItem: {
            LRESULT i = send(TCM_GETCURSEL);
            // The cast is unchecked: this property must be asked of a tab strip only. The answer
            // is the tab's key, not its caption, and empty when no tab is selected (-1).
            const auto& tabs = static_cast<const TabStrip&>(target.control).Tabs();
            if (i >= 0 && i < static_cast<LRESULT>(tabs.size()))
                return tabs[static_cast<std::size_t>(i)].key;
            return std::string();
        }
        default:
            break;
    }
    throw NotFit{"this property cannot be read from outside"};
}

}  // namespace zarnith::replay
