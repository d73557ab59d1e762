// The Settings page's program locations, game folder and game data folder.
#include <cctype>

#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith {

void frmMain::cmdChangePath_Click(int index) {
    using namespace modRegistryAccess;
    if (index < 0 || index > 2) return;
    const ProgramRow& row = kPrograms[static_cast<std::size_t>(index)];
    const ProgramDialog& dialog = row.Dialog(platform.Paths());
    const std::string path =
        GetProgramPath(platform, *dlgFind, true, kProgramLocationsKey, row.valueName,
                       dialog.fileName, dialog.dialogTitle, dialog.filter, g.*row.path);
    g.*row.path = path;
    if (index == kQuake3Path) {
        DeriveGameData();
        RefreshDataFolders();
        RefreshMapList();
    }
    txtPath(index).SetText(g.*row.path);
}

void frmMain::cmdGameFolder_Click() {
    const OpenFileResult answer =
        platform.ShowFolder({"Choose the game folder", GameFolderInUse(g, platform.Paths())});
    if (answer.kind != OpenFileResult::Kind::Chosen || answer.fileName.empty()) return;
    // Stored as soon as chosen, as a program's location is, and told when it cannot be.
    using namespace modRegistryAccess;
    g.GameFolderSetting = answer.fileName;
    if (const long error = RegWriteStringResult(platform, kHkeyCurrentUser, kProgramLocationsKey,
                                                kGameFolderValue, g.GameFolderSetting))
        platform.MsgBox(UnstoredLocationText(g.GameFolderSetting, kProgramLocationsKey, error),
                        MsgBoxButtons::OK, "Zarnith");
    ShowGameFolder();
    DeriveGameData();
    RefreshDataFolders();
    RefreshMapList();
}

void frmMain::ShowGameFolder() {
    if (!lblGameFolder) return;
    lblGameFolder->SetCaption(g.GameFolderSetting);
    // The whole path, where the label has to cut it short.
    lblGameFolder->SetToolTipText(g.GameFolderSetting);
}

void frmMain::DeriveGameData() {
    const std::string gameFolder = GameFolderInUse(g, platform.Paths());
    // A path without a folder leaves the maps folder and the bots as they were.
    if (gameFolder.empty()) return;
    const modRegistryAccess::GameDataPlace place =
        modRegistryAccess::DeriveGameData(platform, gameFolder, g.DataFolderChoice);
    g.DataFolder = place.dataFolder;
    g.MapsFolder = place.mapsFolder;
    RefreshBotRoster();
}

void frmMain::RefreshDataFolders() {
    using namespace modRegistryAccess;
    const std::string gameFolder = GameFolderInUse(g, platform.Paths());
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
    // The item already in use (spelt as stored or as listed) is no new choice: nothing is
    // stored or read again, as the list itself takes none.
    auto lower = [](std::string word) {
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word;
    };
    if (lower(choice) == lower(g.DataFolderChoice)) return;
    // Stored as soon as chosen, as a program's location is.
    g.DataFolderChoice = choice;
    modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                      modRegistryAccess::kProgramLocationsKey,
                                      modRegistryAccess::kGameDataValue, choice);
    DeriveGameData();
    RefreshMapList();
}

}  // namespace zarnith
