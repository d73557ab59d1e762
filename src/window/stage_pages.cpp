// The switch pages and the stage modes: which switches and argument boxes are usable, and
// what the pages show, read into values.
#include "window/frm_main.h"

namespace zarnith {
namespace {

void SetLive(TextBox& box, bool live) {
    box.SetEnabled(live);
    box.SetBackColor(live ? kWindowBackground : kButtonFace);
}

}  // namespace

void frmMain::Switch_Click(const StagePage& page, int index) {
    if (!page.boxes->Has(index)) return;
    SetLive((*page.boxes)(index), (*page.switches)(index).Value() == 1);
}

// Typing then replaces the number whole, even where the box is too narrow to show it.
void frmMain::ArgumentBox_GotFocus(const StagePage& page, int index) {
    TextBox& box = (*page.boxes)(index);
    box.SetSelection(0, static_cast<int>(box.Text().size()));
}

void frmMain::Operation_Click(const StagePage& page, int index) {
    // "-reach" and "-cluster" take no switch but the thread count.
    for (const SwitchRow& row : page.row->switches)
        if (index == kOperationBsp2Aas || !UsableInEveryMode(row))
            (*page.switches)(row.index).SetEnabled(index == kOperationBsp2Aas);
}

void frmMain::StageMode_Click(const StagePage& page, int index) {
    for (auto [i, opt] : page.modes->Members()) opt->SetForeColor(i == index ? kBlue : kBlack);
    ApplyStageMode(page.row->name, index == kModeCustom);
    if (page.row->modeChoosesMapList) {
        const std::string& title = lblMisc(kMapListTitle).Caption();
        if ((index == kModeNone && title == kSourceMapsTitle) ||
            ((index == kModeNormal || index == kModeCustom) && title == kCompiledMapsTitle))
            RefreshMapList();
    }
}

void frmMain::ApplyStageMode(const std::string& stage, bool custom) {
    const StagePage* page = Stage(stage);
    if (!page) return;
    if (page->operations)
        for (auto [i, opt] : page->operations->Members()) opt->SetEnabled(custom);
    // Where the page has operations, an operation other than the first owns the switches'
    // Enabled state.
    if (!page->operations || (*page->operations)(kOperationBsp2Aas).Value()) {
        for (const SwitchRow& row : page->row->switches)
            if (!UsableInEveryMode(row)) (*page->switches)(row.index).SetEnabled(custom);
    }
    SetLive((*page->boxes)(page->row->otherSwitchesBox), custom);
    for (const SwitchRow& row : page->row->switches) {
        if (row.number == NumberKind::None) continue;
        const bool checked = (*page->switches)(row.index).Value() == 1;
        SetLive((*page->boxes)(row.index), UsableInEveryMode(row) ? checked : checked && custom);
    }
}

StagePageValue frmMain::ReadStagePage(const StagePage& page) const {
    StagePageValue value;
    for (auto [i, opt] : page.modes->Members())
        if (opt->Value() && !value.mode) value.mode = i;
    for (const SwitchRow& row : page.row->switches) {
        const CheckBox& chk = (*page.switches)(row.index);
        value.switches.push_back(
            {&row, chk.Value() == 1, chk.Enabled(),
             page.boxes->Has(row.index) ? (*page.boxes)(row.index).Text() : std::string()});
    }
    value.otherSwitches = (*page.boxes)(page.row->otherSwitchesBox).Text();
    if (page.operations) {
        value.operation.emplace();
        for (auto [i, opt] : page.operations->Members())
            if (opt->Value())
                value.operation = page.row->operations[static_cast<std::size_t>(i)].commandText;
    }
    return value;
}

ProgramLocations frmMain::Locations() const {
    ProgramLocations locations;
    for (const ProgramRow& row : kPrograms)
        locations.paths[static_cast<std::size_t>(row.id)] = g.*row.path;
    return locations;
}

void frmMain::ComposeStageCommands() {
    const BuildPlan& plan = build_.Press(ReadBuildRequest());
    for (const PlannedStage& stage : plan.stages) g.*stage.row->command = stage.command;
}

}  // namespace zarnith
