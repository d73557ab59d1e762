#include "settings/registry_layout.h"

namespace zarnith::modRegistryAccess {

const SwitchRow* StoredGroup::Row(int index) const {
    // The rows are in Index order.
    const auto i = static_cast<std::size_t>(index);
    return i < switches.size() && switches[i].index == index ? &switches[i] : nullptr;
}

std::string StoredGroup::ValueName(int index, const Control& control) const {
    const bool box = control.Kind() == ControlKind::TextBox;
    if (const SwitchRow* row = Row(index))
        return box ? row->tag : row->storedName ? row->storedName : row->caption;
    return box ? control.Tag() : control.Caption();
}

std::vector<StoredGroup> StoredLayout(frmMain& form) {
    std::vector<StoredGroup> layout;
    // The stages in the order of their keys' names, as they have always been loaded.
    for (const char* name : {"Bsp", "Bspc", "Light", "Vis"}) {
        const StagePage& page = *form.Stage(name);
        const std::string key = page.row->registryKey;
        layout.push_back({key, page.switches, page.row->switches});
        layout.push_back({key, page.boxes, page.row->switches, page.row->otherSwitchesBox});
        if (page.operations) layout.push_back({key, page.operations, page.row->operations});
        layout.push_back({key, page.modes, {}});
    }
    const std::string settings = "Software\\Zarnith\\Settings";
    const std::string launch = "Software\\Zarnith\\Launch";
    layout.push_back({settings, &form.optBatch, {}});
    layout.push_back({settings, &form.optWindow, {}});
    layout.push_back({launch, &form.optLaunch, {}});
    layout.push_back({launch, &form.optBotSkill, {}});
    layout.push_back({launch, &form.optGame, {}});
    layout.push_back({launch, &form.chkLaunch, {}});
    return layout;
}

}  // namespace zarnith::modRegistryAccess
