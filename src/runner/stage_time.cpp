#include "runner/stage_time.h"

#include <cstdio>

namespace zarnith {

std::string StageTimeCaption(const std::string& prefix, std::uint32_t elapsedMs) {
    std::uint32_t seconds = elapsedMs / 1000;
    std::uint32_t rest = elapsedMs % 1000;
    if (rest > 500 || (rest == 500 && seconds % 2 == 1)) ++seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60,
                  seconds % 60);
    return prefix + text;
}

}  // namespace zarnith
