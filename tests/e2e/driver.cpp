// Drives a running zarnith.exe from outside, as a user would, one command per run:
//   driver.exe wait-window <title> <ms>     wait until the main window has that title
//   driver.exe click <control>              press a button, check box or option button
//   driver.exe post-click <control>         the same without waiting for its handler
//   driver.exe tab <key>                    select the tab with that key
//   driver.exe select <list> <text>         select the item with that text
//   driver.exe caption                      print the window's title
//   driver.exe text <control>               print a control's text (a list: its selection)
//   driver.exe items <list>                 print a list's items, one a line
//   driver.exe checked <control>            print 0, 1 or 2
//   driver.exe visible <control>            print 1 when it is on screen, else 0
//   driver.exe close                        ask the window to close
// Controls are named as the program names them ("cmdZarnith(1)", "lstMap"); their IDs
// come from a frmMain of our own: 1000 + the position in AllControls().
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "window/frm_main.h"

namespace {

using namespace zarnith;

// The controls are all the driver needs of a window; nothing here is ever called.
class NoPlatform : public Platform {
  public:
    long RegCreateKeyExA(Handle, const std::string&, std::uint32_t, Handle&) override { return 1; }
    long RegOpenKeyExA(Handle, const std::string&, std::uint32_t, Handle&) override { return 1; }
    long RegQueryValueExA(Handle, const std::string&, std::uint32_t&, std::span<std::uint8_t>,
                          std::uint32_t&) override {
        return 1;
    }
    long RegSetValueExA(Handle, const std::string&, std::uint32_t,
                        std::span<const std::uint8_t>) override {
        return 1;
    }
    long RegCloseKey(Handle) override { return 0; }
    std::string ToAnsi(const std::string& s) override { return s; }
    std::string FromAnsi(const std::string& s) override { return s; }
    bool CreateProcessA(const std::string&, std::uint16_t, const std::string&,
                        ProcessInformation&) override {
        return false;
    }
    std::uint32_t WaitForInputIdle(Handle, std::uint32_t) override { return 0; }
    std::uint32_t WaitForSingleObject(Handle, std::uint32_t) override { return 0; }
    bool CloseHandle(Handle) override { return true; }
    std::uint32_t GetTickCount() override { return 0; }
    Handle FindWindowA(const std::string&) override { return 0; }
    std::intptr_t SendMessageA(Handle, std::uint32_t, std::uintptr_t, std::intptr_t) override {
        return 0;
    }
    void DoEvents() override {}
    void ChDrive(const std::string&) override {}
    void ChDir(const std::string&) override {}
    void Shell(const std::string&, ShellWindow) override {}
    void WriteTextFile(const std::string&, const std::vector<std::string>&) override {}
    MsgBoxResult MsgBox(const std::string&, MsgBoxButtons, const std::string&) override {
        return MsgBoxResult::OK;
    }
    OpenFileResult ShowOpen(const OpenFileRequest&) override { return {}; }
    bool FileExists(const std::string&) override { return false; }
    std::optional<std::vector<std::string>> FolderFiles(const std::string&) override {
        return std::nullopt;
    }
    [[noreturn]] void End() override { std::exit(3); }
    AppVersion Version() override { return {}; }
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "driver: %s\n", message.c_str());
    std::exit(1);
}

std::wstring Wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}

std::string Utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(s.size() - 1);
    return s;
}

HWND MainWindow() {
    HWND main = FindWindowW(L"ZarnithMain", nullptr);
    if (!main) Fail("the Zarnith window is not there");
    return main;
}

// WM_GETTEXT goes through the window's own procedure, so an edit box answers with what
// it holds now.
std::wstring Text(HWND hwnd) {
    wchar_t buffer[4096] = {};
    SendMessageW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::wstring ListItem(HWND list, int i) {
    LRESULT n = SendMessageW(list, LB_GETTEXTLEN, i, 0);
    if (n == LB_ERR) return {};
    std::wstring item(static_cast<std::size_t>(n) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(n));
    return item;
}

struct Target {
    Control* control;
    HWND hwnd;
};

// "name" or "name(index)".
Target Find(const frmMain& form, const std::string& fullName) {
    std::string name = fullName;
    int index = -1;
    if (auto open = fullName.find('('); open != std::string::npos) {
        name = fullName.substr(0, open);
        index = std::atoi(fullName.c_str() + open + 1);
    }
    const auto& all = form.AllControls();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i]->Name() != name || all[i]->Index() != index) continue;
        struct Search {
            int id;
            HWND found;
        } search{1000 + static_cast<int>(i), nullptr};
        EnumChildWindows(
            MainWindow(),
            [](HWND hwnd, LPARAM lp) -> BOOL {
                auto* s = reinterpret_cast<Search*>(lp);
                if (GetDlgCtrlID(hwnd) != s->id) return TRUE;
                s->found = hwnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.found) Fail("no window for " + fullName);
        return {all[i], search.found};
    }
    Fail("no control named " + fullName);
}

void Notify(const Target& t, WORD code) {
    SendMessageW(GetParent(t.hwnd), WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(t.hwnd)), code),
                 reinterpret_cast<LPARAM>(t.hwnd));
}

}  // namespace

int main(int argc, char** argv) {
    NoPlatform platform;
    frmMain form(platform);
    std::string command = argc > 1 ? argv[1] : "";
    auto arg = [&](int i) -> std::string {
        if (i >= argc) Fail("missing argument for " + command);
        return argv[i];
    };

    if (command == "wait-window") {
        std::wstring title = Wide(arg(2));
        DWORD timeout = static_cast<DWORD>(std::atol(arg(3).c_str()));
        DWORD start = GetTickCount();
        while (!FindWindowW(L"ZarnithMain", title.c_str())) {
            if (GetTickCount() - start > timeout) Fail("no window titled \"" + arg(2) + "\"");
            Sleep(100);
        }
    } else if (command == "click" || command == "post-click") {
        Target t = Find(form, arg(2));
        if (command == "click")
            SendMessageW(t.hwnd, BM_CLICK, 0, 0);
        else
            PostMessageW(t.hwnd, BM_CLICK, 0, 0);
    } else if (command == "tab") {
        Target t = Find(form, "tabZarnith");
        const auto& tabs = form.tabZarnith->Tabs();
        int position = -1;
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].key == arg(2)) position = static_cast<int>(i);
        if (position < 0) Fail("no tab with key " + arg(2));
        // Moving the focus to a tab makes the strip select it and notify its parent itself;
        // a notification sent from here would carry a pointer into the wrong process.
        SendMessageW(t.hwnd, TCM_SETCURFOCUS, static_cast<WPARAM>(position), 0);
        LRESULT selected = SendMessageW(t.hwnd, TCM_GETCURSEL, 0, 0);
        if (selected != position) Fail("tab " + arg(2) + " was not selected");
    } else if (command == "select") {
        Target t = Find(form, arg(2));
        std::wstring text = Wide(arg(3));
        LRESULT i = SendMessageW(t.hwnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(text.c_str()));
        if (i == LB_ERR || ListItem(t.hwnd, static_cast<int>(i)) != text)
            Fail("no item \"" + arg(3) + "\" in " + arg(2));
        SendMessageW(t.hwnd, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        Notify(t, LBN_SELCHANGE);
    } else if (command == "caption") {
        std::printf("%s\n", Utf8(Text(MainWindow())).c_str());
    } else if (command == "text") {
        Target t = Find(form, arg(2));
        std::wstring text;
        if (t.control->Kind() == ControlKind::ListBox) {
            LRESULT i = SendMessageW(t.hwnd, LB_GETCURSEL, 0, 0);
            if (i != LB_ERR) text = ListItem(t.hwnd, static_cast<int>(i));
        } else {
            text = Text(t.hwnd);
        }
        std::printf("%s\n", Utf8(text).c_str());
    } else if (command == "items") {
        Target t = Find(form, arg(2));
        LRESULT n = SendMessageW(t.hwnd, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; ++i) std::printf("%s\n", Utf8(ListItem(t.hwnd, i)).c_str());
    } else if (command == "checked") {
        Target t = Find(form, arg(2));
        std::printf("%d\n", static_cast<int>(SendMessageW(t.hwnd, BM_GETCHECK, 0, 0)));
    } else if (command == "visible") {
        Target t = Find(form, arg(2));
        std::printf("%d\n", IsWindowVisible(t.hwnd) ? 1 : 0);
    } else if (command == "close") {
        PostMessageW(MainWindow(), WM_CLOSE, 0, 0);
    } else {
        Fail("unknown command \"" + command + "\"");
    }
    std::fflush(stdout);
    return 0;
}
