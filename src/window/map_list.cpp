// The map list, the map name and the caption.
#include <algorithm>
#include <cctype>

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
    std::vector<std::string> queue;
    for (int i : lstMap->SelectedIndices()) queue.push_back(lstMap->List(i));
    lstMap->Clear();
    // Without the stage that compiles the map, the game's maps are the compiled ones.
    bool compiled = false;
    for (const StagePage& page : stages_)
        if (page.row->modeChoosesMapList) compiled = (*page.modes)(kModeNone).Value();
    lblMisc(kMapListTitle).SetCaption(compiled ? kCompiledMapsTitle : kSourceMapsTitle);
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
    // The maps selected stay selected, as many as are still listed.
    std::vector<int> kept;
    int caret = -1;
    for (int i = 0; queue.size() > 1 && i < lstMap->ListCount(); ++i) {
        if (std::find(queue.begin(), queue.end(), lstMap->List(i)) != queue.end())
            kept.push_back(i);
        if (lstMap->List(i) == remembered) caret = i;
    }
    if (!kept.empty()) lstMap->SetSelectedIndices(kept, caret);
    for (int i = 0; hadSelection && kept.empty() && i < lstMap->ListCount(); ++i) {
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

std::vector<QueuedMap> frmMain::SelectedQueue() const {
    std::vector<QueuedMap> queue;
    const std::vector<int> selected = lstMap->SelectedIndices();
    if (selected.size() < 2) return queue;
    for (int i : selected) {
        const std::string& name = lstMap->List(i);
        const auto found = mapFolders_.find(name);
        queue.push_back({found != mapFolders_.end() ? found->second : g.MapsFolder, name});
    }
    return queue;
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

namespace {

std::string Lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void frmMain::OpenMapFile(const std::string& path) {
    // The build goes on with its map; the list is locked until it ends.
    if (!lstMap->Enabled()) return;
    const PathStyle style = platform.Paths();
    // Windows names files without regard to letter case; Linux does not.
    auto same = [&](const std::string& a, const std::string& b) {
        return style == kPosixPaths ? a == b : Lowered(a) == Lowered(b);
    };
    const std::string folder = FolderOf(path, style);
    const std::string file = path.substr(folder.size());
    if (file.size() <= 4 || !same(file.substr(file.size() - 4), ".map")) {
        platform.MsgBox(path + " is no map: Zarnith builds .map files, as the editor saves them.",
                        MsgBoxButtons::OK, "Zarnith");
        return;
    }
    if (!platform.FileExists(path)) {
        platform.MsgBox("There is no map " + path + ".", MsgBoxButtons::OK, "Zarnith");
        return;
    }
    std::vector<std::string> folders{g.MapsFolder};
    folders.insert(folders.end(), g.OtherMapsFolders.begin(), g.OtherMapsFolders.end());
    const bool inMapsFolder =
        std::any_of(folders.begin(), folders.end(), [&](const std::string& maps) {
            if (maps.empty()) return false;
            return same(maps.back() == style.separator ? maps : maps + style.separator, folder);
        });
    if (!inMapsFolder) {
        platform.MsgBox(path + " is not in the maps folder. Zarnith builds the maps of " +
                            g.MapsFolder + ": save or copy the map there, then choose it.",
                        MsgBoxButtons::OK, "Zarnith");
        return;
    }
    RefreshMapList();
    const std::string name = file.substr(0, file.size() - 4);
    for (int i = 0; i < lstMap->ListCount(); ++i)
        if (same(lstMap->List(i), name)) return lstMap->SetListIndex(i);
    // Listed as .bsp files while Bsp is None, or gone meanwhile.
    platform.MsgBox(path +
                        " is not in the map list: with Bsp set to None the list shows the "
                        "compiled maps (.bsp).",
                    MsgBoxButtons::OK, "Zarnith");
}

void frmMain::Form_DropFiles(const std::vector<std::string>& paths) {
    // One map is chosen at a time: the first.
    if (!paths.empty()) OpenMapFile(paths.front());
}

}  // namespace zarnith
