// The map list, the map name and the caption.
#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith {

void frmMain::RefreshMapList() {
    // The user's maps folder first: a map of the same name in the system's is the one the
    // game would not load.
    std::vector<std::string> folders{g.MapsFolder};
    folders.insert(folders.end(), g.OtherMapsFolders.begin(), g.OtherMapsFolders.end());
    // Whether anything was selected, not just its text: a file named ".map" lists as an
    // empty entry, which must not be taken for "nothing selected".
    const bool hadSelection = lstMap->ListIndex() >= 0;
    std::string remembered = lstMap->Text();
    lstMap->Clear();
    // Without the stage that compiles the map, the game's maps are the compiled ones.
    bool compiled = false;
    for (const StagePage& page : stages_)
        if (page.row->modeChoosesMapList) compiled = (*page.modes)(kModeNone).Value();
    lblMisc(kMapListTitle).SetCaption(compiled ? "Map (*.bsp)" : "Map (*.map)");
    const std::string extension = compiled ? ".bsp" : ".map";
    std::vector<std::string> names;
    mapFolders_.clear();
    for (const std::string& folder : folders) {
        // An unreadable folder lists nothing; the rest of the refresh keeps list, MapName and
        // caption consistent all the same.
        const std::optional<std::vector<std::string>> files = platform.FolderFiles(folder);
        if (!files) continue;
        for (const std::string& file : *files) {
            if (file.size() < 4 || file.compare(file.size() - 4, 4, extension) != 0) continue;
            std::string name = file.substr(0, file.size() - 4);
            if (mapFolders_.emplace(name, folder).second) names.push_back(std::move(name));
        }
    }
    lstMap->AddItems(std::move(names));
    for (int i = 0; hadSelection && i < lstMap->ListCount(); ++i) {
        if (lstMap->List(i) == remembered) {
            lstMap->SetListIndex(i);
            break;
        }
    }
    g.MapName = lstMap->Text();
    UpdateCaption();
}

std::string frmMain::SelectedMapsFolder() const {
    const auto found = lstMap->ListIndex() >= 0 ? mapFolders_.find(g.MapName) : mapFolders_.end();
    return found != mapFolders_.end() ? found->second : g.MapsFolder;
}

void frmMain::UpdateCaption() {
    window.SetCaption(g.MapName.empty() ? "Zarnith - (no map)" : "Zarnith - " + g.MapName);
    // Wherever the map changes, its caption follows, and so does its log.
    UpdateLogButton();
}

void frmMain::lstMap_Click() {
    g.MapName = lstMap->Text();
    UpdateCaption();
}

// Back from the editor, the maps saved there meanwhile are listed. A build holds on to its
// map and its list until it ends.
void frmMain::Form_Activate() {
    if (build_.State() != BuildState::Idle) return;
    // A data folder made meanwhile (the game's first run makes ~/.openarena/baseoa) or gone
    // changes the maps folder and the bots; the same one leaves the bots as they are.
    if (platform.Traits().gameFolderIsASetting) {
        const GamePaths game = GamePathsInUse(g, platform.Paths(), true);
        if (game.base.empty() || game.home.empty()) return RefreshMapList();
        const modRegistryAccess::GameDataPlace place =
            modRegistryAccess::DeriveGameData(platform, game, g.DataFolderChoice);
        if (place.mapsFolder != g.MapsFolder || place.otherMapsFolders != g.OtherMapsFolders) {
            DeriveGameData();
            RefreshDataFolders();
            ShowGamePaths();
        }
    }
    RefreshMapList();
}

void frmMain::lstMap_DblClick() {
    RefreshMapList();
}

}  // namespace zarnith
