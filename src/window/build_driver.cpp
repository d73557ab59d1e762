// Build, Exit and Cancel: the window read into a plan, handed to one runner.
#include <algorithm>

#include "options/numbers.h"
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
    if (!SomethingToRun()) return;
    if (RefuseMapName(g.MapName)) return;
    if (RefuseDataFolder(g.DataFolder, chkLaunch(kRunGame).Value() == 1)) return;
    for (const StagePage& page : stages_) {
        const StagePageValue value = ReadStagePage(page);
        if (value.mode != kModeCustom) continue;
        if (!OtherSwitchesAllowed(value.otherSwitches)) {
            platform.MsgBox(std::string("The other switches of ") + page.row->name +
                                " hold a double quote or a line break, which would change what "
                                "the command line means. Remove it and press Build again.\r\n" +
                                OtherSwitchesFound(value.otherSwitches),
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
    if (RefuseLongGameLine()) return;
    if (!AcceptDroppedNumbers()) return;
    for (const StagePage& page : stages_)
        page.timeLabel->SetCaption(page.row->name +
                                   std::string((*page.modes)(kModeNone).Value() ? " N/A" : " ?"));
    lblOutput->SetCaption("");
    const bool direct = optBatch(kNoBatch).Value();
    // The output pane shows only what a console window would have shown.
    const bool live = txtOutput && direct && optWindow(kShowCompileWindow).Value();
    if (txtOutput) {
        txtOutput->SetText("");
        txtOutput->SetVisible(live);
        // The pane's last line is the output line's; the pane takes its place.
        lblOutput->SetVisible(!live);
    }
    window.SetHeightTwips(live ? kLiveOutputHeightTwips : direct ? kDirectBuildHeightTwips : 5250);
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

// The engine would cut the line off unseen, losing the last bots, or a part of one.
bool frmMain::RefuseLongGameLine() {
    const LaunchValue launch = ReadLaunchPage();
    const std::size_t reads = BotsTheGameReads(launch, g.Quake3Exe, g.MapName, g.DataFolder);
    if (reads == launch.botsIn.size()) return false;
    const std::size_t length =
        EngineLineLength(LaunchCommand(launch, g.Quake3Exe, g.MapName, g.DataFolder), g.Quake3Exe);
    platform.MsgBox("With the " + std::to_string(launch.botsIn.size()) +
                        " bots of the Include list the game's command line would be " +
                        std::to_string(length) + " characters long, more than the game reads (" +
                        std::to_string(kEngineLineLimit) + "): it would take only the first " +
                        std::to_string(reads) +
                        " bots, so nothing was run.\r\nMove bots out of the Include list, then "
                        "build again.",
                    MsgBoxButtons::OK, "Zarnith");
    return true;
}

bool frmMain::RefuseDataFolder(const std::string& dataFolder, bool gameRuns) {
    std::string why;
    const bool control = std::any_of(dataFolder.begin(), dataFolder.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (const std::optional<std::string> received = ThroughAnsi(dataFolder)) {
        why =
            "its name has letters that the compile tools and the game cannot receive, since "
            "they take their command line in the system's ANSI code page; they would get \"" +
            *received + "\"";
    } else if (control || dataFolder.find('"') != std::string::npos) {
        why = "a double quote or a control character in its name cannot be put on a command line";
    } else if (gameRuns && IsModFolder(dataFolder) && dataFolder.find('+') != std::string::npos) {
        // Measured: the engine splits its command line at a '+' even between quotes, and
        // takes the name's first part for the folder.
        why =
            "the game splits its command line at a \"+\", even between quotes, and would "
            "take the part before it for the folder";
    }
    if (why.empty()) return false;
    platform.MsgBox("The game data folder \"" + dataFolder + "\" cannot be used: " + why +
                        ".\r\nRename the folder, or choose another game data folder on the "
                        "Settings page, then build again.",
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
    request.mapsFolder = SelectedMapsFolder();
    request.mapName = g.MapName;
    request.dataFolder = g.DataFolder;
    request.paths = platform.Paths();
    if (GameFolderIsASetting(request.paths)) {
        request.gamePaths = GamePathsInUse(g, request.paths);
        // q3map2's own home folder, as it makes it.
        if (const std::string home = platform.HomeFolder(); !home.empty())
            request.toolHome = ChildPath(home, ".q3a", request.paths) + request.paths.separator;
    }
    request.useBatch = optBatch(kUseBatch).Value();
    request.showCompileWindow = optWindow(kShowCompileWindow).Value();
    return request;
}

void frmMain::BuildMap() {
    const BuildPlan plan = PlanBuild(ReadBuildRequest());
    // The composed commands keep the names the program has always given them.
    for (const PlannedStage& stage : plan.stages) g.*stage.row->command = stage.command;
    g.LaunchCommand = plan.gameCommand;
    lastMap_ = g.MapName;
    building_ = true;
    modRegistryAccess::HoldStore(*this);
    struct Ended {
        frmMain& form;
        ~Ended() {
            form.building_ = false;
            modRegistryAccess::ReleaseStore(form);
        }
    } ended{*this};
    if (plan.useBatch)
        BatchRunner(platform, plan, *this).Run();
    else
        DirectRunner(platform, plan, *this).Run();
    UpdateLogButton();
    if (closeAfterBuild_) {
        closeAfterBuild_ = false;
        Unload();
    }
}

bool frmMain::SomethingToRun() {
    const BuildPlan plan = PlanBuild(ReadBuildRequest());
    if (!plan.gameCommand.empty()) return true;
    for (const PlannedStage& stage : plan.stages)
        if (!stage.command.empty()) return true;
    platform.MsgBox(
        "There is nothing to build: every stage is set to None and \"Run Quake after build\" "
        "is not ticked.\r\nChoose Normal or Custom for a stage, or tick \"Run Quake after "
        "build\" on the Launch Options page, then press Build again.",
        MsgBoxButtons::OK, "Zarnith");
    return false;
}

bool frmMain::AcceptDroppedNumbers() {
    std::string lines;
    for (const StagePage& page : stages_)
        for (const std::string& line : DroppedNumbers(ReadStagePage(page)))
            lines += std::string(page.row->name) + " " + line + "\r\n";
    if (lines.empty()) return true;
    return platform.MsgBox(
               "These ticked switches have no number the tool can take, so they "
               "would be left out of the command line:\r\n" +
                   lines + "Build without them?",
               MsgBoxButtons::YesNo, "Zarnith") == MsgBoxResult::Yes;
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

// The box shows its end, the latest lines, as a console window does: the caret at the last
// line's start, so that a long line does not scroll the others out of view sideways.
void frmMain::ShowOutput(const std::string& text) {
    if (!txtOutput) return;
    txtOutput->SetText(text);
    const std::size_t lastLine = text.rfind("\r\n");
    txtOutput->SetSelection(
        lastLine == std::string::npos ? 0 : Utf16Units(text.substr(0, lastLine + 2)), 0);
}

void frmMain::ShowRunning(bool running) {
    running_ = running;
    if (running) {
        cmdZarnith(kBuildButton).SetVisible(false);
        cmdCancel->SetVisible(true);
        window.SetPointer(MousePointer::Hourglass);
    } else {
        // Build shows before Cancel hides, so that one of them is always there.
        window.SetPointer(MousePointer::Default);
        cmdZarnith(kBuildButton).SetVisible(true);
        cmdCancel->SetVisible(false);
        // The report may name the log: it can be opened from here at once.
        UpdateLogButton();
    }
}

void frmMain::Tell(const std::string& text) {
    platform.MsgBox(text, MsgBoxButtons::OK, "Zarnith");
}

bool frmMain::Confirm(const std::string& text) {
    return platform.MsgBox(text, MsgBoxButtons::YesNoDefaultNo, "Zarnith") == MsgBoxResult::Yes;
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
