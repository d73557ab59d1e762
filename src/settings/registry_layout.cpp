/*
 * Settles the name each stored value goes under, a member's stage table row coming before the
 * control's own text, and puts the stages in key order for loading.
 */
#include "settings/registry_layout.h"

#include <algorithm>
#include <string_view>

namespace zarnith::modRegistryAccess {

const SwitchRow* StoredGroup::Row(int index) const {
    // The rows are in Index order.
    const auto i = static_cast<std::size_t>(index);
    // A negative index turns into a huge one in the cast and fails the bound, so it gives null
    // too.
    return i < switches.size() && switches[i].index == index ? &switches[i] : nullptr;
}

std::string StoredGroup::ValueName(int index, const Control& control) const {
    const bool box = control.Kind() == ControlKind::TextBox;
    if (const SwitchRow* row = Row(index))
        return box ? row->tag : row->storedName ? row->storedName : row->caption;
    return box ? control.Tag() : control.Caption();
}

std::vector<const StageRow*> StagesInLoadingOrder() {
    std::vector<const StageRow*> rows;
    for (const StageRow& row : kStages) rows.push_back(&row);
    // Compared as text by character value, so upper case sorts before lower case.
    std::sort(rows.begin(), rows.end(), [](const StageRow* a, const StageRow* b) {
        return std::string_view(a->registryKey) < std::string_view(b->registryKey);
    });
    return rows;
}

}  // namespace zarnith::modRegistryAccess
