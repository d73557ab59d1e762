// The Settings page's program locations and game data folder.
#include <cctype>

#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith {

void frmMain::cmdChangePath_Click(int index) {
    using namespace modRegistryAccess;
    if (index < 0 || index > 2) return;
    const ProgramRow& row = kPrograms[static_cast<std::size_t>(index)];
    const std::string path =
        GetProgramPath(platform, *dlgFind, true, kProgramLocationsKey, row.valueName, row.fileName,
                       row.dialogTitle, row.filter, g.*row.path);
    g.*row.path = path;
    if (index == kQuake3Path) {
        DeriveGameData();
        RefreshDataFolders();
        RefreshMapList();
    }
    txtPath(index).SetText(g.*row.path);
}

void frmMain::DeriveGameData() {
    // A path without a folder leaves the maps folder and the bots as they were.
    if (GameFolder(g.Quake3Exe, platform.Paths()).empty()) return;
    const modRegistryAccess::GameDataPlace place =
        modRegistryAccess::DeriveGameData(platform, g.Quake3Exe, g.DataFolderChoice);
    g.DataFolder = place.dataFolder;
    g.MapsFolder = place.mapsFolder;
    RefreshBotRoster();
}

void frmMain::RefreshDataFolders() {
    using namespace modRegistryAccess;
    const std::string gameFolder = GameFolder(g.Quake3Exe, platform.Paths());
    std::vector<std::string> items = DataFolderChoices(platform, gameFolder);
    // Named by what it stands for now; no folder's name holds a colon.
    automaticItem_ = "(automatic: " + GameDataFolder(platform, gameFolder) + ")";
    items.push_back(automaticItem_);
    // Filling and selecting by code is no choice of the user's: nothing is stored then.
    fillingDataFolders_ = true;
    lstDataFolder->Clear();
    lstDataFolder->AddItems(std::move(items));
    // The choice where it is offered, as DataFolderInUse takes it; else the automatic item.
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    int shown = -1;
    for (int i = 0; i < lstDataFolder->ListCount(); ++i) {
        const std::string& item = lstDataFolder->List(i);
        if (item == automaticItem_ && shown < 0) shown = i;
        if (item != automaticItem_ && !g.DataFolderChoice.empty() &&
            lower(item) == lower(g.DataFolderChoice))
            shown = i;
    }
    lstDataFolder->SetListIndex(shown);
    fillingDataFolders_ = false;
}

void frmMain::lstDataFolder_Click() {
    if (fillingDataFolders_) return;
    const std::string text = lstDataFolder->Text();
    const std::string choice = text == automaticItem_ ? std::string() : text;
    // Stored as soon as chosen, as a program's location is.
    if (choice != g.DataFolderChoice) {
        g.DataFolderChoice = choice;
        modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                          modRegistryAccess::kProgramLocationsKey,
                                          modRegistryAccess::kGameDataValue, choice);
    }
    DeriveGameData();
    RefreshMapList();
}

}  // namespace zarnith
