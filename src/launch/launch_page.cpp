// The Launch Options page: its two check boxes govern the rest of the page, and the two
// bot lists trade bots.
#include "window/frm_main.h"

namespace zarnith {

void frmMain::SetBotControlsEnabled(bool enabled) {
    for (auto [i, opt] : optBotSkill.Members()) opt->SetEnabled(enabled);
    lstBots(0).SetEnabled(enabled);
    lstBots(1).SetEnabled(enabled);
    lstBots(0).SetBackColor(enabled ? kWindowBackground : kButtonFace);
    lstBots(1).SetBackColor(enabled ? kWindowBackground : kButtonFace);
    if (!enabled) {
        // Each clearing raises the list's Click, which disables its arrow button.
        lstBots(0).SetListIndex(-1);
        lstBots(1).SetListIndex(-1);
    }
}

void frmMain::chkLaunch_Click(int index) {
    if (index == 0) {
        const bool ticked = chkLaunch(0).Value() == 1;
        chkLaunch(1).SetEnabled(ticked);
        for (auto [i, opt] : optLaunch.Members()) opt->SetEnabled(ticked);
        for (auto [i, opt] : optGame.Members()) opt->SetEnabled(ticked);
        if (!ticked)
            SetBotControlsEnabled(false);
        else if (chkLaunch(1).Value() == 1)
            SetBotControlsEnabled(true);
    } else if (index == 1) {
        // Loading can tick it while "Run Quake after build" is clear; the bot controls
        // would then be usable though they have no effect.
        SetBotControlsEnabled(chkLaunch(1).Value() == 1 && chkLaunch(0).Value() == 1);
    }
}

void frmMain::MoveBot(int source, int target) {
    ListBox& from = lstBots(source);
    // A double-click beside the items reports no selection: there is nothing to move.
    if (from.ListIndex() < 0) return;
    lstBots(target).AddItem(from.Text());
    from.RemoveItem(from.ListIndex());
    // The arrow button that moves bots out of the source list.
    cmdBots(source == 0 ? 1 : 0).SetEnabled(false);
}

void frmMain::cmdBots_Click(int index) {
    if (index == 0) MoveBot(1, 0);
    if (index == 1) MoveBot(0, 1);
}

void frmMain::lstBots_DblClick(int index) {
    if (index == 0) MoveBot(0, 1);
    if (index == 1) MoveBot(1, 0);
}

void frmMain::lstBots_Click(int index) {
    if (index == 0) cmdBots(1).SetEnabled(lstBots(0).ListIndex() != -1);
    if (index == 1) cmdBots(0).SetEnabled(lstBots(1).SelCount() > 0);
}

void frmMain::ComposeLaunchCommand() {
    if (chkLaunch(0).Value() != 1) {
        g.LaunchCommand.clear();
        return;
    }
    // The game's own g_gametype numbers: 0 free for all, 1 tournament, 3 team deathmatch,
    // 4 capture the flag (2 would start a single-player game).
    static constexpr int kGameTypes[] = {0, 1, 3, 4};
    std::string command = "\"" + g.Quake3Exe + "\" +set sv_pure 0";
    for (auto [i, opt] : optGame.Members())
        if (opt->Value()) command += " +set g_gametype " + std::to_string(kGameTypes[i]);
    command += optLaunch(0).Value() ? " +devmap " : " +spdevmap ";
    command += "\"" + g.MapName + "\"";
    if (chkLaunch(1).Value() == 1) {
        int skill = 0;
        for (auto [k, opt] : optBotSkill.Members())
            if (opt->Value()) skill = k + 1;
        const ListBox& include = lstBots(0);
        for (int i = 0; i < include.ListCount(); ++i)
            command += " +addbot " + include.List(i) + " " + std::to_string(skill);
    }
    g.LaunchCommand = command;
}

}  // namespace zarnith
