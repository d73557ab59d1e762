// zarnith.exe's window as another process sees it: what the test tools read from it.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace zarnith::outside {

// WM_GETTEXT goes through the window's own procedure, so an edit box answers with what it
// holds now.
std::wstring Text(HWND hwnd);
// Cross-process LB_GETTEXT works only in its W form.
std::wstring ListItem(HWND list, int index);
// The file-name box of an open-file dialog: edt1, or the edit box inside cmb13 (a
// ComboBoxEx in Wine's dialog).
HWND FileNameBox(HWND dialog);
// Waits (up to ms) until the window's thread takes messages again: the program has made
// every window it makes before its message loop.
void Answering(HWND window, DWORD ms);
// The descendant of the window with that control ID, or null.
HWND ChildById(HWND window, int id);
// Clicks (or double-clicks) a point of a window's client area as the mouse would, moving
// the pointer there first: the program asks for the pointer's position.
void PostMouseClick(HWND window, POINT at, bool doubleClick);
// A top-level window of the process with that class (and shown, when asked), or null.
HWND TopWindowOf(DWORD processId, const wchar_t* windowClass, bool shownOnly);

}  // namespace zarnith::outside
