// The factory values, set in an order the click rules depend on: the operation before
// its stage's mode, and "Include bots" cleared after "Run Quake" is ticked.
#include "window/frm_main.h"

namespace zarnith {

void frmMain::ResetSettings() {
    // The factory's ticks are the user's, not what Normal shows over them.
    const bool showNormal = showNormal_;
    ReleaseNormalDisplays();
    for (const StagePage& page : stages_) {
        if (page.operations) (*page.operations)(kOperationBsp2Aas).SetValue(true);
        (*page.modes)(kModeNormal).SetValue(true);
    }
    for (const StagePage& page : stages_)
        for (const SwitchRow& row : page.row->switches)
            if (row.factoryChecked) (*page.switches)(row.index).SetValue(1);
    chkLaunch(kRunGame).SetValue(1);
    chkLaunch(kIncludeBots).SetValue(0);
    optLaunch(kDevMap).SetValue(true);
    optGame(0).SetValue(true);
    optBotSkill(2).SetValue(true);
    for (const StagePage& page : stages_)
        for (const SwitchRow& row : page.row->switches)
            if (row.factoryText) (*page.boxes)(row.index).SetText(row.factoryText);
    lstBots(kIncludeList).Clear();
    lstBots(kExcludeList).Clear();
    optBatch(kNoBatch).SetValue(true);
    optWindow(kShowCompileWindow).SetValue(true);
    chkSettings(kStopAtFailure).SetValue(0);
    showNormal_ = showNormal;
    if (showNormal_) ShowCompilerSwitches();
}

}  // namespace zarnith
