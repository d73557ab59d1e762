// zarnith.exe's window as another process sees it: what the test tools read from it.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zarnith {
class Control;
class frmMain;
}  // namespace zarnith

namespace zarnith::outside {

// A message to a window of the program, answered within 30 s or std::runtime_error saying
// so: a hung program fails the step that asked instead of hanging the tool.
LRESULT Ask(HWND window, UINT message, WPARAM wp, LPARAM lp);

// WM_GETTEXT goes through the window's own procedure, so an edit box answers with what it
// holds now.
std::wstring Text(HWND hwnd);
// Cross-process LB_GETTEXT works only in its W form.
std::wstring ListItem(HWND list, int index);
// The file-name box of an open-file dialog: edt1, or the edit box inside cmb13 (a
// ComboBoxEx in Wine's dialog).
HWND FileNameBox(HWND dialog);
// The ID of the dialog's default button (Enter presses it), or 0.
int DefaultButton(HWND dialog);
// Waits (up to ms) until the window's thread takes messages again: the program has made
// every window it makes before its message loop.
void Answering(HWND window, DWORD ms);
// The descendant of the window with that control ID, or null.
HWND ChildById(HWND window, int id);
// Puts the pointer on a point of a window's client area and waits (up to ms) until it
// stays there. Under Wine the pointer's moves reach the program through the desktop's own
// process and, when the machine is busy, late: a move left over from an earlier step can
// arrive while a list holds the mouse and drag its selection to the row under the old place.
bool SettlePointer(HWND window, POINT at, DWORD ms);
// Posts a press and release of the left button at a point (a double-click's second press
// when asked) while the window's thread is held, so that it finds them queued together and
// takes them in one go: posted messages come before the pointer's moves, so none can come
// between the button going down and up. False when the thread cannot be held.
bool PostHeldClick(HWND window, POINT at, bool secondOfDouble);
// The row of a list box under a point of its client area (-1 below the items).
int ListRowAt(HWND list, POINT at);
// A marker posted behind the input already posted to a list: MarkerReached tells when the
// list has taken everything posted before it. Posted messages are taken only where the
// program processes its events (a sent message may also be taken inside a wait of its own).
LRESULT PostMarker(HWND list);
bool MarkerReached(HWND list, LRESULT marker);
// A top-level window of the process with that class (and shown, when asked), or null.
HWND TopWindowOf(DWORD processId, const wchar_t* windowClass, bool shownOnly);

// The window of a control of the program's main window, found by the control ID its view
// gives it (a frmMain of the caller's own names them); null when there is none yet.
HWND ControlWindow(HWND main, const frmMain& model, const Control& control);

// The user's input to a control, as its own window takes it: each false when the program did
// not take it within ms.
bool Press(HWND button, DWORD ms);
// The item (-1 none) selected and the list's parent told, as a user's click tells it.
bool Choose(HWND list, int item, DWORD ms);
// In a list of several selections, the click with Ctrl (the item in or out) or Shift (the
// items from the anchor to it) held, as the list makes it, and its parent told.
bool ChooseWith(HWND list, int item, bool shift, DWORD ms);
// The row a user sees selected, or -1: in a list of several selections the caret's while it
// is selected, else the first selected.
int SelectedRow(HWND list);
// The rows selected, in order.
std::vector<int> SelectedRows(HWND list);
// The box's text replaced by typing: all of it selected, then each character.
void TypeText(HWND box, const std::wstring& text);
// Moving the focus to a tab makes the strip select it and notify its parent itself; a
// notification sent from another process would carry a pointer into the wrong one.
bool FocusTab(HWND strip, int position, DWORD ms);

}  // namespace zarnith::outside
