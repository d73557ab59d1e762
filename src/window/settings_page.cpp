// The Settings page's program locations, the game's paths and its data folder.
#include <cctype>

#include "settings/registry_access.h"
#include "shared/decimal.h"
#include "window/frm_main.h"

namespace zarnith {

void frmMain::cmdChangePath_Click(int index) {
    using namespace modRegistryAccess;
    if (index < 0 || index > 2) return;
    const ProgramRow& row = kPrograms[static_cast<std::size_t>(index)];
    const ProgramDialog& dialog = row.Dialog(platform.Paths());
    UseProgramPath(index,
                   GetProgramPath(platform, *dlgFind, true, kProgramLocationsKey, row.valueName,
                                  dialog.fileName, dialog.dialogTitle, dialog.filter, g.*row.path));
}

void frmMain::UseProgramPath(int index, const std::string& path) {
    const ProgramRow& row = kPrograms[static_cast<std::size_t>(index)];
    g.*row.path = path;
    if (row.id == Program::MapCompiler) ShowCompilerSwitches();
    if (index == kQuake3Path) {
        DeriveGameData();
        ShowGamePaths();
        RefreshDataFolders();
        RefreshMapList();
    }
    txtPath(index).SetText(g.*row.path);
}

void frmMain::txtPath_LostFocus(int index) {
    using namespace modRegistryAccess;
    if (index < 0 || index > 2) return;
    const ProgramRow& row = kPrograms[static_cast<std::size_t>(index)];
    // Blanks pasted with a path are no part of it.
    const std::string typed = TrimBlanks(txtPath(index).Text());
    if (typed == g.*row.path) {
        txtPath(index).SetText(typed);
        return;
    }
    // As the dialog takes only a file that is there; the box says so, since no dialog asks
    // again.
    if (!platform.FileExists(typed)) {
        platform.MsgBox(
            (typed.empty() ? std::string("No location was given") : "There is no file " + typed) +
                ".\r\nZarnith keeps using " + g.*row.path + ".",
            MsgBoxButtons::OK, "Zarnith");
        txtPath(index).SetText(g.*row.path);
        return;
    }
    StoreProgramPath(platform, kProgramLocationsKey, row.valueName, typed);
    UseProgramPath(index, typed);
}

void frmMain::cmdGamePath_Click(bool home) {
    std::string& setting = home ? g.HomePathSetting : g.BasePathSetting;
    const GamePaths inUse =
        GamePathsInUse(g, platform.Paths(), platform.Traits().gameFolderIsASetting);
    const OpenFileResult answer = platform.ShowFolder(
        {home ? "Choose the game's home path, where your own maps and data go"
              : "Choose the game's base path, where the game's own data are installed",
         home ? inUse.home : inUse.base});
    if (answer.kind != OpenFileResult::Kind::Chosen || answer.fileName.empty()) return;
    // Stored as soon as chosen, as a program's location is, and told when it cannot be.
    using namespace modRegistryAccess;
    setting = answer.fileName;
    const std::string& value = home ? kGameHomePathValue : kGameBasePathValue;
    if (const long error =
            RegWriteStringResult(platform, kHkeyCurrentUser, kProgramLocationsKey, value, setting))
        platform.MsgBox(UnstoredLocationText(setting, kProgramLocationsKey, error),
                        MsgBoxButtons::OK, "Zarnith");
    DeriveGameData();
    ShowGamePaths();
    RefreshDataFolders();
    RefreshMapList();
}

void frmMain::ShowGamePaths() {
    // The whole path in the tool tip, where the label has to cut it short.
    for (auto [label, path] :
         {std::pair{lblBasePath, &g.BasePathSetting}, std::pair{lblHomePath, &g.HomePathSetting}}) {
        if (!label) continue;
        label->SetCaption(*path);
        label->SetToolTipText(*path);
    }
    if (!lblMapsPlace) return;
    const std::string& folder = g.MapsFolder;
    // Below the user's home folder the short form, as the shells write it.
    std::string shown = folder;
    const std::string home = platform.HomeFolder();
    if (!home.empty() && shown.rfind(home + platform.Paths().separator, 0) == 0)
        shown = "~" + shown.substr(home.size());
    lblMapsPlace->SetCaption(folder.empty() ? std::string() : "Put your maps in " + shown);
    lblMapsPlace->SetToolTipText(folder);
}

bool frmMain::DeriveGameData() {
    const GamePaths game =
        GamePathsInUse(g, platform.Paths(), platform.Traits().gameFolderIsASetting);
    // A path without a folder leaves the maps folder and the bots as they were.
    if (game.base.empty() || game.home.empty()) return false;
    const modRegistryAccess::GameDataPlace place =
        modRegistryAccess::DeriveGameData(platform, game, g.DataFolderChoice);
    g.DataFolder = place.dataFolder;
    g.MapsFolder = place.mapsFolder;
    g.OtherMapsFolders = place.otherMapsFolders;
    RefreshBotRoster();
    return true;
}

void frmMain::RefreshDataFolders() {
    using namespace modRegistryAccess;
    const GamePaths game =
        GamePathsInUse(g, platform.Paths(), platform.Traits().gameFolderIsASetting);
    std::vector<std::string> items = DataFolderChoices(platform, game);
    // Named by what it stands for now; no folder's name holds a colon.
    automaticItem_ = "(automatic: " + GameDataFolder(platform, game) + ")";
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
    ShowGamePaths();
    RefreshMapList();
}

}  // namespace zarnith
