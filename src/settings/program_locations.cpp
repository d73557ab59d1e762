// The three programs' locations: asked for when missing, stored as soon as chosen.
#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith::modRegistryAccess {

const ProgramRow kPrograms[3] = {
    {&modGlobals::Quake3Exe, "quake3", "quake3.exe", "Please Find QUAKE3.EXE",
     "Quake3 Executable (quake3.exe)|quake3.exe"},
    {&modGlobals::Q3MapExe, "q3map", "q3map.exe", "Please Find Q3MAP.EXE",
     "Q3Map Executable (q3map.exe)|q3map.exe|Other Executable (*.exe)|*.exe"},
    {&modGlobals::BspcExe, "bspc", "bspc.exe", "Please Find BSPC.EXE",
     "Bspc Executable (Bspc.exe)|bspc.exe|Other Executable (*.exe)|*.exe"},
};

std::string DeriveMapsFolder(const std::string& quake3Exe) {
    if (quake3Exe.size() < 10) throw RuntimeError(5, "Invalid procedure call or argument");
    return GameFolder(quake3Exe) + "baseq3\\maps\\";
}

std::string GetProgramPath(frmMain& form, bool askAlways, const std::string& keyPath,
                           const std::string& valueName, const std::string& fileName,
                           const std::string& dialogTitle, const std::string& filter,
                           const std::optional<std::string>& holding) {
    Platform& platform = form.platform;
    std::string held =
        holding ? *holding : RegReadString(platform, kHkeyCurrentUser, keyPath, valueName);
    try {
        if (!askAlways && platform.FileExists(held)) return held;
        for (;;) {
            CommonDialog& dlg = *form.dlgFind;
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

namespace zarnith {

void frmMain::cmdChangePath_Click(int index) {
    using namespace modRegistryAccess;
    if (index < 0 || index > 2) return;
    const ProgramRow& row = kPrograms[index];
    const std::string path = GetProgramPath(*this, true, kProgramLocationsKey, row.valueName,
                                            row.fileName, row.dialogTitle, row.filter, g.*row.path);
    g.*row.path = path;
    if (index == kQuake3Path) {
        // A path too short to hold a game folder leaves the maps folder as it was.
        if (g.Quake3Exe.size() >= 10) g.MapsFolder = DeriveMapsFolder(g.Quake3Exe);
        RefreshMapList();
    }
    txtPath(index).SetText(g.*row.path);
}

}  // namespace zarnith
