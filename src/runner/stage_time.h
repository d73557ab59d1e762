#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "shared/stage_table.h"

namespace zarnith {

// "Bsp 00:01:02": whole seconds rounded half to even, hours with at least two digits.
std::string StageTimeCaption(const std::string& prefix, std::uint32_t elapsedMs);

// A stage's label from Build until its stage starts: "N/A" for a stage that will not run,
// else "waiting".
std::string WaitingStageCaption(const StageRow& stage, bool skipped);

// A cancelled stage's label: the time it showed, so that it says how far it got ("Bspc
// 00:00:04 cancelled"), or none when it was cancelled before its time began ("Bspc
// cancelled").
std::string CancelledStageCaption(const StageRow& stage, std::optional<std::uint32_t> shownMs);

// The running stage's label: its time so far, and how far it has got as its output tells
// ("Light 00:01:12 43%") or else the time it took at the map's last finished build when one
// is known ("Light 00:01:12 (last 00:03:40)"). The label has room for two short lines only.
std::string RunningStageCaption(const StageRow& stage, std::uint32_t elapsedMs,
                                std::optional<std::uint32_t> lastMs, std::optional<int> told);

// Each map's stage times at its last finished build: under this key, a text value of
// milliseconds for each map and stage ("mymap Light" = "220000").
inline const std::string kStageTimesKey = "Software\\Zarnith\\Times";
std::string StageTimeValueName(const std::string& mapName, const StageRow& stage);
// The stored time; none when there is none, or it is not a count of milliseconds.
std::optional<std::uint32_t> StoredStageTime(Platform& platform, const std::string& mapName,
                                             const StageRow& stage);
// Replaces the stored times of these stages; a time that cannot be stored is only missed
// at the next build.
void StoreStageTimes(Platform& platform, const std::string& mapName,
                     const std::vector<std::pair<const StageRow*, std::uint32_t>>& times);

}  // namespace zarnith
