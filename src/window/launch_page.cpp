// The Launch Options page: its two check boxes govern the rest of the page, and the two
// bot lists trade bots.
#include "window/frm_main.h"

#include <tuple>

#include "settings/registry_access.h"

namespace zarnith {

void frmMain::SetBotControlsEnabled(bool enabled) {
    for (auto [i, opt] : optBotSkill.Members()) opt->SetEnabled(enabled);
    lstBots(kIncludeList).SetEnabled(enabled);
    lstBots(kExcludeList).SetEnabled(enabled);
    // Greyed with their lists, and their access keys then lead nowhere.
    lblMisc(kInGameHeading).SetEnabled(enabled);
    lblMisc(kNotInGameHeading).SetEnabled(enabled);
    lstBots(kIncludeList).SetBackColor(enabled ? kWindowBackground : kButtonFace);
    lstBots(kExcludeList).SetBackColor(enabled ? kWindowBackground : kButtonFace);
    if (!enabled) {
        // Each clearing raises the list's Click, which disables its arrow button.
        lstBots(kIncludeList).SetListIndex(-1);
        lstBots(kExcludeList).SetListIndex(-1);
    }
}

void frmMain::chkLaunch_Click(int index) {
    if (index == kRunGame) {
        const bool ticked = chkLaunch(kRunGame).Value() == 1;
        chkLaunch(kIncludeBots).SetEnabled(ticked);
        for (auto [i, opt] : optLaunch.Members()) opt->SetEnabled(ticked);
        for (auto [i, opt] : optGame.Members()) opt->SetEnabled(ticked);
        if (!ticked)
            SetBotControlsEnabled(false);
        else if (chkLaunch(kIncludeBots).Value() == 1)
            SetBotControlsEnabled(true);
    } else if (index == kIncludeBots) {
        // Loading can tick it while "Run Quake after build" is clear; the bot controls
        // would then be usable though they have no effect.
        SetBotControlsEnabled(chkLaunch(kIncludeBots).Value() == 1 &&
                              chkLaunch(kRunGame).Value() == 1);
    }
}

void frmMain::MoveBot(int source, int target) {
    ListBox& from = lstBots(source);
    // A double-click beside the items reports no selection: there is nothing to move.
    if (from.ListIndex() < 0) return;
    lstBots(target).AddItem(from.Text());
    from.RemoveItem(from.ListIndex());
    // The arrow button that moves bots out of the source list.
    cmdBots(source == kIncludeList ? kMoveOut : kMoveIn).SetEnabled(false);
}

void frmMain::cmdBots_Click(int index) {
    if (index == kMoveIn) MoveBot(kExcludeList, kIncludeList);
    if (index == kMoveOut) MoveBot(kIncludeList, kExcludeList);
}

void frmMain::lstBots_DblClick(int index) {
    if (index == kIncludeList) MoveBot(kIncludeList, kExcludeList);
    if (index == kExcludeList) MoveBot(kExcludeList, kIncludeList);
}

void frmMain::lstBots_Click(int index) {
    if (index == kIncludeList)
        cmdBots(kMoveOut).SetEnabled(lstBots(kIncludeList).ListIndex() != -1);
    if (index == kExcludeList) cmdBots(kMoveIn).SetEnabled(lstBots(kExcludeList).SelCount() > 0);
}

void frmMain::RefreshBotRoster() {
    modRegistryAccess::RefreshBotLists(*this);
    // The lists were filled anew, with nothing selected: no arrow can act.
    lstBots_Click(kIncludeList);
    lstBots_Click(kExcludeList);
}

LaunchValue frmMain::ReadLaunchPage() const {
    LaunchValue launch;
    launch.runGame = chkLaunch(kRunGame).Value() == 1;
    launch.includeBots = chkLaunch(kIncludeBots).Value() == 1;
    launch.devMap = optLaunch(kDevMap).Value();
    for (auto [i, opt] : optGame.Members())
        if (opt->Value()) launch.gameType = i;
    for (auto [i, opt] : optBotSkill.Members())
        if (opt->Value()) launch.botSkill = i;
    const ListBox& include = lstBots(kIncludeList);
    for (int i = 0; i < include.ListCount(); ++i) launch.botsIn.push_back(include.List(i));
    // The engine's own paths are what it takes for this program without being told.
    const PathStyle style = platform.Paths();
    if (platform.Traits().gameFolderIsASetting) {
        const GamePaths chosen = GamePathsInUse(g, style, true);
        const GamePaths own = modRegistryAccess::ProposedGamePaths(platform, g.Quake3Exe);
        for (auto [mine, engines, named] :
             {std::tuple{&chosen.base, &own.base, &launch.basePath},
              std::tuple{&chosen.home, &own.home, &launch.homePath}}) {
            const std::string folder = FolderWithoutEnd(*mine, style);
            if (!folder.empty() && folder != FolderWithoutEnd(*engines, style)) *named = folder;
        }
    }
    return launch;
}

void frmMain::ComposeLaunchCommand() {
    g.LaunchCommand = LaunchCommand(ReadLaunchPage(), g.Quake3Exe, g.MapName, g.DataFolder);
}

}  // namespace zarnith
