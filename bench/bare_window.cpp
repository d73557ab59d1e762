// The smallest Win32 program that shows a window: the yardstick for start-up and memory.
// Given a number, the window holds as many controls (labels, check boxes and text boxes in
// turn, each with its text), made before it is shown. Usage: bare_window [CONTROLS]
#include <windows.h>

#include <cstdlib>
#include <string>

// Shows one plain window and pumps messages until it is closed: DefWindowProcW destroys it on
// close, WM_DESTROY posts the quit message, and GetMessageW then returns 0, which ends the loop.
static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, w, l);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR line, int) {
    WNDCLASSW c{};
    c.lpfnWndProc = Proc;
    c.hInstance = instance;
    c.lpszClassName = L"BareWindow";
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassW(&c);
    HWND window = CreateWindowW(L"BareWindow", L"Bare", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                CW_USEDEFAULT, 0, 396, 350, nullptr, nullptr, instance, nullptr);
    const int controls = std::atoi(line);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (int i = 0; i < controls; ++i) {
        static const wchar_t* const kClasses[] = {L"STATIC", L"BUTTON", L"EDIT"};
        static const DWORD kStyles[] = {SS_LEFT, BS_AUTOCHECKBOX | WS_TABSTOP,
                                        ES_AUTOHSCROLL | WS_TABSTOP};
        const std::wstring text = L"Control " + std::to_wstring(i);
        HWND control =
            CreateWindowExW(i % 3 == 2 ? WS_EX_CLIENTEDGE : 0, kClasses[i % 3], text.c_str(),
                            WS_CHILD | WS_VISIBLE | kStyles[i % 3], 4 + (i % 6) * 64,
                            4 + (i / 6 % 20) * 16, 60, 15, window, nullptr, instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // Painted before it takes a message, as zarnith.exe paints its window.
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
