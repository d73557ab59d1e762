// The switch pages and the stage modes: which switches and argument boxes are usable, and
// what the pages show, read into values.
#include "window/frm_main.h"

namespace zarnith {
namespace {

// Changes the box's state and colour but not its text, so a number typed earlier is there again
// when the box comes back to life.
void SetLive(TextBox& box, bool live) {
    box.SetEnabled(live);
    box.SetBackColor(live ? kWindowBackground : kButtonFace);
}

}  // namespace

// What Bspc's Normal passes follows the Bsp's meta surfaces, ticked or typed.
void frmMain::StagePageEdited(const StagePage& page) {
    // Edits on the first page alone reach the others. A tick changed on another page goes no
    // further, so refreshing those pages cannot start another round.
    if (&page == &stages_.front())
        for (const StagePage& other : stages_)
            if (&other != &page) ShowWhatNormalPasses(other);
}

void frmMain::Switch_Click(const StagePage& page, int index) {
    StagePageEdited(page);
    // A switch without an argument has no box under its index.
    if (!page.boxes->Has(index)) return;
    SetLive((*page.boxes)(index), (*page.switches)(index).Value() == 1);
}

// Typing then replaces the number whole, even where the box is too narrow to show it.
void frmMain::ArgumentBox_GotFocus(const StagePage& page, int index) {
    TextBox& box = (*page.boxes)(index);
    box.SetSelection(0, static_cast<int>(box.Text().size()));
}

// Changes what is enabled, not what is ticked, so the ticks are still there on return to the first
// operation. Switches usable in every mode are left alone by the other operations.
void frmMain::Operation_Click(const StagePage& page, int index) {
    // "-reach" and "-cluster" take no switch but the thread count.
    for (const SwitchRow& row : page.row->switches)
        if (index == kOperationBsp2Aas || !UsableInEveryMode(row))
            (*page.switches)(row.index).SetEnabled(index == kOperationBsp2Aas &&
                                                   SwitchForProgram(*page.row, row, g.Q3MapExe));
}

void frmMain::StageMode_Click(const StagePage& page, int index) {
    for (auto [i, opt] : page.modes->Members()) opt->SetForeColor(i == index ? kBlue : kBlack);
    ApplyStageMode(page.row->name, index == kModeCustom);
    StagePageEdited(page);
    if (page.row->modeChoosesMapList) {
        const std::string& title = lblMisc(kMapListTitle).Caption();
        // Lists the maps again just when the title no longer fits the mode. Going from Normal to
        // Custom with the source maps shown leaves the list as it is.
        if ((index == kModeNone && title == kSourceMapsTitle) ||
            ((index == kModeNormal || index == kModeCustom) && title == kCompiledMapsTitle))
            RefreshMapList();
    }
}

// ShowWhatNormalPasses has to come before the loop over the switches: on leaving Normal it puts
// the user's ticks back, and the loop reads them to decide which boxes are live.
void frmMain::ApplyStageMode(const std::string& stage, bool custom) {
    const StagePage* page = Stage(stage);
    if (!page) return;
    if (page->operations)
        for (auto [i, opt] : page->operations->Members()) opt->SetEnabled(custom);
    // Where the page has operations, an operation other than the first owns the switches'
    // Enabled state.
    ShowWhatNormalPasses(*page);
    const bool bsp2aas = !page->operations || (*page->operations)(kOperationBsp2Aas).Value();
    SetLive((*page->boxes)(page->row->otherSwitchesBox), custom);
    for (const SwitchRow& row : page->row->switches) {
        // A map compiler's page shows the switches of the compiler set on the Settings page.
        const bool shown = SwitchForProgram(*page->row, row, g.Q3MapExe);
        CheckBox& chk = (*page->switches)(row.index);
        chk.SetVisible(shown);
        if (!shown)
            chk.SetEnabled(false);
        else if (UsableInEveryMode(row))
            chk.SetEnabled(true);
        else if (bsp2aas)
            chk.SetEnabled(custom);
        if (row.number == NumberKind::None) continue;
        const bool checked = chk.Value() == 1;
        TextBox& box = (*page->boxes)(row.index);
        box.SetVisible(shown);
        // A ticked switch has a live box in Custom and a dead one in Normal; a switch usable in
        // every mode needs the tick alone. A hidden box is not live in either case.
        SetLive(box, shown && (UsableInEveryMode(row) ? checked : checked && custom));
    }
}

// An entry in heldInNormal_ means that the page shows Normal's ticks in place of the user's. The
// entry is made on the way into that state and dropped on the way out; calls in between just work
// out the shown ticks again.
void frmMain::ShowWhatNormalPasses(const StagePage& page) {
    const std::string name = page.row->name;
    auto held = heldInNormal_.find(name);
    const bool normal = (*page.modes)(kModeNormal).Value();
    if (!normal || !showNormal_) {
        if (held == heldInNormal_.end()) return;
        // Taken out of the map before the ticks are set, so that whatever SetValue sets off no
        // longer finds this page held.
        const std::map<int, int> ticks = std::move(held->second);
        heldInNormal_.erase(held);
        for (auto [index, value] : ticks) (*page.switches)(index).SetValue(value);
        return;
    }
    // Held once: a second copy would take the ticks shown for Normal as the user's and lose the
    // real ones.
    if (held == heldInNormal_.end()) {
        std::map<int, int> ticks;
        for (const SwitchRow& row : page.row->switches)
            if (!UsableInEveryMode(row)) ticks[row.index] = (*page.switches)(row.index).Value();
        held = heldInNormal_.emplace(name, std::move(ticks)).first;
    }
    StagePaths paths;
    // The stage's program serves as an index into kPrograms, so the order of that table matters.
    paths.program = g.*kPrograms[static_cast<std::size_t>(page.row->program)].path;
    paths.afterMetaSurfaces = &page != &stages_.front() && BspMakesMetaSurfaces();
    for (const SwitchRow& row : page.row->switches)
        if (!UsableInEveryMode(row))
            (*page.switches)(row.index).SetValue(NormalPasses(*page.row, row, paths) ? 1 : 0);
    // Set by code, the ticks must not bring their boxes to life.
    for (const SwitchRow& row : page.row->switches)
        if (row.number != NumberKind::None && !UsableInEveryMode(row))
            SetLive((*page.boxes)(row.index), false);
}

// showNormal_ stays false afterwards; a caller that wants the displays back sets it and calls
// ShowCompilerSwitches, as ApplyPresetValues does.
void frmMain::ReleaseNormalDisplays() {
    showNormal_ = false;
    for (const StagePage& page : stages_) ShowWhatNormalPasses(page);
}

bool frmMain::BspMakesMetaSurfaces() const {
    const StagePage& bsp = stages_.front();
    StagePaths paths;
    paths.program = g.Q3MapExe;
    const std::optional<CommandLine> line = StageLine(*bsp.row, ReadStagePage(bsp), paths);
    // If the page gives no command line, the stage's command text in g decides.
    return MakesMetaSurfaces(line ? *line : CommandLine::FromText(g.*bsp.row->command));
}

// Runs after a change of map compiler too, since the compiler decides which switches are shown.
void frmMain::ShowCompilerSwitches() {
    for (const StagePage& page : stages_)
        ApplyStageMode(page.row->name, (*page.modes)(kModeCustom).Value());
}

// Reads the ticks as shown, Normal's included, whereas ReadPresetValues puts the held ones in
// their place.
StagePageValue frmMain::ReadStagePage(const StagePage& page) const {
    StagePageValue value;
    for (auto [i, opt] : page.modes->Members())
        if (opt->Value() && !value.mode) value.mode = i;
    for (const SwitchRow& row : page.row->switches) {
        const CheckBox& chk = (*page.switches)(row.index);
        // The enabled state goes along with the tick, since a switch can be ticked and greyed at
        // once. The value keeps a pointer to the row, so the row must outlive it.
        value.switches.push_back(
            {&row, chk.Value() == 1, chk.Enabled(),
             page.boxes->Has(row.index) ? (*page.boxes)(row.index).Text() : std::string()});
    }
    value.otherSwitches = (*page.boxes)(page.row->otherSwitchesBox).Text();
    if (page.operations) {
        // Filled in even if no operation is on, which sets such a page apart from one without
        // operations.
        value.operation.emplace();
        for (auto [i, opt] : page.operations->Members())
            if (opt->Value())
                value.operation = page.row->operations[static_cast<std::size_t>(i)].commandText;
    }
    return value;
}

ProgramLocations frmMain::Locations() const {
    ProgramLocations locations;
    // Filed under the program's id, not under its place in the table.
    for (const ProgramRow& row : kPrograms)
        locations.paths[static_cast<std::size_t>(row.id)] = g.*row.path;
    return locations;
}

void frmMain::ComposeStageCommands() {
    const BuildPlan& plan = build_.Press(ReadBuildRequest());
    // Stages left out of the plan keep the command they had.
    for (const PlannedStage& stage : plan.stages) g.*stage.row->command = stage.command;
}

}  // namespace zarnith
