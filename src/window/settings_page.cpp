// The Settings page's program locations.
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
        // A path without a folder leaves the maps folder and the bots as they were.
        if (!GameFolder(g.Quake3Exe).empty()) {
            g.MapsFolder = DeriveMapsFolder(platform, g.Quake3Exe);
            RefreshBotRoster();
        }
        RefreshMapList();
    }
    txtPath(index).SetText(g.*row.path);
}

}  // namespace zarnith
