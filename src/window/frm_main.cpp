/*
 * Gives the main window its life: it is built and wired in the constructor, filled by Load, and
 * stored once by Unload. Each control's event is a small lambda that passes on to a handler
 * method, mostly with the control's index. Load restores stored state first, then fills the lists
 * and picks the map and page out of them. Unload either saves and marks the window unloaded or,
 * during a build, hands the closing over to the build.
 */
#include "window/frm_main.h"

#include "settings/registry_access.h"

namespace zarnith {

// The order matters: BindHandlers dereferences the control pointers and walks stages_, so the
// controls must already exist.
frmMain::frmMain(Platform& p) : platform(p), build_(p) {
    CreateControls();
    BindHandlers();
}

// A window that never saved lets the store go unsaved-for: what it took still reaches it.
frmMain::~frmMain() {
    if (storeHold_) platform.RegCloseKey(storeHold_);
}

// A linear search on name and index together, since members of a control array share a name. Gives
// null when no control matches both.
Control* frmMain::Find(const std::string& name, int index) const {
    for (Control* c : all_)
        if (c->Index() == index && c->Name() == name) return c;
    return nullptr;
}

// The pointer leads into stages_ itself, so it holds only while that vector is not resized. An
// unknown name gives null.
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
    // Every change of a stage page also tells the presets.
    for (const StagePage& page : stages_) {
        // The lambdas keep a reference to the page inside stages_, so stages_ must not grow or be
        // reordered once they are bound. The index is copied, as the loop variable is gone when
        // the click comes.
        for (auto [i, chk] : page.switches->Members())
            chk->onClick = [this, &page, i = i] {
                // The page's own handler runs first, so the presets are compared with the page as
                // the click left it.
                Switch_Click(page, i);
                StagePagesChanged();
            };
        for (auto [i, opt] : page.modes->Members())
            opt->onClick = [this, &page, i = i] {
                StageMode_Click(page, i);
                StagePagesChanged();
            };
        if (page.operations)
            for (auto [i, opt] : page.operations->Members())
                opt->onClick = [this, &page, i = i] {
                    Operation_Click(page, i);
                    StagePagesChanged();
                };
        for (auto [i, box] : page.boxes->Members())
            box->onChange = [this, &page] {
                StagePageEdited(page);
                StagePagesChanged();
            };
        // Only boxes whose row has a number kind get a focus handler; the others keep just
        // onChange.
        for (const SwitchRow& row : page.row->switches)
            if (row.number != NumberKind::None)
                (*page.boxes)(row.index).onGotFocus = [this, &page, i = row.index] {
                    ArgumentBox_GotFocus(page, i);
                };
    }
    cmdOpenLog->onClick = [this] { cmdOpenLog_Click(); };
    cmdOpenMaps->onClick = [this] { cmdOpenMaps_Click(); };
    window.onDropFiles = [this](const std::vector<std::string>& paths) { Form_DropFiles(paths); };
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
        cmd->onClick = [this, i = i] {
            cmdChangePath_Click(i);
            // Another compiler brings its own built-in presets.
            RefreshPresets();
        };
    for (auto [i, box] : txtPath.Members())
        box->onLostFocus = [this, i = i] {
            txtPath_LostFocus(i);
            RefreshPresets();
        };
    lstDataFolder->onClick = [this] { lstDataFolder_Click(); };
    // These two buttons stay null where the game's paths are not settings, hence the tests.
    if (cmdBasePath) cmdBasePath->onClick = [this] { cmdGamePath_Click(false); };
    if (cmdHomePath) cmdHomePath->onClick = [this] { cmdGamePath_Click(true); };
    lstPreset->onClick = [this] { lstPreset_Click(); };
    cmdPresetSave->onClick = [this] { cmdPresetSave_Click(); };
    cmdPresetDelete->onClick = [this] { cmdPresetDelete_Click(); };
}

void frmMain::Load() {
    window.SetWidthTwips(kWindowWidthTwips);
    // At 15 twips to the pixel this is 350 pixels, beside a width of 508.
    window.SetHeightTwips(5250);
    for (auto [i, page] : picTab.Members()) {
        page->SetVisible(false);
        page->Move(10, 135, 370, 180);
    }
    // Settings are loaded while showNormal_ is still false, so the stored ticks reach the pages
    // before Normal's display is laid over them.
    modRegistryAccess::LoadSettings(*this);
    showNormal_ = true;
    ShowCompilerSwitches();
    RefreshDataFolders();
    UpdateCaption();
    RefreshMapList();
    // The map is found again by name, as its place in the refilled list may differ. With no stored
    // name, or one no longer listed, nothing is selected here.
    for (int i = 0; lastMap_ && i < lstMap->ListCount(); ++i) {
        if (lstMap->List(i) == *lastMap_) {
            lstMap->SetListIndex(i);
            break;
        }
    }
    // The page last shown, else About; a page this machine does not have is none.
    const std::optional<std::string> lastPage = lastPage_;
    if (!lastPage || !tabZarnith->SelectKey(*lastPage)) tabZarnith->SelectKey("About");
    // Comes after the list is filled and the last map selected, so a map named at the start has
    // the final say.
    if (startMap_) OpenMapFile(*startMap_);
    AppVersion v = platform.Version();
    lblVersion->SetCaption("Version " + std::to_string(v.major) + "." + std::to_string(v.minor) +
                           "." + std::to_string(v.revision));
    // The entries of kPrograms run parallel to the boxes: 0 the game, 1 the map compiler, 2 bspc.
    // Each holds a pointer to the member of g with that path.
    for (int i = 0; i < 3; ++i) txtPath(i).SetText(g.*kPrograms[static_cast<std::size_t>(i)].path);
    ShowGamePaths();
    RefreshPresets();
}

void frmMain::Unload() {
    if (unloaded_ || build_.State() == BuildState::Closing) return;
    // While the stages run, Cancel shows.
    if (cmdCancel->Visible()) {
        // Yes throws the build away: No is the default.
        if (platform.MsgBox("A build is running. Stop it and close Zarnith?",
                            MsgBoxButtons::YesNoDefaultNo, "Zarnith") != MsgBoxResult::Yes)
            return;
        // As Cancel: the running stage is ended the way Cancel ends it, then the build
        // returns and closes the window.
        build_.Close();
        // Nothing is saved on this path and unloaded_ stays false.
        g.CancelBuild = kTrue;
        return;
    }
    unloaded_ = true;
    // Must precede the saving: the held ticks go back into the switches, so the user's choices are
    // stored and not what Normal shows.
    ReleaseNormalDisplays();
    modRegistryAccess::SaveSettings(*this);
}

void frmMain::tabZarnith_Click() {
    int index = tabZarnith->SelectedIndex();
    lastPage_ = tabZarnith->SelectedKey();
    // Pages share their index with the tabs. Going from tab 2 to tab 7 hides page 2, then shows
    // page 7; a tab without a panel leaves them all hidden.
    for (auto [i, page] : picTab.Members())
        if (page->Visible() && i != index) page->SetVisible(false);
    if (picTab.Has(index)) picTab(index).SetVisible(true);
}

}  // namespace zarnith
