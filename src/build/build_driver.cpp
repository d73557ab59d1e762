// Build, Exit and Cancel, and the hand-over from the composed commands to one runner.
#include "window/frm_main.h"

namespace zarnith {

void frmMain::cmdZarnith_Click(int index) {
    if (index == 1) {
        Unload();
        return;
    }
    if (index != 0) return;
    if (lstMap->ListIndex() == -1) {
        platform.MsgBox("Please select a map to compile", MsgBoxButtons::OK, "Zarnith");
        return;
    }
    for (std::size_t s = 0; s < stages_.size(); ++s) {
        const StagePage& page = stages_[s];
        lblCompile(static_cast<int>(s))
            .SetCaption(page.stage + ((*page.modes)(0).Value() ? " N/A" : " ?"));
    }
    window.SetHeightTwips(optBatch(1).Value() ? 5475 : 5250);
    BuildMap();
}

void frmMain::cmdCancel_Click() {
    g.CancelBuild = kTrue;
}

void frmMain::BuildMap() {
    // A failing step is skipped and the build goes on; a runner ends at its failing step.
    try {
        ComposeStageCommands();
    } catch (const RuntimeError&) {
    }
    try {
        ComposeLaunchCommand();
    } catch (const RuntimeError&) {
    }
    try {
        if (optBatch(0).Value())
            RunBatchFile();
        else
            RunStages();
    } catch (const RuntimeError&) {
    }
}

}  // namespace zarnith
