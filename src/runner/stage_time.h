#pragma once

#include <cstdint>
#include <string>

namespace zarnith {

// "Bsp 00:01:02": whole seconds rounded half to even, hours with at least two digits.
std::string StageTimeCaption(const std::string& prefix, std::uint32_t elapsedMs);

}  // namespace zarnith
