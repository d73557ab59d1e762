#include "window/frm_main.h"

#include "settings/registry_access.h"

namespace zarnith {

frmMain::frmMain(Platform& p) : platform(p), build_(p) {
    CreateControls();
    BindHandlers();
}

// A window that never saved lets the store go unsaved-for: what it took still reaches it.
frmMain::~frmMain() {
    if (storeHold_) platform.RegCloseKey(storeHold_);
}

Control* frmMain::Find(const std::string& name, int index) const {
    for (Control* c : all_)
        if (c->Index() == index && c->Name() == name) return c;
    return nullptr;
}

const StagePage* frmMain::Stage(const std::string& name) const {
    for (const StagePage& page : stages_)
        if (page.row->name == name) return &page;
    return nullptr;
}

void frmMain::BindHandlers() {
    window.onActivate = [this] { Form_Activate(); };
    tabZarnith->onClick = [this] { tabZarnith_Click(); };
    lstMap->onClick = [this] { lstMap_Click(); };
    lstMap->onDblClick = [this] { lstMap_DblClick(); };
    for (const StagePage& page : stages_) {
        for (auto [i, chk] : page.switches->Members())
            chk->onClick = [this, &page, i = i] { Switch_Click(page, i); };
        for (auto [i, opt] : page.modes->Members())
            opt->onClick = [this, &page, i = i] { StageMode_Click(page, i); };
        if (page.operations)
            for (auto [i, opt] : page.operations->Members())
                opt->onClick = [this, &page, i = i] { Operation_Click(page, i); };
        for (const SwitchRow& row : page.row->switches)
            if (row.number != NumberKind::None)
                (*page.boxes)(row.index).onGotFocus = [this, &page, i = row.index] {
                    ArgumentBox_GotFocus(page, i);
                };
    }
    cmdOpenLog->onClick = [this] { cmdOpenLog_Click(); };
    for (auto [i, cmd] : cmdZarnith.Members())
        cmd->onClick = [this, i = i] { cmdZarnith_Click(i); };
    cmdCancel->onClick = [this] { cmdCancel_Click(); };
    for (auto [i, chk] : chkLaunch.Members()) chk->onClick = [this, i = i] { chkLaunch_Click(i); };
    for (auto [i, cmd] : cmdBots.Members()) cmd->onClick = [this, i = i] { cmdBots_Click(i); };
    for (auto [i, lst] : lstBots.Members()) {
        lst->onClick = [this, i = i] { lstBots_Click(i); };
        lst->onDblClick = [this, i = i] { lstBots_DblClick(i); };
    }
    for (auto [i, opt] : optBatch.Members()) opt->onClick = [this, i = i] { optBatch_Click(i); };
    for (auto [i, cmd] : cmdChangePath.Members())
        cmd->onClick = [this, i = i] { cmdChangePath_Click(i); };
    lstDataFolder->onClick = [this] { lstDataFolder_Click(); };
    if (cmdBasePath) cmdBasePath->onClick = [this] { cmdGamePath_Click(false); };
    if (cmdHomePath) cmdHomePath->onClick = [this] { cmdGamePath_Click(true); };
}

void frmMain::Load() {
    window.SetWidthTwips(5940);
    window.SetHeightTwips(5250);
    for (auto [i, page] : picTab.Members()) {
        page->SetVisible(false);
        page->Move(10, 135, 370, 180);
    }
    modRegistryAccess::LoadSettings(*this);
    showNormal_ = true;
    ShowCompilerSwitches();
    RefreshDataFolders();
    UpdateCaption();
    RefreshMapList();
    for (int i = 0; lastMap_ && i < lstMap->ListCount(); ++i) {
        if (lstMap->List(i) == *lastMap_) {
            lstMap->SetListIndex(i);
            break;
        }
    }
    tabZarnith->SelectKey("About");
    AppVersion v = platform.Version();
    lblVersion->SetCaption("Version " + std::to_string(v.major) + "." + std::to_string(v.minor) +
                           "." + std::to_string(v.revision));
    for (int i = 0; i < 3; ++i) txtPath(i).SetText(g.*kPrograms[static_cast<std::size_t>(i)].path);
    ShowGamePaths();
}

void frmMain::Unload() {
    if (unloaded_ || build_.State() == BuildState::Closing) return;
    // While the stages run, Cancel shows.
    if (cmdCancel->Visible()) {
        if (platform.MsgBox("A build is running. Stop it and close Zarnith?", MsgBoxButtons::YesNo,
                            "Zarnith") != MsgBoxResult::Yes)
            return;
        // As Cancel: the running stage is ended the way Cancel ends it, then the build
        // returns and closes the window.
        build_.Close();
        g.CancelBuild = kTrue;
        return;
    }
    unloaded_ = true;
    ReleaseNormalDisplays();
    modRegistryAccess::SaveSettings(*this);
}

void frmMain::tabZarnith_Click() {
    int index = tabZarnith->SelectedIndex();
    for (auto [i, page] : picTab.Members())
        if (page->Visible() && i != index) page->SetVisible(false);
    if (picTab.Has(index)) picTab(index).SetVisible(true);
}

}  // namespace zarnith
