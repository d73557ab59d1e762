/*
 * Gives each stored control its text and its value name, and the stages their loading order. A
 * group's value name comes from the member's row in the stage table, where it has one, and
 * otherwise from the control's own tag or caption. Nothing is kept between calls.
 */
#include "settings/registry_layout.h"

#include <algorithm>
#include <string_view>

namespace zarnith::modRegistryAccess {

// Matches the row's index field, not its position, so rows may stand in any order. The pointer
// leads into the table itself.
const SwitchRow* StoredGroup::Row(int index) const {
    const auto row = std::find_if(switches.begin(), switches.end(),
                                  [&](const SwitchRow& r) { return r.index == index; });
    return row == switches.end() ? nullptr : &*row;
}

std::string StoredText(const CheckBox& chk) {
    return std::to_string(chk.Value());
}
std::string StoredText(const OptionButton& opt) {
    return opt.Value() ? "True" : "False";
}
std::string StoredText(const TextBox& box) {
    return box.Text();
}

std::string SwitchValueName(const SwitchRow& row, bool box) {
    const std::string name = box ? row.tag : row.storedName ? row.storedName : row.caption;
    // q3map2's switches sit beside the 1999 ones of the same caption, under the same key.
    return row.compiler == Compiler::Q3Map2 ? kQ3Map2ValuePrefix + name : name;
}

std::string StoredGroup::ValueName(int index, const Control& control) const {
    const bool box = control.Kind() == ControlKind::TextBox;
    if (const SwitchRow* row = Row(index)) return SwitchValueName(*row, box);
    return box ? control.Tag() : control.Caption();
}

std::vector<const StageRow*> StagesInLoadingOrder() {
    std::vector<const StageRow*> rows;
    for (const StageRow& row : kStages) rows.push_back(&row);
    // The pointers are sorted, not the rows, so the table keeps its own order. Keys compare byte
    // by byte, capitals before small letters.
    std::sort(rows.begin(), rows.end(), [](const StageRow* a, const StageRow* b) {
        return std::string_view(a->registryKey) < std::string_view(b->registryKey);
    });
    return rows;
}

}  // namespace zarnith::modRegistryAccess
