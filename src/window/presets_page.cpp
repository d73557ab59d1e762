// The preset list beside the pages: applying a preset, saving the pages as one, deleting
// the user's own, and telling when the pages are no longer the preset applied.
#include <algorithm>

#include "options/stage_command.h"
#include "settings/registry_access.h"
#include "settings/registry_layout.h"
#include "shared/decimal.h"
#include "window/frm_main.h"

namespace zarnith {
namespace {

using modRegistryAccess::Preset;
using modRegistryAccess::PresetValues;
using modRegistryAccess::StoredText;

// Appended to a built-in preset's name in the list. The handlers find the chosen preset by
// comparing the list's text with ItemText, so a row must be filled and looked up through ItemText
// and not by the bare name.
constexpr const char* kBuiltInMark = " (built in)";

std::string ItemText(const Preset& preset) {
    return preset.name + (preset.builtIn ? kBuiltInMark : "");
}

// Folds the letters A to Z and leaves other bytes as they are, whatever the locale: "Fast" and
// "FAST" both become "fast", while accented letters that differ in case still count as different.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Null means that the key belongs to no stage. ReadPresetValues and ApplyPresetValues skip such a
// group, which keeps settings that are not a stage's out of the presets.
const StageRow* StageOfKey(const std::string& key) {
    for (const StageRow& row : kStages)
        if (key == row.registryKey) return &row;
    return nullptr;
}

// Any text but "1" or "2", the empty one included, clears the box.
void Apply(CheckBox& chk, const std::string& text) {
    chk.SetValue(text == "1" ? 1 : text == "2" ? 2 : 0);
}
// "False" does nothing here: the button that is to be on is set by its own "True". A group without
// a "True" in the preset keeps its present choice.
void Apply(OptionButton& opt, const std::string& text) {
    if (text == "True") opt.SetValue(true);
}
void Apply(TextBox& box, const std::string& text) {
    box.SetText(text);
}

// The store keeps empty text as a blank: a box's blank is its empty text.
bool SamePages(const PresetValues& a, const PresetValues& b) {
    // Flattened to one map from stage and value name to text, so that the order of reading does
    // not matter. A name found on one side alone makes the two differ, even if its text is blank;
    // a stage without values adds nothing.
    auto flat = [](const PresetValues& values) {
        std::map<std::pair<std::string, std::string>, std::string> all;
        for (const auto& [stage, stageValues] : values)
            for (const auto& [name, text] : stageValues) all[{stage, name}] = TrimBlanks(text);
        return all;
    };
    return flat(a) == flat(b);
}

}  // namespace

// Walks the same StoredLayout as ApplyPresetValues, so that what is read here under a stage and
// value name finds its way back to the same control. The const_cast is there because StoredLayout
// hands out pointers to changeable controls; this method must go on just reading them.
PresetValues frmMain::ReadPresetValues() const {
    PresetValues values;
    for (const modRegistryAccess::StoredGroup& group : const_cast<frmMain*>(this)->StoredLayout()) {
        const StageRow* stage = StageOfKey(group.key);
        if (!stage) continue;
        auto& stageValues = values[stage->name];
        // In Normal the page shows what Normal passes over the user's own ticks: those count.
        const auto held = heldInNormal_.find(stage->name);
        std::visit(
            [&](auto* array) {
                for (auto [i, control] : array->Members()) {
                    std::string text = StoredText(*control);
                    // Held ticks are filed by switch index, and a text box may have the same index
                    // as its switch. Without the test for a check box, the box's number would be
                    // replaced by the tick. Example: a switch the user ticked is shown as 0 in
                    // Normal; the held 1 is what goes into the preset.
                    if (held != heldInNormal_.end() && control->Kind() == ControlKind::CheckBox)
                        if (auto tick = held->second.find(i); tick != held->second.end())
                            text = std::to_string(tick->second);
                    stageValues[group.ValueName(i, *control)] = text;
                }
            },
            group.controls);
    }
    return values;
}

// Sets the controls the preset has a value for and leaves the others alone. The values are taken
// by reference, from presets_ when a list click calls this, so nothing set off by the controls may
// rebuild presets_ meanwhile.
void frmMain::ApplyPresetValues(const PresetValues& values) {
    // While this is set, StagePagesChanged and lstPreset_Click return at once; otherwise
    // half-applied pages could be compared with the preset still in use.
    applyingPreset_ = true;
    // The preset's ticks are the user's, not what Normal shows over them.
    const bool showNormal = showNormal_;
    // Puts the user's ticks back and empties heldInNormal_. If ticks were still held, they would
    // be written over the preset's as soon as the page left Normal. The call also clears
    // showNormal_, hence the copy taken before it.
    ReleaseNormalDisplays();
    // The modes come last in each stage's groups, so that they settle which controls are live.
    for (const modRegistryAccess::StoredGroup& group : StoredLayout()) {
        const StageRow* stage = StageOfKey(group.key);
        if (!stage) continue;
        auto stageValues = values.find(stage->name);
        if (stageValues == values.end()) continue;
        std::visit(
            [&](auto* array) {
                for (auto [i, control] : array->Members()) {
                    auto text = stageValues->second.find(group.ValueName(i, *control));
                    if (text != stageValues->second.end()) Apply(*control, text->second);
                }
            },
            group.controls);
    }
    showNormal_ = showNormal;
    // With the preset's ticks now in the controls, each page in Normal holds them afresh and shows
    // its own over them.
    if (showNormal_) ShowCompilerSwitches();
    applyingPreset_ = false;
}

// Compares the exact spelling. The pointer goes into presets_ and is good until RefreshPresets
// fills that list again.
const Preset* frmMain::PresetNamed(const std::string& name) const {
    for (const Preset& preset : presets_)
        if (preset.name == name) return &preset;
    return nullptr;
}

// The built-in presets of the compiler in use, then the user's own; one of the user's named
// like a built-in one is not listed, the built-in one is kept.
void frmMain::RefreshPresets() {
    presets_ = modRegistryAccess::BuiltInPresets(IsQ3Map2(g.Q3MapExe));
    for (Preset& preset : modRegistryAccess::LoadUserPresets(platform)) {
        // The built-in presets are already in the list, so they win. The test also covers the
        // user's own added so far: of "Mine" and "MINE" the first loaded is listed.
        const bool taken = std::any_of(presets_.begin(), presets_.end(), [&](const Preset& p) {
            return Lower(p.name) == Lower(preset.name);
        });
        if (!taken) presets_.push_back(std::move(preset));
    }
    // The stored name is read just while no preset is in use, so a choice made in this window is
    // not replaced by the store's.
    if (presetInUse_.empty())
        // The store keeps empty text as a blank.
        presetInUse_ = TrimBlanks(modRegistryAccess::RegReadString(
            platform, kHkeyCurrentUser, modRegistryAccess::kSettingsKey,
            modRegistryAccess::kChosenPresetValue));
    std::vector<std::string> items;
    for (const Preset& preset : presets_) items.push_back(ItemText(preset));
    // Filling the list is no choice of the user's: a click raised by it must not apply a preset.
    // ShowPresetState then selects the right row.
    applyingPreset_ = true;
    lstPreset->Clear();
    lstPreset->AddItems(std::move(items));
    applyingPreset_ = false;
    ShowPresetState();
}

// The preset in use is selected while the pages are as it has them; once they differ it is
// named as changed, and a click on it applies it again.
void frmMain::ShowPresetState() {
    // Null when the preset in use is not listed, for example a built-in one of another compiler.
    // Then no row is selected and the caption is empty.
    const Preset* preset = PresetNamed(presetInUse_);
    const bool changed = preset && !SamePages(ReadPresetValues(), preset->values);
    int index = -1;
    for (int i = 0; preset && !changed && i < lstPreset->ListCount(); ++i)
        if (lstPreset->List(i) == ItemText(*preset)) index = i;
    if (lstPreset->ListIndex() != index) {
        applyingPreset_ = true;
        lstPreset->SetListIndex(index);
        applyingPreset_ = false;
    }
    lblPresetState->SetCaption(!preset   ? ""
                               : changed ? "In use: " + preset->name + " (changed)"
                                         : "In use: " + preset->name);
    // Deleting goes by the selected row, not by the preset in use: the button is live for a
    // selected preset of the user's own while the presets are not locked.
    const Preset* selected = nullptr;
    for (const Preset& each : presets_)
        if (ItemText(each) == lstPreset->Text()) selected = &each;
    cmdPresetDelete->SetEnabled(selected && !selected->builtIn && !presetsLocked_);
}

void frmMain::StagePagesChanged() {
    // Before the first RefreshPresets there is nothing to compare the pages with.
    if (applyingPreset_ || presets_.empty()) return;
    ShowPresetState();
}

void frmMain::SetPresetsLocked(bool locked) {
    // Set before ShowPresetState runs, which reads it for the Delete button. Unlocking leaves that
    // button to ShowPresetState, since it depends on the selected row as well.
    presetsLocked_ = locked;
    for (Control* c : std::initializer_list<Control*>{lstPreset, txtPresetName, cmdPresetSave})
        c->SetEnabled(!locked);
    if (locked)
        cmdPresetDelete->SetEnabled(false);
    else
        ShowPresetState();
}

void frmMain::lstPreset_Click() {
    if (applyingPreset_) return;
    const Preset* preset = nullptr;
    for (const Preset& each : presets_)
        if (ItemText(each) == lstPreset->Text()) preset = &each;
    if (!preset) return;
    const std::string name = preset->name;
    ApplyPresetValues(preset->values);
    // Changed after the pages are filled and before ShowPresetState, which compares the two.
    presetInUse_ = name;
    modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, modRegistryAccess::kSettingsKey,
                                      modRegistryAccess::kChosenPresetValue, name);
    txtPresetName->SetText(name);
    ShowPresetState();
}

void frmMain::cmdPresetSave_Click() {
    const std::string name = txtPresetName->Text();
    // An empty text means that the name can be used.
    if (std::string problem = modRegistryAccess::PresetNameProblem(name); !problem.empty()) {
        platform.MsgBox(problem, MsgBoxButtons::OK, "Zarnith");
        return;
    }
    const Preset* same = nullptr;
    // The second comparison catches a name typed with the mark: for a built-in "Fast", both "fast"
    // and "Fast (built in)" are refused.
    for (const Preset& each : presets_)
        if (Lower(each.name) == Lower(name) || Lower(ItemText(each)) == Lower(name)) same = &each;
    if (same && same->builtIn) {
        platform.MsgBox("\"" + same->name +
                            "\" is a built-in preset and stays as it is. Type another name for "
                            "yours in the Name box.",
                        MsgBoxButtons::OK, "Zarnith");
        return;
    }
    if (same && platform.MsgBox(
                    "Replace your preset \"" + same->name + "\" with the pages as they are now?",
                    MsgBoxButtons::YesNoDefaultNo, "Zarnith") != MsgBoxResult::Yes)
        return;
    // An existing preset keeps its spelling: with "Mine" stored, typing "mine" replaces "Mine" and
    // makes no second entry that differs in case alone.
    const std::string saved = same ? same->name : name;
    // Any error but zero ends the save here, with the preset in use and the list as they were.
    if (long error =
            modRegistryAccess::SaveUserPreset(platform, {saved, false, ReadPresetValues()})) {
        platform.MsgBox("Zarnith could not save the preset \"" + saved + "\": HKEY_CURRENT_USER\\" +
                            modRegistryAccess::kPresetsKey + " could not be written (" +
                            modRegistryAccess::RegistryErrorText(error) + ").",
                        MsgBoxButtons::OK, "Zarnith");
        return;
    }
    presetInUse_ = saved;
    modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, modRegistryAccess::kSettingsKey,
                                      modRegistryAccess::kChosenPresetValue, saved);
    // Loads the list again from the store, now with the saved preset; presetInUse_ is already set,
    // so its row can be selected.
    RefreshPresets();
}

void frmMain::cmdPresetDelete_Click() {
    const Preset* preset = nullptr;
    for (const Preset& each : presets_)
        if (ItemText(each) == lstPreset->Text()) preset = &each;
    if (!preset || preset->builtIn) return;
    const std::string name = preset->name;
    if (platform.MsgBox("Delete your preset \"" + name + "\"? The pages stay as they are.",
                        MsgBoxButtons::YesNoDefaultNo, "Zarnith") != MsgBoxResult::Yes)
        return;
    if (long error = modRegistryAccess::DeleteUserPreset(platform, name)) {
        platform.MsgBox("Zarnith could not delete the preset \"" + name +
                            "\": HKEY_CURRENT_USER\\" + modRegistryAccess::kPresetsKey +
                            " could not be written (" +
                            modRegistryAccess::RegistryErrorText(error) + ").",
                        MsgBoxButtons::OK, "Zarnith");
        return;
    }
    // Both the member and the stored name must be emptied before RefreshPresets: finding the
    // member empty, it reads the store and would bring the deleted name back.
    if (presetInUse_ == name) {
        presetInUse_.clear();
        modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser,
                                          modRegistryAccess::kSettingsKey,
                                          modRegistryAccess::kChosenPresetValue, "");
    }
    RefreshPresets();
}

}  // namespace zarnith
