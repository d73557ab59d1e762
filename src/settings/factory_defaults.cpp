// The factory values, set in an order the click rules depend on: the Bspc operation
// before the Bspc mode, and "Include bots" cleared after "Run Quake" is ticked.
#include "window/frm_main.h"

namespace zarnith {

void frmMain::ResetSettings() {
    optBsp(1).SetValue(true);
    optVis(1).SetValue(true);
    optLight(1).SetValue(true);
    optBspcFlag(0).SetValue(true);
    optBspc(1).SetValue(true);
    chkLight(3).SetValue(1);
    chkBspc(6).SetValue(1);
    chkBspc(5).SetValue(1);
    chkLaunch(0).SetValue(1);
    chkLaunch(1).SetValue(0);
    optLaunch(0).SetValue(true);
    optGame(0).SetValue(true);
    optBotSkill(2).SetValue(true);
    txtVis(3).SetText("2");
    txtBsp(18).SetText("2");
    txtLight(8).SetText("2");
    txtBspc(7).SetText("2");
    lstBots(0).Clear();
    lstBots(1).Clear();
    optBatch(1).SetValue(true);
    optWindow(0).SetValue(true);
}

}  // namespace zarnith
