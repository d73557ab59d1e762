// zarnith.exe: the window over the real Win32 API.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <optional>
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

// The map named on the command line ("zarnith.exe MAP"), by its full path; none when none is.
std::optional<std::string> MapArgument() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return std::nullopt;
    std::optional<std::string> map;
    if (count > 1 && *words[1]) {
        std::wstring full(MAX_PATH, L'\0');
        DWORD length =
            GetFullPathNameW(words[1], static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length >= full.size()) {
            full.resize(length);
            length = GetFullPathNameW(words[1], length, full.data(), nullptr);
        }
        full.resize(length);
        map = zarnith::Narrow(length ? full : std::wstring(words[1]));
    }
    LocalFree(words);
    return map;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    zarnith::Win32Platform platform;
    zarnith::frmMain form(platform);
    form.SetStartMap(MapArgument());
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
