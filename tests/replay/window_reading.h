// What zarnith.exe's window shows of a control, read from outside: messages to its window,
// and colours off the screen.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>

#include "app/scenario/driver.h"

namespace zarnith::replay {

bool StyleVisible(HWND hwnd);

// The property of the control whose window is hwnd (the model names its kind and tabs);
// settle is called before what is read off the screen.
scenario::Value ReadWindow(HWND hwnd, const scenario::Target& target, scenario::Property property,
                           const std::function<void()>& settle);

}  // namespace zarnith::replay
