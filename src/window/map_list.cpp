// The map list, the map name and the caption.
#include "window/frm_main.h"

namespace zarnith {

void frmMain::RefreshMapList() {
    // An unreadable folder lists nothing; the rest of the refresh keeps list, MapName and
    // caption consistent all the same.
    std::optional<std::vector<std::string>> files = platform.FolderFiles(g.MapsFolder);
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
    if (files) {
        for (const std::string& file : *files) {
            if (file.size() >= 4 && file.compare(file.size() - 4, 4, extension) == 0)
                names.push_back(file.substr(0, file.size() - 4));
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
    if (!building_) RefreshMapList();
}

void frmMain::lstMap_DblClick() {
    RefreshMapList();
}

}  // namespace zarnith
