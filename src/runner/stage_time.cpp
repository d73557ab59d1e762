/*
 * Turns stage states and millisecond counts into label text, and keeps each map's last stage times
 * in the current user's registry. The running and cancelled captions both build on
 * StageTimeCaption, so one rounding rule holds for both. StoreStageTimes and StoredStageTime meet
 * through StageTimeValueName: a change to the names it makes would hide the times already stored.
 */
#include "runner/stage_time.h"

#include <cstdio>

#include "settings/registry_access.h"

namespace zarnith {

std::string WaitingStageCaption(const StageRow& stage, bool skipped) {
    return std::string(stage.name) + (skipped ? " N/A" : " waiting");
}

std::string StageTimeCaption(const std::string& prefix, std::uint32_t elapsedMs) {
    std::uint32_t seconds = elapsedMs / 1000;
    std::uint32_t rest = elapsedMs % 1000;
    // A tie goes up only from an odd second: 1500 ms becomes 2 seconds, and 2500 ms stays at 2.
    if (rest > 500 || (rest == 500 && seconds % 2 == 1)) ++seconds;
    char text[32];
    // The largest count, 4294967295 ms, gives "1193:02:47", well within the buffer.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60,
                  seconds % 60);
    return prefix + text;
}

std::string CancelledStageCaption(const StageRow& stage, std::optional<std::uint32_t> shownMs) {
    return (shownMs ? StageTimeCaption(stage.timePrefix, *shownMs) + " " : stage.timePrefix) +
           "cancelled";
}

std::string RunningStageCaption(const StageRow& stage, std::uint32_t elapsedMs,
                                std::optional<std::uint32_t> lastMs, std::optional<int> told) {
    std::string caption = StageTimeCaption(stage.timePrefix, elapsedMs);
    if (told)
        caption.append(" ").append(std::to_string(*told)).append("%");
    else if (lastMs)
        caption += " (last " + StageTimeCaption("", *lastMs) + ")";
    return caption;
}

std::string StageTimeValueName(const std::string& mapName, const StageRow& stage) {
    return mapName + " " + stage.name;
}

std::optional<std::uint32_t> StoredStageTime(Platform& platform, const std::string& mapName,
                                             const StageRow& stage) {
    const modRegistryAccess::StoredRead read = modRegistryAccess::RegReadValue(
        platform, kHkeyCurrentUser, kStageTimesKey, StageTimeValueName(mapName, stage));
    // UINT32_MAX has ten digits, so a longer text cannot fit; the cap also keeps the 64-bit sum
    // below from overflowing.
    if (read.outcome != modRegistryAccess::ReadOutcome::Read || read.text.empty() ||
        read.text.size() > 10)
        return std::nullopt;
    std::uint64_t ms = 0;
    for (const char c : read.text) {
        if (c < '0' || c > '9') return std::nullopt;
        ms = ms * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Ten digits can still be too many: "4294967295" is taken, "4294967296" is not.
    if (ms > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(ms);
}

void StoreStageTimes(Platform& platform, const std::string& mapName,
                     const std::vector<std::pair<const StageRow*, std::uint32_t>>& times) {
    for (const auto& [stage, ms] : times)
        modRegistryAccess::RegWriteStringResult(platform, kHkeyCurrentUser, kStageTimesKey,
                                                StageTimeValueName(mapName, *stage),
                                                std::to_string(ms));
}

}  // namespace zarnith
