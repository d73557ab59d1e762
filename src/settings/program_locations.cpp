// The three programs' locations: asked for when missing, stored as soon as chosen.
#include "platform/controls/controls.h"
#include "settings/registry_access.h"

namespace zarnith::modRegistryAccess {

std::string GameDataFolder(Platform& platform, const std::string& gameFolder) {
    for (const char* folder : {"baseq3", "baseoa"})
        if (platform.FolderFiles(gameFolder + folder)) return folder;
    return "baseq3";
}

std::string DeriveMapsFolder(Platform& platform, const std::string& quake3Exe) {
    const std::string gameFolder = GameFolder(quake3Exe);
    if (gameFolder.empty()) throw RuntimeError(5, "Invalid procedure call or argument");
    return gameFolder + GameDataFolder(platform, gameFolder) + "\\maps\\";
}

std::string GetProgramPath(Platform& platform, CommonDialog& dlg, bool askAlways,
                           const std::string& keyPath, const std::string& valueName,
                           const std::string& fileName, const std::string& dialogTitle,
                           const std::string& filter, const std::optional<std::string>& holding) {
    std::string held =
        holding ? *holding : RegReadString(platform, kHkeyCurrentUser, keyPath, valueName);
    try {
        if (!askAlways && platform.FileExists(held)) return held;
        for (;;) {
            dlg.dialogTitle = dialogTitle;
            dlg.fileName = fileName;
            dlg.filter = filter;
            dlg.flags = 0x804;
            dlg.cancelError = true;
            dlg.initDir = held;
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
            held = dlg.fileName;
            if (platform.FileExists(held)) break;
        }
    } catch (const RuntimeError& error) {
        platform.MsgBox(std::to_string(error.number()) + ": " + error.what() +
                            "\r\n\r\nThis program will now terminate...",
                        MsgBoxButtons::OK, "Zarnith");
        platform.End();
    }
    RegWriteString(platform, kHkeyCurrentUser, keyPath, valueName, held);
    return held;
}

}  // namespace zarnith::modRegistryAccess
