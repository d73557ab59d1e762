// Which of the window's controls are stored, and under which key: the window's side of the
// settings, which walk it to load and to save.
#include "window/frm_main.h"

namespace zarnith {

// The groups point at the window's own controls, so writing through them changes the pages. Within
// a stage the modes must stay last: ApplyPresetValues works through the groups in this order.
std::vector<modRegistryAccess::StoredGroup> frmMain::StoredLayout() {
    std::vector<modRegistryAccess::StoredGroup> layout;
    for (const StageRow* row : modRegistryAccess::StagesInLoadingOrder()) {
        // Dereferenced without a test: each stage in the loading order must have a page by the
        // time this is called.
        const StagePage& page = *Stage(row->name);
        const std::string key = row->registryKey;
        layout.push_back({key, page.switches, row->switches});
        // Boxes go by the same switch rows as the ticks, plus the one for other switches, which
        // belongs to no row.
        layout.push_back({key, page.boxes, row->switches, row->otherSwitchesBox});
        if (page.operations) layout.push_back({key, page.operations, row->operations});
        layout.push_back({key, page.modes, {}});
    }
    const std::string settings = "Software\\Zarnith\\Settings";
    const std::string launch = "Software\\Zarnith\\Launch";
    layout.push_back({settings, &optBatch, {}});
    layout.push_back({settings, &optWindow, {}});
    layout.push_back({settings, &chkSettings, {}, -1, true});
    layout.push_back({launch, &optLaunch, {}});
    layout.push_back({launch, &optBotSkill, {}});
    layout.push_back({launch, &optGame, {}});
    layout.push_back({launch, &chkLaunch, {}});
    return layout;
}

// Like the accessors below, this returns the window's own object and no copy, so a caller's change
// takes effect in the window.
Platform& frmMain::Machine() {
    return platform;
}

modGlobals& frmMain::Globals() {
    return g;
}

ListBox& frmMain::BotList(bool inGame) {
    return lstBots(inGame ? kIncludeList : kExcludeList);
}

Label& frmMain::RosterProblems() {
    return *lblRoster;
}

CommonDialog& frmMain::FileDialog() {
    // The dialog must exist before this is called.
    return *dlgFind;
}

std::vector<UnreadSetting>& frmMain::UnreadSettings() {
    return unreadSettings;
}

std::optional<std::string>& frmMain::LastMap() {
    return lastMap_;
}

std::optional<std::string>& frmMain::LastPage() {
    return lastPage_;
}

Handle& frmMain::StoreHold() {
    return storeHold_;
}

}  // namespace zarnith
