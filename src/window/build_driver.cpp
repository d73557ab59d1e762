// Build, Exit and Cancel: the window read into a plan, handed to one runner.
#include "runner/batch_runner.h"
#include "runner/direct_runner.h"
#include "settings/registry_access.h"
#include "shared/decimal.h"
#include "window/frm_main.h"

namespace zarnith {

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
    if (RefuseMapName(g.MapName)) return;
    for (const StagePage& page : stages_) {
        const StagePageValue value = ReadStagePage(page);
        if (value.mode != kModeCustom) continue;
        if (!OtherSwitchesAllowed(value.otherSwitches)) {
            platform.MsgBox(std::string("The other switches of ") + page.row->name +
                                " hold a double quote or a line break, which would change what "
                                "the command line means. Remove it and press Build again.",
                            MsgBoxButtons::OK, "Zarnith");
            return;
        }
        const std::string text = TrimBlanks(value.otherSwitches);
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
    for (const StagePage& page : stages_)
        page.timeLabel->SetCaption(page.row->name +
                                   std::string((*page.modes)(kModeNone).Value() ? " N/A" : " ?"));
    lblOutput->SetCaption("");
    window.SetHeightTwips(optBatch(kNoBatch).Value() ? kDirectBuildHeightTwips : 5250);
    BuildMap();
}

// The compile tools and the game take their command lines through the ANSI code page.
std::optional<std::string> frmMain::ThroughAnsi(const std::string& text) {
    bool lacking = false;
    const std::string received =
        platform.FromAnsi(platform.WideCharToMultiByte(CodePage::Ansi, text, lacking));
    if (!lacking) return std::nullopt;
    return received;
}

bool frmMain::RefuseMapName(const std::string& mapName) {
    const std::optional<std::string> received = ThroughAnsi(mapName);
    if (!received) return false;
    platform.MsgBox("The map \"" + mapName +
                        "\" cannot be built: its name has letters that the compile tools cannot "
                        "receive, since they take their command line in the system's ANSI code "
                        "page; they would get \"" +
                        *received +
                        "\".\r\nRename the map with letters of that code page, then build again.",
                    MsgBoxButtons::OK, "Zarnith");
    return true;
}

void frmMain::cmdCancel_Click() {
    g.CancelBuild = kTrue;
}

BuildRequest frmMain::ReadBuildRequest() const {
    BuildRequest request;
    for (const StagePage& page : stages_) {
        request.pages.push_back(ReadStagePage(page));
        request.previousCommands.push_back(g.*page.row->command);
    }
    request.launch = ReadLaunchPage();
    request.programs = Locations();
    request.mapsFolder = g.MapsFolder;
    request.mapName = g.MapName;
    request.dataFolder = modRegistryAccess::GameDataFolder(platform, GameFolder(g.Quake3Exe));
    request.useBatch = optBatch(kUseBatch).Value();
    request.showCompileWindow = optWindow(kShowCompileWindow).Value();
    return request;
}

void frmMain::BuildMap() {
    const BuildPlan plan = PlanBuild(ReadBuildRequest());
    // The composed commands keep the names the program has always given them.
    for (const PlannedStage& stage : plan.stages) g.*stage.row->command = stage.command;
    g.LaunchCommand = plan.gameCommand;
    if (plan.useBatch)
        BatchRunner(platform, plan, *this).Run();
    else
        DirectRunner(platform, plan, *this).Run();
}

void frmMain::ShowStageTime(const StageRow& stage, const std::string& caption) {
    for (const StagePage& page : stages_)
        if (page.row == &stage) page.timeLabel->SetCaption(caption);
}

void frmMain::MarkStage(const StageRow& stage, bool running) {
    for (const StagePage& page : stages_) {
        if (page.row != &stage) continue;
        page.timeLabel->SetBackColor(running ? kHighlight : kButtonFace);
        page.timeLabel->SetForeColor(running ? kHighlightText : kButtonText);
    }
}

void frmMain::ShowOutputLine(const std::string& line) {
    lblOutput->SetCaption(line);
}

void frmMain::ShowRunning(bool running) {
    if (running) {
        cmdZarnith(kBuildButton).SetVisible(false);
        cmdCancel->SetVisible(true);
        window.SetPointer(MousePointer::Hourglass);
    } else {
        // Build shows before Cancel hides, so that one of them is always there.
        window.SetPointer(MousePointer::Default);
        cmdZarnith(kBuildButton).SetVisible(true);
        cmdCancel->SetVisible(false);
    }
}

void frmMain::Tell(const std::string& text) {
    platform.MsgBox(text, MsgBoxButtons::OK, "Zarnith");
}

bool frmMain::CancelPressed() {
    return g.CancelBuild != kFalse;
}

void frmMain::ClearCancel() {
    g.CancelBuild = kFalse;
}

bool frmMain::Closed() {
    return unloaded_;
}

bool frmMain::GameWanted() {
    return chkLaunch(kRunGame).Value() == 1;
}

}  // namespace zarnith

namespace zarnith {

// The compile-window choice applies to the direct runner only.
void frmMain::optBatch_Click(int index) {
    for (auto [i, opt] : optWindow.Members()) opt->SetEnabled(index == kNoBatch);
}

}  // namespace zarnith
