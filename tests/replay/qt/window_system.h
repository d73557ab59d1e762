// What the desktop tells the program about its windows, delivered as the desktop's own
// events are: the offscreen platform has no other program to take the focus.
#pragma once

class QWindow;

namespace zarnith::replay {

// Another program has taken the focus: no window of this one has it.
void FocusLeavesTheProgram();
// The user has come back to this window.
void FocusReturnsTo(QWindow* window);

}  // namespace zarnith::replay
