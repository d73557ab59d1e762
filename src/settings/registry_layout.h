// Where each setting is stored: one table that loading and saving both walk.
#pragma once

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/controls/controls.h"
#include "shared/stage_table.h"

namespace zarnith::modRegistryAccess {

// The key every other is below.
inline const std::string kStoreKey = "Software\\Zarnith";
inline const std::string kBotsKey = "Software\\Zarnith\\Bots";
// The map of the last build, selected again at the next start while it is listed.
inline const std::string kSettingsKey = "Software\\Zarnith\\Settings";
inline const std::string kLastMapName = "Last map";
inline const std::string kLastPageName = "Last page";
// Before the value names of q3map2's switches: "q3map2 -meta", "q3map2 #samplesize".
inline const std::string kQ3Map2ValuePrefix = "q3map2 ";

// A control's value as it is stored: a check box's 0, 1 or 2, an option's True or False, a
// box's text.
std::string StoredText(const CheckBox& chk);
std::string StoredText(const OptionButton& opt);
std::string StoredText(const TextBox& box);

// A switch's value name under its stage's key: its check box's, or its number box's (box).
std::string SwitchValueName(const SwitchRow& row, bool box);

// A control array stored under one key, a value for each member.
struct StoredGroup {
    std::string key;
    std::variant<ControlArray<CheckBox>*, ControlArray<TextBox>*, ControlArray<OptionButton>*>
        controls;
    // The switches' rows when the names come from the stage table.
    std::span<const SwitchRow> switches;
    // The member whose value may outgrow the store's fixed read (the other switches): it is
    // read at the size the registry reports. -1 for none.
    int readWhole = -1;
    // A member whose value is missing keeps its state, and the rest loads (settings stored
    // before the member existed).
    bool missingKeepsState = false;

    // A check box's or option button's caption, a box's Tag, unless the stage table names it.
    std::string ValueName(int index, const Control& control) const;
    // The stage table's row of a member; null when the group has none.
    const SwitchRow* Row(int index) const;
};

// The stages in the order they have always been loaded: their keys' names in order.
std::vector<const StageRow*> StagesInLoadingOrder();

}  // namespace zarnith::modRegistryAccess
