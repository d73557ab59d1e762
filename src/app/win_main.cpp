// zarnith.exe: the window over the real Win32 API.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "platform/win32/win32_platform.h"
#include "view/win32/native_view.h"
#include "window/frm_main.h"

namespace {

// An error nobody handled ends the program with a message, as the toolkit's run time does.
[[noreturn]] void Fail(HWND owner, const std::string& text) {
    MessageBoxW(owner, zarnith::Widen(text).c_str(), L"Zarnith", MB_OK);
    ExitProcess(1);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    zarnith::Win32Platform platform;
    zarnith::frmMain form(platform);
    // The settings are loaded before the native windows exist: the first run's dialogs
    // come before the window, as they should, and the window is made once in its loaded
    // state instead of following every rule that loading raises.
    try {
        form.Load();
    } catch (const zarnith::RuntimeError& e) {
        Fail(nullptr, "Run-time error '" + std::to_string(e.number()) + "':\n\n" + e.what());
    } catch (const std::exception& e) {
        Fail(nullptr, e.what());
    }
    zarnith::NativeView view(form, instance);
    view.Create();
    platform.SetMainWindow(view.MainWindow());
    platform.SetPreTranslate([&view](MSG& msg) { return view.PreTranslate(msg); });
    if (form.Unloaded()) return 0;
    view.Show();

    MSG msg{};
    while (view.MainWindow() && GetMessageW(&msg, nullptr, 0, 0) > 0) platform.DispatchOne(msg);
    return 0;
}
