/*
 * Makes the built-in presets and loads, saves and removes the user's own. A preset holds, for each
 * stage, the value names and texts just as the registry keeps them. BlankStage supplies the full
 * set of names; built-in presets lay typed switches over it, stored ones the registry's values.
 * Which user presets exist is decided by one list of names, which SaveUserPreset therefore writes
 * last and DeleteUserPreset shortens.
 */
#include "settings/presets.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "platform/controls/controls.h"
#include "settings/registry_access.h"
#include "settings/registry_layout.h"
#include "shared/decimal.h"
#include "shared/stage_table.h"

namespace zarnith::modRegistryAccess {
namespace {

// Indexed by the mode constants from kModeNone to kModeCustom, so the order must follow theirs.
// The texts are also the registry's value names: changing one makes LoadStage miss what was stored
// under it.
const char* const kModeNames[] = {"None", "Normal", "Custom"};

std::string CheckName(const SwitchRow& row) {
    return SwitchValueName(row, false);
}

// Every value of a stage's key: switches clear, boxes at their initial text, the first
// operation, the mode given.
std::map<std::string, std::string> BlankStage(const StageRow& stage, int mode) {
    std::map<std::string, std::string> values;
    for (const SwitchRow& row : stage.switches) {
        values[CheckName(row)] = "0";
        if (row.number != NumberKind::None) values[SwitchValueName(row, true)] = row.initialText;
    }
    values[kOtherSwitches] = "";
    // Comparing addresses marks just the first row. With no operations the loop body never runs,
    // so front() is not called on an empty list.
    for (const SwitchRow& row : stage.operations)
        values[CheckName(row)] = &row == &stage.operations.front() ? "True" : "False";
    for (int m = kModeNone; m <= kModeCustom; ++m)
        values[kModeNames[m]] = m == mode ? "True" : "False";
    return values;
}

// A stage of a built-in preset, as its switches would be typed: each one the page has is
// checked (with the word after it in its box where it takes a number); one it lacks goes
// into Other switches, so that the command line carries it either way.
struct StageWords {
    const char* stage;
    int mode;
    const char* words;
};

// Lays the words over a blank stage from left to right. Where the page has -super with a number
// box, "-super 2" checks it and puts "2" in the box; where it has not, both words match nothing
// and reach Other switches in the same order. Words are split at blanks, so a value cannot hold
// one.
std::map<std::string, std::string> StageFromWords(const StageRow& stage, int mode,
                                                  const std::string& words, Compiler compiler) {
    std::map<std::string, std::string> values = BlankStage(stage, mode);
    std::istringstream in(words);
    std::vector<std::string> list;
    for (std::string word; in >> word;) list.push_back(word);
    std::string other;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The page's switch for the preset's compiler, not the other compiler's of that name.
        const auto same = [&](const SwitchRow& row) {
            return list[i] == row.commandText &&
                   (row.compiler == Compiler::Any || row.compiler == compiler);
        };
        // Operations exclude each other: the others are cleared before this one is set, so the
        // last one named wins.
        if (auto op = std::find_if(stage.operations.begin(), stage.operations.end(), same);
            op != stage.operations.end()) {
            for (const SwitchRow& row : stage.operations) values[CheckName(row)] = "False";
            values[CheckName(*op)] = "True";
            continue;
        }
        auto row = std::find_if(stage.switches.begin(), stage.switches.end(), same);
        const bool takesNumber = row != stage.switches.end() && row->number != NumberKind::None;
        // A switch that takes a number but is the last word has none to take, so it goes to Other
        // switches as typed.
        if (row != stage.switches.end() && (!takesNumber || i + 1 < list.size())) {
            values[CheckName(*row)] = "1";
            // Stepping i past the number keeps the loop from reading it as a switch of its own.
            if (takesNumber) values[SwitchValueName(*row, true)] = list[++i];
            continue;
        }
        other += (other.empty() ? "" : " ") + list[i];
    }
    values[kOtherSwitches] = other;
    return values;
}

// Each stage is first filled in as Normal, so one left out of the list is still whole. A stage
// name that is not in kStages is passed over silently.
Preset FromWords(const char* name, Compiler compiler, std::initializer_list<StageWords> stages) {
    Preset preset{name, true, {}};
    for (const StageRow& stage : kStages)
        preset.values[stage.name] = BlankStage(stage, kModeNormal);
    for (const StageWords& each : stages)
        for (const StageRow& stage : kStages)
            if (stage.name == std::string(each.stage))
                preset.values[stage.name] = StageFromWords(stage, each.mode, each.words, compiler);
    return preset;
}

// A list that cannot be read counts as empty. Names that PresetNameProblem refuses are dropped,
// among them the empty piece between two separators, and a repeated name is kept once, so that no
// preset loads twice.
std::vector<std::string> StoredNames(Platform& machine) {
    std::vector<std::string> names;
    StoredRead read =
        RegReadValue(machine, kHkeyCurrentUser, kPresetsKey, kPresetNamesValue, ReadSize::Reported);
    if (read.outcome != ReadOutcome::Read) return names;
    std::string name;
    std::istringstream in(read.text);
    while (std::getline(in, name, kPresetNameSeparator))
        if (PresetNameProblem(name).empty() &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    return names;
}

// Replaces the whole list. The "|" has to be the character StoredNames splits at, and is one that
// PresetNameProblem bars from names. The result is the registry's error code, 0 for success.
long WriteNames(Platform& machine, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : "|") + name;
    return RegWriteStringResult(machine, kHkeyCurrentUser, kPresetsKey, kPresetNamesValue, text);
}

// The name becomes one level of the key, which is why PresetNameProblem refuses a backslash in it.
std::string PresetStageKey(const std::string& preset, const StageRow& stage) {
    return kPresetsKey + "\\" + preset + "\\" + stage.name;
}

bool IsCheckValue(const std::string& text) {
    return text == "0" || text == "1" || text == "2";
}

// The match is exact: "true" or "1" gives none, which LoadStage takes as damage.
std::optional<bool> OptionValue(const std::string& text) {
    if (text == "True") return true;
    if (text == "False") return false;
    return std::nullopt;
}

// A stage of a stored preset, or nothing when it is damaged. A value missing is one the
// page did not have when the preset was saved: it stays blank.
std::optional<std::map<std::string, std::string>> LoadStage(Platform& machine,
                                                            const std::string& preset,
                                                            const StageRow& stage) {
    const std::string key = PresetStageKey(preset, stage);
    // The blank stage also serves as the list of names to read; anything else stored under the key
    // is not looked at.
    std::map<std::string, std::string> values = BlankStage(stage, kModeNone);
    bool anyMode = false, selected = false;
    for (auto& [name, text] : values) {
        StoredRead read = RegReadValue(machine, kHkeyCurrentUser, key, name, ReadSize::Reported);
        if (read.outcome == ReadOutcome::Unreadable) return std::nullopt;
        const bool mode =
            std::find(std::begin(kModeNames), std::end(kModeNames), name) != std::end(kModeNames);
        if (read.outcome == ReadOutcome::Missing) {
            // The blank stage has "None" set to "True". Left so, a stage stored with only "Normal"
            // as "True" would come back with two modes chosen.
            if (mode) text = "False";
            continue;
        }
        const std::string& stored = read.text;
        const bool option =
            mode || std::any_of(stage.operations.begin(), stage.operations.end(),
                                [&](const SwitchRow& row) { return CheckName(row) == name; });
        const bool check =
            !option && std::any_of(stage.switches.begin(), stage.switches.end(),
                                   [&](const SwitchRow& row) { return CheckName(row) == name; });
        if (option) {
            std::optional<bool> on = OptionValue(stored);
            if (!on) return std::nullopt;
            if (mode) {
                anyMode = true;
                selected = selected || *on;
            }
        } else if (check && !IsCheckValue(stored)) {
            return std::nullopt;
        } else if (name == kOtherSwitches && Utf16Units(stored) > kOtherSwitchesMaxLength) {
            return std::nullopt;
        }
        // The text of a number box belongs to none of the kinds tested above and is taken as it
        // stands.
        text = stored;
    }
    // Missing values alone are no damage, so a key with nothing in it gets this far; it is refused
    // here because no mode was stored. At least one mode has to be "True".
    if (!anyMode || !selected) return std::nullopt;
    return values;
}

}  // namespace

std::vector<Preset> BuiltInPresets(bool q3map2) {
    if (q3map2)
        return {
            // Bsp runs with -meta in both of these, so Bspc needs -forcesidesvisible: without it
            // bspc finds no inside, as the row "bspc-no-inside" of the tool messages tells. In
            // "Final", -saveprt keeps the portal file for another Vis.
            FromWords("Test", Compiler::Q3Map2,
                      {{"Bsp", kModeCustom, "-meta"},
                       {"Vis", kModeCustom, "-fast"},
                       {"Light", kModeCustom, "-fast -filter"},
                       {"Bspc", kModeCustom, "-bsp2aas -forcesidesvisible"}}),
            FromWords("Final", Compiler::Q3Map2,
                      {{"Bsp", kModeCustom, "-meta -patchmeta"},
                       {"Vis", kModeCustom, "-saveprt"},
                       {"Light", kModeCustom, "-fast -filter -super 2 -patchshadows"},
                       {"Bspc", kModeCustom, "-bsp2aas -forcesidesvisible -optimize"}}),
        };
    return {
        FromWords("Test", Compiler::Q3Map,
                  {{"Bsp", kModeNormal, ""},
                   {"Vis", kModeCustom, "-fast"},
                   {"Light", kModeNormal, ""},
                   {"Bspc", kModeNormal, ""}}),
        FromWords("Final", Compiler::Q3Map,
                  {{"Bsp", kModeNormal, ""},
                   {"Vis", kModeNormal, ""},
                   {"Light", kModeCustom, "-extra"},
                   {"Bspc", kModeCustom, "-bsp2aas -optimize"}}),
    };
}

// One damaged stage leaves out the whole preset, so callers never see a partly filled one. Its
// name stays in the stored list.
std::vector<Preset> LoadUserPresets(Platform& machine) {
    std::vector<Preset> presets;
    for (const std::string& name : StoredNames(machine)) {
        Preset preset{name, false, {}};
        bool whole = true;
        for (const StageRow& stage : kStages) {
            auto values = LoadStage(machine, name, stage);
            if (!values) {
                whole = false;
                break;
            }
            preset.values[stage.name] = std::move(*values);
        }
        if (whole) presets.push_back(std::move(preset));
    }
    return presets;
}

// The name goes into the list only after all values are written, so a new preset whose writing
// fails stays unlisted. Nothing here tests the name: one that PresetNameProblem refuses would be
// written but dropped by StoredNames at the next load.
long SaveUserPreset(Platform& machine, const Preset& preset) {
    for (const StageRow& stage : kStages) {
        auto values = preset.values.find(stage.name);
        if (values == preset.values.end()) continue;
        for (const auto& [name, text] : values->second)
            if (long error = RegWriteStringResult(machine, kHkeyCurrentUser,
                                                  PresetStageKey(preset.name, stage), name, text))
                return error;
    }
    std::vector<std::string> names = StoredNames(machine);
    // Saving under a known name keeps its place in the list.
    if (std::find(names.begin(), names.end(), preset.name) == names.end())
        names.push_back(preset.name);
    return WriteNames(machine, names);
}

// Only the list changes: the stage values stay under their key, unlisted, and a later save under
// the same name writes over them. An unknown name leaves the list as it was.
long DeleteUserPreset(Platform& machine, const std::string& name) {
    std::vector<std::string> names = StoredNames(machine);
    std::erase(names, name);
    return WriteNames(machine, names);
}

// Returns the message to show, or an empty text when the name will do. The test for blanks comes
// first, so that a name of blanks only is called missing rather than badly begun. StoredNames
// applies the same rules, so tightening them also hides presets already stored.
std::string PresetNameProblem(const std::string& name) {
    if (TrimBlanks(name).empty()) return "Type a name for the preset in the Name box first.";
    if (name.find_first_of("\\|") != std::string::npos)
        return "A preset's name cannot hold \\ or |: type another name.";
    if (TrimBlanks(name) != name) return "A preset's name cannot begin or end with a blank.";
    return {};
}

}  // namespace zarnith::modRegistryAccess
