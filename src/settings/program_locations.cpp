// The three programs' locations: asked for when missing, stored as soon as chosen.
#include <algorithm>
#include <cctype>

#include "platform/controls/controls.h"
#include "settings/registry_access.h"

namespace zarnith::modRegistryAccess {

std::string GameDataFolder(Platform& platform, const std::string& gameFolder) {
    // Without a game folder the names would be looked for in the current folder.
    if (gameFolder.empty()) return "baseq3";
    for (const char* folder : {"baseq3", "baseoa"})
        if (platform.FolderFiles(ChildPath(gameFolder, folder, platform.Paths()))) return folder;
    return "baseq3";
}

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& lowerName, const std::string& end) {
    return lowerName.size() >= end.size() &&
           lowerName.compare(lowerName.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::vector<std::string> DataFolderChoices(Platform& platform, const std::string& gameFolder) {
    std::vector<std::string> choices;
    if (gameFolder.empty()) return choices;
    for (const std::string& name :
         platform.FolderSubfolders(gameFolder).value_or(std::vector<std::string>{})) {
        const std::string folder = ChildPath(gameFolder, name, platform.Paths());
        const auto inner = platform.FolderSubfolders(folder).value_or(std::vector<std::string>{});
        const auto files = platform.FolderFiles(folder).value_or(std::vector<std::string>{});
        const bool maps = std::any_of(inner.begin(), inner.end(),
                                      [](const std::string& n) { return Lower(n) == "maps"; });
        const bool archive = std::any_of(files.begin(), files.end(), [](const std::string& n) {
            return EndsWith(Lower(n), ".pk3");
        });
        if (maps || archive) choices.push_back(name);
    }
    return choices;
}

std::string DataFolderInUse(Platform& platform, const std::string& gameFolder,
                            const std::string& choice) {
    if (!choice.empty())
        for (const std::string& offered : DataFolderChoices(platform, gameFolder))
            if (Lower(offered) == Lower(choice)) return offered;
    return GameDataFolder(platform, gameFolder);
}

GameDataPlace DeriveGameData(Platform& platform, const std::string& gameFolder,
                             const std::string& choice) {
    if (gameFolder.empty()) throw RuntimeError(5, "Invalid procedure call or argument");
    GameDataPlace place;
    place.dataFolder = DataFolderInUse(platform, gameFolder, choice);
    place.mapsFolder = MapsFolderIn(gameFolder, place.dataFolder, platform.Paths());
    return place;
}

std::string ProposedGameFolder(Platform& platform, const std::string& gameProgram) {
    const PathStyle style = platform.Paths();
    const std::string own = GameFolder(gameProgram, style);
    if (!own.empty())
        for (const char* folder : {"baseq3", "baseoa"})
            if (platform.FolderFiles(ChildPath(own, folder, style)))
                return FolderWithoutEnd(own, style);
    const std::string name = Lower(gameProgram.substr(own.size()));
    const char* engineHome = name.rfind("openarena", 0) == 0 ? ".openarena" : ".q3a";
    return ChildPath(platform.HomeFolder(), engineHome, style);
}

std::string UnstoredLocationText(const std::string& location, const std::string& keyPath,
                                 long error) {
    return "The location " + location + " could not be stored: HKEY_CURRENT_USER\\" + keyPath +
           " could not be written (" + RegistryErrorText(error) +
           "). Zarnith uses it until it closes, but its next start will not know it.\r\nMake "
           "the key writable for your account, then choose it again.";
}

std::string GetProgramPath(Platform& platform, CommonDialog& dlg, bool askAlways,
                           const std::string& keyPath, const std::string& valueName,
                           const std::string& fileName, const std::string& dialogTitle,
                           const std::string& filter, const std::optional<std::string>& holding) {
    const std::string held =
        holding ? *holding : RegReadString(platform, kHkeyCurrentUser, keyPath, valueName);
    // What the dialog gave last; taken only once it is there, so that a cancel keeps the
    // location held, which is the one stored.
    std::string chosen = held;
    try {
        if (!askAlways && platform.FileExists(held)) return held;
        for (;;) {
            dlg.dialogTitle = dialogTitle;
            dlg.fileName = fileName;
            dlg.filter = filter;
            dlg.flags = 0x804;
            dlg.cancelError = true;
            dlg.initDir = chosen;
            OpenFileResult result = platform.ShowOpen(
                {dlg.dialogTitle, dlg.fileName, dlg.filter, dlg.flags, dlg.initDir});
            if (result.kind == OpenFileResult::Kind::Failed)
                throw RuntimeError(result.errorNumber, result.errorDescription);
            if (result.kind == OpenFileResult::Kind::Cancelled) {
                if (askAlways) return held;
                MsgBoxResult answer = platform.MsgBox(
                    "You must set the program paths before running Zarnith.\r\n"
                    "Do you want to continue?\r\n\r\n"
                    "If you choose no you can set up Zarnith next time you run it.",
                    MsgBoxButtons::YesNo, "Zarnith");
                if (answer == MsgBoxResult::No) platform.End();
                continue;
            }
            dlg.fileName = result.fileName;
            chosen = dlg.fileName;
            if (platform.FileExists(chosen)) break;
        }
    } catch (const RuntimeError& error) {
        platform.MsgBox(std::to_string(error.number()) + ": " + error.what() +
                            "\r\n\r\nThis program will now terminate...",
                        MsgBoxButtons::OK, "Zarnith");
        platform.End();
    }
    // Used all the same: it is the user's choice, and the box says that it is not kept.
    if (const long error =
            RegWriteStringResult(platform, kHkeyCurrentUser, keyPath, valueName, chosen))
        platform.MsgBox(UnstoredLocationText(chosen, keyPath, error), MsgBoxButtons::OK, "Zarnith");
    return chosen;
}

}  // namespace zarnith::modRegistryAccess
