// What every view of the controls model decides alike, whatever draws the window: kept
// here once so that no view writes a rule of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"

namespace zarnith {

class frmMain;

// An option button opens a group unless the control before it in its container is one;
// a group's first member is its one Tab stop.
bool OpensGroup(const Control& control);

// The tab strip that a page lies over, or null: the page goes just above it, so that the
// strip does not paint over the page, and comes before it in Tab order.
const Control* StripUnder(const Control& page);

// Every control of the window in the order Tab visits the windows: containers before
// their contents, each page just before the strip it lies over.
std::vector<Control*> FocusOrder(const frmMain& form);

// The button Esc (cancel) or Enter presses now: the shown one marked so, or null.
CommandButton* KeyButton(const frmMain& form, bool cancel);

// The item a double-click hands the model: the first click has already selected the item,
// so the model gets the double-click alone (-1) unless that selection did not reach it.
int DoubleClickIndex(const ListBox& list, int current, bool onItem);

// Runs a user's event; what nobody handled comes back as the text the toolkit's run time
// shows before it ends the program, empty when all went well.
std::string RunEvent(const std::function<void()>& event);

}  // namespace zarnith
