// Build, Exit and Cancel, and the hand-over from the composed commands to one runner.
#include "options/stage_command.h"
#include "shared/decimal.h"
#include "window/frm_main.h"

namespace zarnith {

// Every refusal comes before the first change to the window, so a refused build leaves the
// captions and the height as they were.
void frmMain::cmdZarnith_Click(int index) {
    if (index == kExitButton) {
        Unload();
        return;
    }
    if (index != kBuildButton) return;
    if (lstMap->ListIndex() == -1) {
        platform.MsgBox("Please select a map to compile", MsgBoxButtons::OK, "Zarnith");
        return;
    }
    if (RefuseMapName()) return;
    for (const StagePage& page : stages_) {
        const StagePageValue value = ReadStagePage(page);
        // Switches left on a page in another mode are not checked and cannot hold up the build.
        if (value.mode != kModeCustom) continue;
        if (!OtherSwitchesAllowed(value.otherSwitches)) {
            platform.MsgBox(std::string("The other switches of ") + page.row->name +
                                " hold a double quote or a line break, which would change what "
                                "the command line means. Remove it and press Build again.",
                            MsgBoxButtons::OK, "Zarnith");
            return;
        }
        const std::string text = TrimBlanks(value.otherSwitches);
        // A value here means a loss: it is the text as the tools would get it, shown beside what
        // was typed.
        if (const std::optional<std::string> received = ThroughAnsi(text)) {
            platform.MsgBox(std::string("The other switches of ") + page.row->name +
                                " hold letters that the compile tools cannot receive, since "
                                "they take their command line in the system's ANSI code page; "
                                "they would get \"" +
                                *received + "\" instead of \"" + text +
                                "\".\r\nWrite them with letters of that code page, then build "
                                "again.",
                            MsgBoxButtons::OK, "Zarnith");
            return;
        }
    }
    // A stage that is switched off gets a caption like "Vis N/A", the others one like "Vis ?".
    for (const StagePage& page : stages_)
        page.timeLabel->SetCaption(page.row->name +
                                   std::string((*page.modes)(kModeNone).Value() ? " N/A" : " ?"));
    // The two heights differ by 225 twips, which is 15 pixels at 96 dpi.
    window.SetHeightTwips(optBatch(kNoBatch).Value() ? 5475 : 5250);
    BuildMap();
}

// The compile tools and the game take their command lines through the ANSI code page.
std::optional<std::string> frmMain::ThroughAnsi(const std::string& text) {
    // Sends the text to the ANSI code page and back. Nothing returned means that it arrives whole;
    // under code page 1252 a Cyrillic letter has no place, so the changed text is returned for the
    // message.
    bool lacking = false;
    const std::string received =
        platform.FromAnsi(platform.WideCharToMultiByte(CodePage::Ansi, text, lacking));
    if (!lacking) return std::nullopt;
    return received;
}

bool frmMain::RefuseMapName() {
    const std::optional<std::string> received = ThroughAnsi(g.MapName);
    if (!received) return false;
    platform.MsgBox("The map \"" + g.MapName +
                        "\" cannot be built: its name has letters that the compile tools cannot "
                        "receive, since they take their command line in the system's ANSI code "
                        "page; they would get \"" +
                        *received +
                        "\".\r\nRename the map with letters of that code page, then build again.",
                    MsgBoxButtons::OK, "Zarnith");
    return true;
}

void frmMain::cmdCancel_Click() {
    // Just sets a flag and touches no process, so a running build ends only when the code that
    // runs it looks at the flag.
    g.CancelBuild = kTrue;
}

void frmMain::BuildMap() {
    // A failing step is skipped and the build goes on; a runner ends at its failing step.
    try {
        // Both compose steps come before the run, which works from what they leave behind. Each
        // has a try of its own, so that a RuntimeError in one does not jump over the next; other
        // exceptions still leave BuildMap.
        ComposeStageCommands();
    } catch (const RuntimeError&) {
    }
    try {
        ComposeLaunchCommand();
    } catch (const RuntimeError&) {
    }
    try {
        if (optBatch(kUseBatch).Value())
            RunBatchFile();
        else
            RunStages();
    } catch (const RuntimeError&) {
    }
}

}  // namespace zarnith
