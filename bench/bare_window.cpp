// The smallest Win32 program that shows a window: the yardstick for start-up and memory.
#include <windows.h>

// Shows one plain window and pumps messages until it is closed: DefWindowProcW destroys it on
// close, WM_DESTROY posts the quit message, and GetMessageW then returns 0, which ends the loop.
static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, w, l);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSW c{};
    c.lpfnWndProc = Proc;
    c.hInstance = instance;
    c.lpszClassName = L"BareWindow";
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassW(&c);
    // startup_bench passes the title "Bare" to Measure, so the two must change together. The 396
    // by 350 size includes the caption and borders.
    HWND window = CreateWindowW(L"BareWindow", L"Bare", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                CW_USEDEFAULT, 0, 396, 350, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOW);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
