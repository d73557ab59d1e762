// What the desktop tells the program about its windows, delivered as the desktop's own
// events are: the offscreen platform has no other program to take the focus.
#pragma once

class QWindow;

namespace zarnith::replay {

// The window that has the focus now, null when another program has it: told through the
// entry a platform plugin hands Qt the focus by. False when this Qt has no such entry.
bool FocusMovesTo(QWindow* window);

}  // namespace zarnith::replay
