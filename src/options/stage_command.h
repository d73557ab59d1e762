// A stage's command line as a function of what its page shows and the paths.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shared/stage_table.h"

namespace zarnith {

// One switch as the page shows it.
struct SwitchValue {
    const SwitchRow* row;
    bool checked = false;
    bool enabled = false;
    std::string boxText;  // empty when the switch has no box
};

// What a stage's page and mode group show.
struct StagePageValue {
    std::optional<int> mode;               // the selected mode button; none selected: nullopt
    std::vector<SwitchValue> switches;     // in ascending Index
    std::optional<std::string> operation;  // the chosen operation's caption, if the page has any
    std::string otherSwitches = {};        // as typed
};

struct StagePaths {
    std::string program;
    std::string mapsFolder;
    std::string mapName;
    std::string gameFolder = {};  // the game's base path, with its last separator
    std::string dataFolder = {};  // "baseq3", "baseoa", a mod's folder
    PathStyle style = kWindowsPaths;
    // The game's home path where it is apart from the base path, and the folder q3map2 searches
    // by itself below the user's home ($HOME/.q3a/); each with its last separator, "" for none.
    std::string homePath = {};
    std::string toolHome = {};
    // The Bsp stage of the same build makes meta surfaces: Normal Bspc then counts every
    // brush side as seen.
    bool afterMetaSurfaces = false;
};

// q3map2, today's map compiler, by its file name: "q3map2…" in any letter case.
bool IsQ3Map2(const std::string& program);

// A switch of the page counts for this program: a map compiler's page holds the 1999 q3map's
// switches and q3map2's, each for its own.
bool SwitchForProgram(const StageRow& stage, const SwitchRow& row, const std::string& program);

// What Normal passes of a page's switches: the thread count, the stage's own Normal switch
// (Bspc's -noverbose), and -forcesidesvisible after a meta Bsp.
bool NormalPasses(const StageRow& stage, const SwitchRow& row, const StagePaths& paths);
bool NormalPassesForceSidesVisible(const StageRow& stage, const StagePaths& paths);

// The Bsp stage's line makes meta surfaces (its own word, typed or ticked).
bool MakesMetaSurfaces(const CommandLine& bsp);

// Other switches that would change what the command line means (a double quote opens or
// closes a quoted word; a line break ends the line): these cannot be built.
bool OtherSwitchesAllowed(const std::string& text);
// What of it was found, as a sentence: "It holds a double quote.", "... a line break.", or
// both; empty when allowed.
std::string OtherSwitchesFound(const std::string& text);

// The command; empty for None; nullopt when no mode is selected (the stage's command then
// keeps whatever it held).
std::optional<CommandLine> StageLine(const StageRow& stage, const StagePageValue& page,
                                     const StagePaths& paths);
// The same as Windows starts it.
std::optional<std::string> StageCommand(const StageRow& stage, const StagePageValue& page,
                                        const StagePaths& paths);

}  // namespace zarnith
