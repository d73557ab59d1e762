#include "view/win32/native_view.h"
#include "platform/win32/win32_platform.h"
#include "view/mirror_rules.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace zarnith {
namespace {

constexpr wchar_t kMainClass[] = L"ZarnithMain";
constexpr wchar_t kPanelClass[] = L"ZarnithPanel";

// A press into an edit box that has not the focus only gives it the focus: the box would
// otherwise put its caret where the pointer is and undo the selection made on the focus.
// Every edit box has the one procedure of the system's class.
WNDPROC editProcedure = nullptr;
LRESULT CALLBACK EditPress(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_LBUTTONDOWN && GetFocus() != hwnd) {
        SetFocus(hwnd);
        return 0;
    }
    return CallWindowProcW(editProcedure, hwnd, msg, wp, lp);
}

std::wstring WindowText(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    n = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// A system-aware program keeps the DPI it started with, and asking the screen each
// time is slow (a round trip to the display for every coordinate).
int ScreenDpi() {
    static const int dpi = [] {
        const ScopedWindowDC screen(nullptr);
        const int value = GetDeviceCaps(screen.get(), LOGPIXELSY);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int TwipsToPixels(int twips) {
    return MulDiv(twips, ScreenDpi(), 1440);
}

// The model lays out in pixels at 96 DPI; the screen may have more.
int Scaled(int pixels) {
    return MulDiv(pixels, ScreenDpi(), 96);
}

constexpr DWORD kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kMainExStyle = WS_EX_CONTROLPARENT;

// The window's size in pixels for its size in twips. At 96 DPI that is all; above it the
// client area is the one at 96 DPI scaled, like the layout inside it, since the frame need
// not grow with the DPI (Wine's does not), and a grown client area would show the controls
// kept below its bottom edge.
SIZE WindowSize(int widthTwips, int heightTwips) {
    if (ScreenDpi() == 96) return {TwipsToPixels(widthTwips), TwipsToPixels(heightTwips)};
    RECT now{}, at96{};
    AdjustWindowRectEx(&now, kMainStyle, FALSE, kMainExStyle);
    static const auto forDpi = SystemFunction<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>(
        L"user32.dll", "AdjustWindowRectExForDpi");
    int frameWidth = now.right - now.left, frameHeight = now.bottom - now.top;
    int frameWidth96 = MulDiv(frameWidth, 96, ScreenDpi());
    int frameHeight96 = MulDiv(frameHeight, 96, ScreenDpi());
    if (forDpi && forDpi(&at96, kMainStyle, FALSE, kMainExStyle, 96)) {
        frameWidth96 = at96.right - at96.left;
        frameHeight96 = at96.bottom - at96.top;
    }
    return {TwipsToPixels(widthTwips) - Scaled(frameWidth96) + frameWidth,
            TwipsToPixels(heightTwips) - Scaled(frameHeight96) + frameHeight};
}

}  // namespace

NativeView::NativeView(frmMain& form, HINSTANCE instance) : form_(form), instance_(instance) {}

NativeView::~NativeView() {
    for (Control* c : form_.AllControls()) c->SetObserver(nullptr);
    if (main_) DestroyWindow(main_);
    for (auto& [key, font] : fonts_) DeleteObject(font);
    for (auto& [rgb, brush] : brushes_) DeleteObject(brush);
    for (auto& [id, bitmap] : pictures_)
        if (bitmap) DeleteObject(bitmap);
    if (taskbar_) taskbar_->Release();
    if (comStarted_) CoUninitialize();
}

void NativeView::RegisterClasses() {
    WNDCLASSEXW main{};
    main.cbSize = sizeof main;
    main.lpfnWndProc = MainProc;
    main.hInstance = instance_;
    main.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
    main.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
    main.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    main.lpszClassName = kMainClass;
    RegisterClassExW(&main);

    WNDCLASSEXW panel{};
    panel.cbSize = sizeof panel;
    panel.lpfnWndProc = PanelProc;
    panel.hInstance = instance_;
    panel.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    panel.lpszClassName = kPanelClass;
    RegisterClassExW(&panel);
}

void NativeView::Create() {
    RegisterClasses();
    const auto& all = form_.AllControls();
    hwnds_.assign(all.size(), nullptr);
    for (std::size_t i = 0; i < all.size(); ++i) positions_[all[i]] = i;
    // What lies on a hidden page waits until the window is on screen: Wine takes half a
    // millisecond for every window made, and most of them are on the pages not shown.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!OnHiddenPage(*all[i])) CreateNative(i);
    for (Control* c : all) c->SetObserver(this);
}

void NativeView::Show() {
    if (!main_) return;
    ShowWindow(main_, SW_SHOWNORMAL);
    UpdateWindow(main_);
    // Before any input is taken: the message loop has not run yet.
    const auto& all = form_.AllControls();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!hwnds_[i]) CreateNative(i);
}

// A page goes just above the tab strip whenever it is made, so making it late changes no
// order.
void NativeView::CreateNative(std::size_t position) {
    Control& c = *form_.AllControls()[position];

    if (c.Kind() == ControlKind::Form) {
        SIZE size =
            WindowSize(static_cast<Form&>(c).WidthTwips(), static_cast<Form&>(c).HeightTwips());
        int width = size.cx, height = size.cy;
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        int left = work.left + (work.right - work.left - width) / 2;
        int top = work.top + (work.bottom - work.top - height) / 2;
        main_ = CreateWindowExW(kMainExStyle, kMainClass, Widen(c.Caption()).c_str(), kMainStyle,
                                left, top, width, height, nullptr, nullptr, instance_, this);
        hwnds_[position] = main_;
        // Files dragged from Explorer.
        if (main_) DragAcceptFiles(main_, TRUE);
        // No prefix: a tip shows its text as written, "&" and all.
        toolTips_ =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, main_, nullptr, instance_, nullptr);
        // A tip of several lines breaks where its text does; one line stays one line.
        if (toolTips_) SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, work.right - work.left);
        return;
    }
    if (c.Kind() == ControlKind::CommonDialog || !c.Container()) return;
    HWND parent = Hwnd(*c.Container());
    if (!parent) return;

    const wchar_t* cls = L"STATIC";
    DWORD style =
        WS_CHILD | (c.Visible() ? WS_VISIBLE : 0) | (EnabledWithContainers(c) ? 0 : WS_DISABLED);
    DWORD exStyle = 0;
    const bool opensGroup = OpensGroup(c);
    if (opensGroup) style |= WS_GROUP;

    switch (c.Kind()) {
        case ControlKind::Label:
            if (c.GetAlignment() == Alignment::Center)
                style |= SS_CENTER;
            else
                style |= c.WordWrap() ? SS_LEFT : SS_LEFTNOWORDWRAP;
            if (c.EndEllipsis()) style |= SS_ENDELLIPSIS;
            // Labels show their container through them, as the title and its shadow need.
            exStyle |= WS_EX_TRANSPARENT;
            break;
        case ControlKind::CommandButton:
            cls = L"BUTTON";
            style |= WS_TABSTOP |
                     (static_cast<CommandButton&>(c).isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        case ControlKind::CheckBox:
            cls = L"BUTTON";
            style |= WS_TABSTOP | BS_3STATE;
            break;
        case ControlKind::OptionButton:
            cls = L"BUTTON";
            // The dialog manager's arrow keys click an automatic option; its click reaches
            // the model as the mouse's does, and the model's choice is what the group shows.
            style |= BS_AUTORADIOBUTTON |
                     (OptionTabStop(static_cast<OptionButton&>(c)) ? WS_TABSTOP : 0);
            break;
        case ControlKind::TextBox: {
            cls = L"EDIT";
            style |= WS_TABSTOP | ES_AUTOHSCROLL;
            const auto& box = static_cast<TextBox&>(c);
            if (box.MultiLine()) style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL;
            if (box.Locked()) style |= ES_READONLY;
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        }
        case ControlKind::ListBox:
            cls = L"LISTBOX";
            style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
            if (static_cast<ListBox&>(c).ExtendedSelection()) style |= LBS_EXTENDEDSEL;
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        case ControlKind::Panel:
            cls = kPanelClass;
            style |= WS_CLIPSIBLINGS;
            exStyle |= WS_EX_CONTROLPARENT;
            break;
        case ControlKind::Image:
            style |= SS_OWNERDRAW;
            break;
        case ControlKind::TabStrip:
            cls = WC_TABCONTROLW;
            style |= WS_TABSTOP | WS_CLIPSIBLINGS;
            break;
        case ControlKind::Form:
        case ControlKind::CommonDialog:
            return;
    }

    // The first text goes in with the window: setting it afterwards costs Wine a second
    // trip to its server for every control.
    std::wstring text;
    if (c.Kind() == ControlKind::TextBox)
        text = Widen(static_cast<TextBox&>(c).Text());
    else if (c.Kind() == ControlKind::Label || c.Kind() == ControlKind::CommandButton ||
             c.Kind() == ControlKind::CheckBox || c.Kind() == ControlKind::OptionButton)
        text = Widen(c.Caption());
    int id = kFirstControlId + static_cast<int>(position);
    HWND hwnd = CreateWindowExW(exStyle, cls, text.c_str(), style, Scaled(c.Left()),
                                Scaled(c.Top()), Scaled(c.Width()), Scaled(c.Height()), parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, this);
    hwnds_[position] = hwnd;
    if (!hwnd) return;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(c.GetFont())), FALSE);
    if (c.Kind() == ControlKind::TextBox)
        editProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditPress)));

    if (c.Kind() == ControlKind::TabStrip) {
        // Tabs as wide as their captions, so that all seven fit without scroll arrows.
        SendMessageW(hwnd, TCM_SETMINTABWIDTH, 0, 0);
        const auto& tabs = static_cast<TabStrip&>(c).Tabs();
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            std::wstring caption = Widen(tabs[i].caption);
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = caption.data();
            SendMessageW(hwnd, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
    }
    // A page over a tab strip goes just above it in Z-order, so that the strip (which
    // clips its siblings) does not paint over the page.
    if (const Control* strip = StripUnder(c))
        if (HWND tab = Hwnd(*strip)) {
            HWND above = GetWindow(tab, GW_HWNDPREV);
            SetWindowPos(hwnd, above ? above : HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    ApplyUnmade(c);
    // Every tip goes in as its control is made, a hidden page's too, so that what reads the
    // tip window from outside (the replay, a screen reader) finds every control's tip.
    if (!c.ToolTipText().empty()) ApplyToolTip(c);
}

// Two tools for each shown control with a tip: the control itself while it takes the mouse,
// and its rectangle in its container while it is disabled, since a disabled control's mouse
// messages go to the container. A switch tells what it does also before Custom makes it
// usable.
void NativeView::ApplyToolTip(Control& control) {
    HWND hwnd = Hwnd(control);
    HWND parent = hwnd ? GetParent(hwnd) : nullptr;
    if (!toolTips_ || !parent) return;
    TTTOOLINFOW own{};
    own.cbSize = sizeof own;
    own.hwnd = parent;
    own.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    own.uId = reinterpret_cast<UINT_PTR>(hwnd);
    TTTOOLINFOW area = own;
    area.uFlags = TTF_SUBCLASS;
    area.uId = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    SendMessageW(toolTips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&own));
    SendMessageW(toolTips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&area));
    // A hidden control's rectangle is another's (the other map compiler's switch there).
    if (control.ToolTipText().empty() || !control.Visible()) return;
    std::wstring text = Widen(control.ToolTipText());
    own.lpszText = text.data();
    area.lpszText = text.data();
    area.rect = {Scaled(control.Left()), Scaled(control.Top()),
                 Scaled(control.Left() + control.Width()),
                 Scaled(control.Top() + control.Height())};
    SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&own));
    SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&area));
}

// What a new window was not made with (its text and caption went in with it).
void NativeView::ApplyUnmade(Control& control) {
    switch (control.Kind()) {
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
            ApplyValue(control);
            break;
        case ControlKind::ListBox:
            ApplyItems(static_cast<ListBox&>(control));
            break;
        case ControlKind::TabStrip:
            ApplySelectedTab(static_cast<TabStrip&>(control));
            break;
        case ControlKind::TextBox:
            ApplyMaxLength(static_cast<TextBox&>(control));
            break;
        default:
            break;
    }
    if (control.Kind() == ControlKind::Label && control.AutoSize()) ApplyBounds(control);
}

void NativeView::Changed(Control& control, Property property) {
    if (Hwnd(control)) MirrorChange(*this, control, property);
}

void NativeView::ApplyEnabled(Control& control) {
    EnableWindow(Hwnd(control), EnabledWithContainers(control));
    // A locked container greys what is in it, as Windows does not by itself.
    if (control.Kind() == ControlKind::Panel) {
        std::vector<Control*> inside(control.Children().begin(), control.Children().end());
        while (!inside.empty()) {
            Control* c = inside.back();
            inside.pop_back();
            if (HWND hwnd = Hwnd(*c)) EnableWindow(hwnd, EnabledWithContainers(*c));
            inside.insert(inside.end(), c->Children().begin(), c->Children().end());
        }
    }
    if (control.Kind() == ControlKind::Label) RepaintUnder(control);
}

void NativeView::ApplyVisible(Control& control) {
    ShowWindow(Hwnd(control), control.Visible() ? SW_SHOWNA : SW_HIDE);
    if (!control.ToolTipText().empty()) ApplyToolTip(control);
}

void NativeView::ApplyColors(Control& control) {
    if (control.Kind() == ControlKind::Label)
        RepaintUnder(control);
    else
        InvalidateRect(Hwnd(control), nullptr, TRUE);
}

// The tip follows the rectangle it covers in its page.
void NativeView::ApplyMoved(Control& control) {
    ApplyBounds(control);
    ApplyToolTip(control);
}

void NativeView::ApplyPointer() {
    UpdatePointer();
}

// The taskbar button fills as the work goes; a failure only leaves the button plain.
void NativeView::ApplyProgress() {
    if (!main_) return;
    if (!taskbarAsked_) {
        taskbarAsked_ = true;
        comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        void* found = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_ITaskbarList3, &found))) {
            taskbar_ = static_cast<ITaskbarList3*>(found);
            if (FAILED(taskbar_->HrInit())) {
                taskbar_->Release();
                taskbar_ = nullptr;
            }
        }
    }
    if (!taskbar_) return;
    const std::optional<int> percent = form_.window.Progress();
    if (!percent) {
        taskbar_->SetProgressState(main_, TBPF_NOPROGRESS);
        return;
    }
    taskbar_->SetProgressState(main_, TBPF_NORMAL);
    taskbar_->SetProgressValue(main_, static_cast<ULONGLONG>(*percent), 100);
}

void NativeView::ApplyLocked(TextBox& box) {
    if (HWND hwnd = Hwnd(box)) SendMessageW(hwnd, EM_SETREADONLY, box.Locked(), 0);
}

// Typing and pasting stop at the limit in the window itself, so that it never shows more
// than the model holds.
void NativeView::ApplySelection(TextBox& box) {
    HWND hwnd = Hwnd(box);
    if (!hwnd) return;
    // The caret at the selection's start: a number wider than its box shows from its first
    // digits, which a caret at the end would scroll out of view.
    SendMessageW(hwnd, EM_SETSEL, static_cast<WPARAM>(box.SelStart() + box.SelLength()),
                 static_cast<LPARAM>(box.SelStart()));
    // A single-line box scrolls to its caret by itself; lines are scrolled to it.
    if (box.MultiLine()) SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
}

void NativeView::ApplyMaxLength(TextBox& box) {
    HWND hwnd = Hwnd(box);
    if (!hwnd || box.MaxLength() <= 0) return;
    SendMessageW(hwnd, EM_LIMITTEXT, static_cast<WPARAM>(box.MaxLength()), 0);
}

void NativeView::ApplyBounds(Control& control) {
    HWND hwnd = Hwnd(control);
    if (!hwnd) return;
    if (control.Kind() == ControlKind::Form) {
        ApplyFormSize();
        return;
    }
    int width = Scaled(control.Width()), height = Scaled(control.Height());
    if (control.Kind() == ControlKind::Label && control.AutoSize()) {
        // Fits the caption; the model keeps the size it was given.
        const ScopedWindowDC window(hwnd);
        HDC dc = window.get();
        const ScopedSelection font(dc, FontOf(control.GetFont()));
        std::wstring text = Widen(control.Caption());
        RECT r{0, 0, width, 0};
        UINT flags = DT_CALCRECT | (control.WordWrap() ? DT_WORDBREAK : DT_SINGLELINE);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        width = r.right;
        height = std::max<int>(r.bottom, tm.tmHeight);
    }
    if (control.Kind() == ControlKind::Label) RepaintUnder(control);
    MoveWindow(hwnd, Scaled(control.Left()), Scaled(control.Top()), width, height, TRUE);
    if (control.Kind() == ControlKind::Label) RepaintUnder(control);
}

void NativeView::ApplyFormSize() {
    if (!main_) return;
    SIZE size = WindowSize(form_.window.WidthTwips(), form_.window.HeightTwips());
    SetWindowPos(main_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeView::ApplyCaption(Control& control) {
    HWND hwnd = Hwnd(control);
    if (!hwnd) return;
    switch (control.Kind()) {
        case ControlKind::Form:
        case ControlKind::CommandButton:
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
            SetWindowTextW(hwnd, Widen(control.Caption()).c_str());
            break;
        case ControlKind::Label:
            RepaintUnder(control);
            SetWindowTextW(hwnd, Widen(control.Caption()).c_str());
            if (control.AutoSize())
                ApplyBounds(control);
            else
                RepaintUnder(control);
            break;
        default:
            break;
    }
}

void NativeView::ApplyText(TextBox& box) {
    HWND hwnd = Hwnd(box);
    if (!hwnd) return;
    std::wstring text = Widen(box.Text());
    if (WindowText(hwnd) == text) return;
    mirroring_ = true;
    SetWindowTextW(hwnd, text.c_str());
    mirroring_ = false;
}

void NativeView::ApplyValue(Control& control) {
    HWND hwnd = Hwnd(control);
    if (!hwnd) return;
    WPARAM state = BST_UNCHECKED;
    if (control.Kind() == ControlKind::CheckBox) {
        int value = static_cast<CheckBox&>(control).Value();
        state = value == 1 ? BST_CHECKED : value == 2 ? BST_INDETERMINATE : BST_UNCHECKED;
    } else if (control.Kind() == ControlKind::OptionButton) {
        // The whole group as the model has it: an automatic option checks itself and clears
        // its group before the model hears of the click. Its one Tab stop is the chosen one.
        for (OptionButton* member : OptionGroup(static_cast<OptionButton&>(control))) {
            HWND option = Hwnd(*member);
            if (!option) continue;
            SendMessageW(option, BM_SETCHECK, member->Value() ? BST_CHECKED : BST_UNCHECKED, 0);
            LONG_PTR style = GetWindowLongPtrW(option, GWL_STYLE);
            LONG_PTR wanted = OptionTabStop(*member) ? style | WS_TABSTOP : style & ~WS_TABSTOP;
            if (wanted != style) SetWindowLongPtrW(option, GWL_STYLE, wanted);
        }
        return;
    } else {
        return;
    }
    SendMessageW(hwnd, BM_SETCHECK, state, 0);
}

void NativeView::ApplyItems(ListBox& list) {
    HWND hwnd = Hwnd(list);
    if (!hwnd) return;
    std::size_t chars = 0;
    for (const std::string& item : list.Items()) chars += item.size() + 1;
    SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwnd, LB_RESETCONTENT, 0, 0);
    SendMessageW(hwnd, LB_INITSTORAGE, list.Items().size(), chars * sizeof(wchar_t));
    for (const std::string& item : list.Items())
        SendMessageW(hwnd, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(Widen(item).c_str()));
    ApplyListIndex(list);
    SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void NativeView::ApplyListIndex(ListBox& list) {
    HWND hwnd = Hwnd(list);
    if (!hwnd) return;
    if (!list.ExtendedSelection()) {
        SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(list.ListIndex()), 0);
        return;
    }
    // A list of several selections takes no LB_SETCURSEL: each item is marked, the caret
    // put on the one that stands for them.
    SendMessageW(hwnd, LB_SETSEL, FALSE, -1);
    for (int i : list.SelectedIndices()) SendMessageW(hwnd, LB_SETSEL, TRUE, i);
    if (list.ListIndex() >= 0)
        SendMessageW(hwnd, LB_SETCARETINDEX, static_cast<WPARAM>(list.ListIndex()), FALSE);
    // Marking moves the list's anchor: the next Shift-click counts from the model's.
    if (list.Anchor() >= 0)
        SendMessageW(hwnd, LB_SETANCHORINDEX, static_cast<WPARAM>(list.Anchor()), 0);
}

void NativeView::ApplySelectedTab(TabStrip& tabs) {
    if (HWND hwnd = Hwnd(tabs))
        SendMessageW(hwnd, TCM_SETCURSEL, static_cast<WPARAM>(tabs.SelectedIndex() - 1), 0);
}

void NativeView::RepaintUnder(Control& control) {
    HWND hwnd = Hwnd(control);
    HWND parent = hwnd ? GetParent(hwnd) : nullptr;
    // Nothing is on screen before the window is first shown, and showing paints it all.
    if (!parent || !IsWindowVisible(main_)) return;
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void NativeView::UpdatePointer() {
    POINT pt;
    if (!main_ || !GetCursorPos(&pt)) return;
    HWND over = WindowFromPoint(pt);
    if (over != main_ && !IsChild(main_, over)) return;
    LRESULT hit = SendMessageW(over, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    SendMessageW(over, WM_SETCURSOR, reinterpret_cast<WPARAM>(over),
                 MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

bool NativeView::OnSetCursor(HWND over, UINT hitTest) {
    if (hitTest != HTCLIENT) return false;
    if (form_.cmdCancel && over == Hwnd(*form_.cmdCancel)) {
        SetCursor(LoadCursorA(nullptr, IDC_APPSTARTING));
        return true;
    }
    if (form_.window.Pointer() == MousePointer::Hourglass) {
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        return true;
    }
    return false;
}

template <class F>
void NativeView::Dispatch(F&& event) {
    std::string failure = RunEvent(std::forward<F>(event));
    if (!failure.empty()) {
        // As the toolkit's run time does with an error nobody handled: say so and end.
        MessageBoxW(main_, Widen(failure).c_str(), L"Zarnith", MB_OK);
        form_.platform.End();
    }
    AfterEvent();
}

void NativeView::AfterEvent() {
    if (form_.Unloaded() && main_) DestroyWindow(main_);
}

void NativeView::OnCommand(WPARAM wp, LPARAM lp) {
    int id = LOWORD(wp);
    int code = HIWORD(wp);
    HWND from = reinterpret_cast<HWND>(lp);

    if (id == IDCANCEL || id == IDOK) {
        // Esc and Enter from the dialog manager: the cancel or default button, while shown.
        if (CommandButton* button = KeyButton(form_, id == IDCANCEL))
            Dispatch([&] { button->UserClick(); });
        return;
    }

    Control* c = ControlOf(from);
    if (!c) return;
    switch (c->Kind()) {
        case ControlKind::CommandButton:
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
            if (code != BN_CLICKED) return;
            Dispatch([&] { c->UserClick(); });
            ApplyValue(*c);
            break;
        case ControlKind::ListBox: {
            auto& list = static_cast<ListBox&>(*c);
            int current = static_cast<int>(SendMessageW(
                from, list.ExtendedSelection() ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
            if (code == LBN_SELCHANGE && list.ExtendedSelection()) {
                // The system made the selection with Ctrl and Shift as it does: the model
                // takes what it shows.
                const auto count = static_cast<int>(SendMessageW(from, LB_GETSELCOUNT, 0, 0));
                std::vector<int> selected(static_cast<std::size_t>(std::max(count, 0)));
                if (count > 0)
                    SendMessageW(from, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                 reinterpret_cast<LPARAM>(selected.data()));
                const auto anchor = static_cast<int>(SendMessageW(from, LB_GETANCHORINDEX, 0, 0));
                Dispatch([&] { list.UserSetSelection(selected, current, anchor); });
                ApplyListIndex(list);
            } else if (code == LBN_SELCHANGE) {
                // The list notifies also a click on the item already selected; the model
                // hears of changes only.
                if (current != list.ListIndex()) Dispatch([&] { list.UserSelect(current); });
                ApplyListIndex(list);
            } else if (code == LBN_DBLCLK) {
                DWORD pos = GetMessagePos();
                POINT pt{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
                ScreenToClient(from, &pt);
                LRESULT hit = SendMessageW(from, LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
                int index = DoubleClickIndex(list, current, HIWORD(hit) == 0);
                Dispatch([&] { list.UserDoubleClick(index); });
                ApplyListIndex(list);
            }
            break;
        }
        case ControlKind::TextBox: {
            auto& box = static_cast<TextBox&>(*c);
            if (code == EN_SETFOCUS) {
                Dispatch([&] { box.UserFocus(); });
                return;
            }
            // Only for another control of the window: the focus that goes to another program,
            // or to a message box, comes back to the box.
            if (code == EN_KILLFOCUS) {
                if (HWND to = GetFocus(); to && IsChild(main_, to))
                    Dispatch([&] { box.UserLeave(); });
                return;
            }
            if (code != EN_CHANGE || mirroring_) return;
            std::string text = Narrow(WindowText(from));
            Dispatch([&] { box.UserType(text); });
            if (box.Text() != text) ApplyText(box);
            break;
        }
        default:
            break;
    }
}

void NativeView::OnNotify(const NMHDR& header) {
    Control* c = ControlOf(header.hwndFrom);
    if (!c || c->Kind() != ControlKind::TabStrip || header.code != static_cast<UINT>(TCN_SELCHANGE))
        return;
    auto& tabs = static_cast<TabStrip&>(*c);
    int index = static_cast<int>(SendMessageW(header.hwndFrom, TCM_GETCURSEL, 0, 0)) + 1;
    Dispatch([&] { tabs.UserSelect(index); });
    ApplySelectedTab(tabs);
}

bool NativeView::PreTranslate(MSG& msg) {
    // The system's list of several selections has no Ctrl+A of its own.
    if (msg.message == WM_KEYDOWN && msg.wParam == 'A' && GetKeyState(VK_CONTROL) < 0) {
        Control* c = ControlOf(msg.hwnd);
        if (c && c->Kind() == ControlKind::ListBox &&
            static_cast<ListBox&>(*c).ExtendedSelection()) {
            auto& list = static_cast<ListBox&>(*c);
            Dispatch([&] { list.UserSelectAll(); });
            ApplyListIndex(list);
            return true;
        }
    }
    if (msg.message != WM_SYSCHAR || !main_) return false;
    if (msg.hwnd != main_ && !IsChild(main_, msg.hwnd)) return false;
    return OnMnemonic(static_cast<wchar_t>(msg.wParam));
}

bool NativeView::OnMnemonic(wchar_t key) {
    // The tab strip's captions carry mnemonics that the dialog manager does not see.
    wchar_t wanted = static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(
        CharLowerW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(key)))));
    for (Control* c : form_.AllControls()) {
        if (c->Kind() != ControlKind::TabStrip || !c->TakesInput()) continue;
        auto& tabs = static_cast<TabStrip&>(*c);
        for (std::size_t i = 0; i < tabs.Tabs().size(); ++i) {
            std::wstring caption = Widen(tabs.Tabs()[i].caption);
            std::size_t amp = caption.find(L'&');
            if (amp == std::wstring::npos || amp + 1 >= caption.size()) continue;
            wchar_t mark = static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(
                CharLowerW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(caption[amp + 1])))));
            if (mark != wanted) continue;
            Dispatch([&] { tabs.UserSelect(static_cast<int>(i) + 1); });
            ApplySelectedTab(tabs);
            return true;
        }
    }
    return false;
}

LRESULT NativeView::OnCtlColor(HDC dc, HWND child) {
    Control* c = ControlOf(child);
    if (!c) return 0;
    SetTextColor(dc, ColorRef(c->ForeColor()));
    // A label shows its container through it, unless it is marked in the selection's colour.
    if (c->Kind() == ControlKind::Label && c->BackColor() != kHighlight) {
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    }
    SetBkColor(dc, ColorRef(c->BackColor()));
    return reinterpret_cast<LRESULT>(BrushOf(c->BackColor()));
}

void NativeView::OnDrawItem(const DRAWITEMSTRUCT& item) {
    Control* c = ControlOf(item.hwndItem);
    if (!c || c->Kind() != ControlKind::Image) return;
    int resource = static_cast<Image&>(*c).pictureResource;
    auto found = pictures_.find(resource);
    if (found == pictures_.end())
        found =
            pictures_
                .emplace(resource,
                         static_cast<HBITMAP>(LoadImageW(instance_, MAKEINTRESOURCEW(resource),
                                                         IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)))
                .first;
    const RECT& r = item.rcItem;
    if (!found->second) {
        FillRect(item.hDC, &r, BrushOf(c->BackColor()));
        return;
    }
    BITMAP bm{};
    GetObjectW(found->second, sizeof bm, &bm);
    const ScopedMemoryDC source(item.hDC);
    const ScopedSelection picture(source.get(), found->second);
    SetStretchBltMode(item.hDC, HALFTONE);
    SetBrushOrgEx(item.hDC, 0, 0, nullptr);
    StretchBlt(item.hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, source.get(), 0, 0,
               bm.bmWidth, bm.bmHeight, SRCCOPY);
}

LRESULT CALLBACK NativeView::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* view = reinterpret_cast<NativeView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!view) return DefWindowProcW(hwnd, msg, wp, lp);
    return view->HandleMain(hwnd, msg, wp, lp);
}

LRESULT CALLBACK NativeView::PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* view = reinterpret_cast<NativeView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
            if (HWND root = GetAncestor(hwnd, GA_ROOT)) return SendMessageW(root, msg, wp, lp);
            break;
        case WM_ERASEBKGND:
            if (Control* c = view ? view->ControlOf(hwnd) : nullptr) {
                RECT r;
                GetClientRect(hwnd, &r);
                FillRect(reinterpret_cast<HDC>(wp), &r, view->BrushOf(c->BackColor()));
                return 1;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT NativeView::HandleMain(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            OnCommand(wp, lp);
            return 0;
        case WM_NOTIFY:
            OnNotify(*reinterpret_cast<NMHDR*>(lp));
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            if (LRESULT brush = OnCtlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp)))
                return brush;
            break;
        case WM_DRAWITEM:
            OnDrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, BrushOf(form_.window.BackColor()));
            return 1;
        }
        case WM_SETCURSOR:
            if (OnSetCursor(reinterpret_cast<HWND>(wp), LOWORD(lp))) return TRUE;
            break;
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == SC_KEYMENU && lp && OnMnemonic(static_cast<wchar_t>(lp))) return 0;
            break;
        case WM_ACTIVATEAPP:
            // Back from another program. While one of the program's own boxes waits, the
            // box is what becomes active, not the window.
            if (wp && IsWindowEnabled(hwnd)) Dispatch([&] { form_.window.UserActivate(); });
            break;
        case WM_NEXTDLGCTL: {
            // The dialog manager asks for it when a label's access key is pressed (the focus
            // to the label, then on to the control after it), as a dialog's own procedure
            // would take it.
            HWND target = LOWORD(lp) ? reinterpret_cast<HWND>(wp)
                                     : GetNextDlgTabItem(hwnd, GetFocus(), wp != 0);
            if (target) {
                SetFocus(target);
                if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                    SendMessageW(target, EM_SETSEL, 0, -1);
            }
            return 0;
        }
        case WM_SETFOCUS:
            if (HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE)) SetFocus(first);
            return 0;
        case WM_CLOSE:
            Dispatch([&] { form_.Unload(); });
            return 0;
        case WM_DROPFILES: {
            auto drop = reinterpret_cast<HDROP>(wp);
            std::vector<std::string> paths;
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
                path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
                paths.push_back(Narrow(path));
            }
            DragFinish(drop);
            Dispatch([&] { form_.window.UserDropFiles(paths); });
            return 0;
        }
        case WM_DESTROY:
            main_ = nullptr;
            toolTips_ = nullptr;
            if (!quitPosted_) {
                quitPosted_ = true;
                PostQuitMessage(0);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND NativeView::Hwnd(const Control& control) const {
    if (!main_) return nullptr;
    auto found = positions_.find(&control);
    return found == positions_.end() ? nullptr : hwnds_[found->second];
}

Control* NativeView::ControlOf(HWND hwnd) const {
    if (!main_ || !hwnd) return nullptr;
    if (hwnd == main_) return &form_.window;
    int id = GetDlgCtrlID(hwnd) - kFirstControlId;
    const auto& all = form_.AllControls();
    if (id <= 0 || id >= static_cast<int>(all.size())) return nullptr;
    return hwnds_[static_cast<std::size_t>(id)] == hwnd ? all[static_cast<std::size_t>(id)]
                                                        : nullptr;
}

HFONT NativeView::FontOf(const Font& font) {
    int height = static_cast<int>(std::lround(font.points * ScreenDpi() / 72.0));
    auto key = std::make_tuple(Widen(font.face), height, font.bold, font.italic);
    auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second;
    HFONT created =
        CreateFontW(-height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, FALSE, FALSE,
                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_DONTCARE, std::get<0>(key).c_str());
    fonts_.emplace(key, created);
    return created;
}

HBRUSH NativeView::BrushOf(Color color) {
    if (color.isSystem) return GetSysColorBrush(static_cast<int>(color.value));
    auto found = brushes_.find(color.value);
    if (found != brushes_.end()) return found->second;
    HBRUSH brush = CreateSolidBrush(color.value);
    brushes_.emplace(color.value, brush);
    return brush;
}

COLORREF NativeView::ColorRef(Color color) {
    return color.isSystem ? GetSysColor(static_cast<int>(color.value)) : color.value;
}

}  // namespace zarnith
