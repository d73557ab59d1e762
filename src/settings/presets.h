// Presets: named sets of every stage's mode, switches, values and other switches, kept in
// the stage keys' layout under "Software\Zarnith\Presets\<name>".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zarnith::modRegistryAccess {

inline const std::string kPresetsKey = "Software\\Zarnith\\Presets";
// The user's presets by name, in the order saved: the store lists no keys, so the names are
// a value of their own.
inline const std::string kPresetNamesValue = "Names";
inline constexpr char kPresetNameSeparator = '|';
// The preset last applied or saved, under kSettingsKey.
inline const std::string kChosenPresetValue = "Preset";

// Stage name ("Bsp") -> value name -> the text the stage's key would hold.
using PresetValues = std::map<std::string, std::map<std::string, std::string>>;

struct Preset {
    std::string name;
    bool builtIn = false;
    PresetValues values;
};

// The presets that come with Zarnith for the compiler in use: q3map2's or q3map's.
std::vector<Preset> BuiltInPresets(bool q3map2);

// The user's presets as stored; a damaged one (a key missing, a value that is no check box's
// or option's value, a stage without a mode) is left out.
std::vector<Preset> LoadUserPresets(Platform& machine);

// Written whole under its name, which joins the names; 0 or the store's error.
long SaveUserPreset(Platform& machine, const Preset& preset);

// The name leaves the list; its values stay in the store, which has no way to remove a key,
// and a preset saved again under the name overwrites them.
long DeleteUserPreset(Platform& machine, const std::string& name);

// Why a name cannot be a preset's, or empty when it can.
std::string PresetNameProblem(const std::string& name);

}  // namespace zarnith::modRegistryAccess
