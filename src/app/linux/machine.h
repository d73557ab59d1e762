// The machine the Linux window runs on, made in one place so that another can take its
// place in one line.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace zarnith {

std::unique_ptr<Platform> MakeLinuxMachine();

}  // namespace zarnith
