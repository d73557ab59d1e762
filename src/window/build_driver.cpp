// Build, Exit and Cancel: the window read into a plan, handed to one runner.
#include "runner/stage_time.h"
#include "settings/registry_access.h"
#include "window/frm_main.h"

namespace zarnith {

void frmMain::cmdZarnith_Click(int index) {
    if (index == kExitButton) {
        Unload();
        return;
    }
    if (index != kBuildButton) return;
    build_.Press(ReadBuildRequest(), SelectedQueue());
    for (const Refusal& refusal : build_.Refusals())
        if (!Accepted(refusal)) return;
    ShowStagesWaiting();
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
    // A batch build shows its time in the strip too.
    window.SetHeightTwips(live ? kLiveOutputHeightTwips : kDirectBuildHeightTwips);
    RunPressed();
}

void frmMain::ShowStagesWaiting() {
    for (const StagePage& page : stages_)
        page.timeLabel->SetCaption(
            WaitingStageCaption(*page.row, (*page.modes)(kModeNone).Value()));
}

bool frmMain::Accepted(const Refusal& refusal) {
    if (refusal.answer == Refusal::Answer::YesNo)
        // Yes throws the refused part away: No is the default.
        return platform.MsgBox(refusal.text, MsgBoxButtons::YesNoDefaultNo, "Zarnith") ==
               MsgBoxResult::Yes;
    platform.MsgBox(refusal.text, MsgBoxButtons::OK, "Zarnith");
    return false;
}

void frmMain::cmdCancel_Click() {
    // With maps still to build after this one, the user says whether they go too.
    bool wholeQueue = true;
    if (queueLeft_ > 0 && build_.State() == BuildState::Running)
        wholeQueue = platform.MsgBox("Cancel the whole build, the " + std::to_string(queueLeft_) +
                                         (queueLeft_ == 1 ? " map" : " maps") + " after " +
                                         queueMap_ + " too?\r\nNo cancels only " + queueMap_ +
                                         " and goes on with the next map.",
                                     MsgBoxButtons::YesNoDefaultNo, "Zarnith") == MsgBoxResult::Yes;
    build_.Cancel(wholeQueue);
    g.CancelBuild = kTrue;
}

bool frmMain::CancelEndsQueue() {
    return build_.CancelEndsQueue();
}

bool frmMain::Closing() {
    return unloaded_ || build_.State() == BuildState::Closing;
}

// The map's stages begin anew in the strip, which names it.
void frmMain::ShowQueuePlace(const std::string& mapName, int place, int count) {
    if (place > 1) ShowStagesWaiting();
    queueMap_ = mapName;
    queueLeft_ = count - place;
    queuePlace_ = mapName + ", map " + std::to_string(place) + " of " + std::to_string(count);
    lblOutput->SetCaption(queuePlace_);
    window.SetCaption("Zarnith - " + mapName);
}

BuildRequest frmMain::ReadBuildRequest() const {
    BuildRequest request;
    for (const StagePage& page : stages_) request.pages.push_back(ReadStagePage(page));
    request.launch = ReadLaunchPage();
    request.programs = Locations();
    request.mapsFolder = SelectedMapsFolder();
    request.mapName = g.MapName;
    request.mapSelected = lstMap->ListIndex() != -1;
    request.dataFolder = g.DataFolder;
    request.paths = platform.Paths();
    if (platform.Traits().gameFolderIsASetting) {
        request.gamePaths = GamePathsInUse(g, request.paths, true);
        // q3map2's own home folder, as it makes it.
        if (const std::string home = platform.HomeFolder(); !home.empty())
            request.toolHome = ChildPath(home, ".q3a", request.paths) + request.paths.separator;
    }
    request.useBatch = optBatch(kUseBatch).Value();
    request.showCompileWindow = optWindow(kShowCompileWindow).Value();
    request.stopAtFailure = chkSettings(kStopAtFailure).Value() == 1;
    return request;
}

void frmMain::BuildMap() {
    build_.Press(ReadBuildRequest());
    RunPressed();
}

void frmMain::RunPressed() {
    const BuildPlan& plan = build_.Plan();
    // The composed commands keep the names the program has always given them, for whoever
    // reads them; the build itself keeps its plan.
    for (const PlannedStage& stage : plan.stages) g.*stage.row->command = stage.command;
    g.LaunchCommand = plan.gameCommand;
    lastMap_ = g.MapName;
    modRegistryAccess::HoldStore(*this);
    struct Held {
        frmMain& form;
        ~Held() { modRegistryAccess::ReleaseStore(form); }
    } held{*this};
    const bool close = build_.Run(*this);
    UpdateLogButton();
    if (close) Unload();
}

void frmMain::ShowStageTime(const StageRow& stage, const std::string& caption) {
    for (const StagePage& page : stages_)
        if (page.row == &stage) page.timeLabel->SetCaption(caption);
}

// In the title too, so that the taskbar shows it on every desktop: the map being built,
// whichever is selected meanwhile.
void frmMain::ShowStageProgress(const StageRow& stage, std::optional<int> percent) {
    const bool shown = window.Progress().has_value();
    window.SetProgress(percent);
    if (percent)
        window.SetCaption("Zarnith - " +
                          (queueMap_.empty() ? lastMap_.value_or(g.MapName) : queueMap_) + ": " +
                          stage.name + " " + std::to_string(*percent) + "%");
    else if (shown)
        UpdateCaption();
}

void frmMain::MarkStage(const StageRow& stage, bool running) {
    for (const StagePage& page : stages_) {
        if (page.row != &stage) continue;
        page.timeLabel->SetBackColor(running ? kHighlight : kButtonFace);
        page.timeLabel->SetForeColor(running ? kHighlightText : kButtonText);
    }
}

void frmMain::ShowOutputLine(const std::string& line) {
    if (queuePlace_.empty())
        lblOutput->SetCaption(line);
    else
        lblOutput->SetCaption(line.empty() ? queuePlace_ : queuePlace_ + ": " + line);
}

// The box shows its end, the latest lines, as a console window does: the caret at the last
// line's start, so that a long line does not scroll the others out of view sideways.
void frmMain::ShowOutput(const std::string& text) {
    if (!txtOutput) return;
    txtOutput->SetText(text);
    const std::size_t lastLine = text.rfind("\r\n");
    // Moves the caret with a length of 0, so nothing is selected. For "ab\r\ncd" the break is at
    // 2, the first 4 characters are counted and the caret stands before "cd"; text without a break
    // puts it at 0. The count is in UTF-16 units, as bytes would overshoot after letters that take
    // several.
    txtOutput->SetSelection(
        lastLine == std::string::npos ? 0 : Utf16Units(text.substr(0, lastLine + 2)), 0);
}

std::vector<Control*> frmMain::LockedWhileBuilding() {
    std::vector<Control*> locked{lstMap};
    for (auto [i, panel] : picZarnith.Members()) locked.push_back(panel);
    // Every page but About: the stages' switches, Launch Options, Settings.
    for (auto [i, page] : picTab.Members())
        if (i != kAboutPage) locked.push_back(page);
    return locked;
}

void frmMain::ShowRunning(bool running) {
    SetPresetsLocked(running);
    // The build goes on with the map and the options it was pressed with: what would change
    // them waits until it ends. Cancel and the window's close stay live.
    for (Control* c : LockedWhileBuilding()) c->SetEnabled(!running);
    if (running) {
        cmdZarnith(kBuildButton).SetVisible(false);
        cmdCancel->SetVisible(true);
        window.SetPointer(MousePointer::Hourglass);
    } else {
        // Build shows before Cancel hides, so that one of them is always there.
        window.SetPointer(MousePointer::Default);
        if (!queueMap_.empty()) UpdateCaption();
        queueMap_.clear();
        queuePlace_.clear();
        queueLeft_ = 0;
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
    // No is the default button here, unlike in the question about dropped numbers, so pressing
    // Enter without reading does not agree.
    return platform.MsgBox(text, MsgBoxButtons::YesNoDefaultNo, "Zarnith") == MsgBoxResult::Yes;
}

bool frmMain::CancelPressed() {
    return build_.CancelPressed();
}

void frmMain::ClearCancel() {
    build_.ClearCancel();
    g.CancelBuild = kFalse;
}

bool frmMain::Closed() {
    // True once Unload has gone through, and it stays so; a close put off until the build ends
    // does not count yet.
    return unloaded_;
}

bool frmMain::GameWanted() {
    // Reads the check box at the moment of the call, so a tick changed during the build shows here
    // though the plan keeps its game command.
    return chkLaunch(kRunGame).Value() == 1;
}

}  // namespace zarnith

namespace zarnith {

// The compile-window choice applies to the direct runner only.
void frmMain::optBatch_Click(int index) {
    // Choosing the batch file greys the window choice but keeps its value, which ReadBuildRequest
    // still reads.
    for (auto [i, opt] : optWindow.Members()) opt->SetEnabled(index == kNoBatch);
}

}  // namespace zarnith
