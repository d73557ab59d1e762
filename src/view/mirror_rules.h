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

// Enabled, and so is every container up to the window: what a view shows enabled, where its
// toolkit does not grey a disabled container's contents by itself.
bool EnabledWithContainers(const Control& control);

// The tab strip that a page lies over, or null: the page goes just above it, so that the
// strip does not paint over the page, and comes before it in Tab order.
const Control* StripUnder(const Control& page);

// A hidden page itself, or anything on one: what a view may make late, once the page is
// first shown, since nothing of it is on screen before.
bool OnHiddenPage(const Control& control);

// Every control of the window in the order Tab visits the windows: containers before
// their contents, each page just before the strip it lies over.
std::vector<Control*> FocusOrder(const frmMain& form);

// The button Esc (cancel) or Enter presses now: the shown one marked so, or null.
CommandButton* KeyButton(const frmMain& form, bool cancel);

// The item a double-click hands the model: the first click has already selected the item,
// so the model gets the double-click alone (-1) unless that selection did not reach it.
int DoubleClickIndex(const ListBox& list, int current, bool onItem);

// How a view shows one property of a control; which property reaches which of these, and
// for which kinds of control, is the same for every view (MirrorChange).
class PropertyMirror {
  public:
    virtual void ApplyCaption(Control& control) = 0;
    virtual void ApplyText(TextBox& box) = 0;
    virtual void ApplyValue(Control& control) = 0;
    virtual void ApplySelection(TextBox& box) = 0;
    virtual void ApplyEnabled(Control& control) = 0;
    // Never the window itself: the view shows it once start-up is over.
    virtual void ApplyVisible(Control& control) = 0;
    virtual void ApplyColors(Control& control) = 0;
    virtual void ApplyMoved(Control& control) = 0;
    virtual void ApplyToolTip(Control& control) = 0;
    virtual void ApplyItems(ListBox& list) = 0;
    virtual void ApplyListIndex(ListBox& list) = 0;
    virtual void ApplySelectedTab(TabStrip& tabs) = 0;
    virtual void ApplyPointer() = 0;
    virtual void ApplyProgress() = 0;
    virtual void ApplyMaxLength(TextBox& box) = 0;
    virtual void ApplyLocked(TextBox& box) = 0;

  protected:
    ~PropertyMirror() = default;
};

// Hands a change of the model's to what shows it.
void MirrorChange(PropertyMirror& view, Control& control, Property property);

// Runs a user's event; what nobody handled comes back as the text the toolkit's run time
// shows before it ends the program, empty when all went well.
std::string RunEvent(const std::function<void()>& event);

}  // namespace zarnith
