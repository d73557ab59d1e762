// The four stages, one row each: everything the program knows about a stage.
#pragma once

#include <array>
#include <span>
#include <string>

#include "shared/globals.h"

namespace zarnith {

// The programs Zarnith drives, as the Settings page lists them.
enum class Program : std::size_t { Game = 0, MapCompiler = 1, BotCompiler = 2 };

// Where each program is, by its role.
struct ProgramLocations {
    std::array<std::string, 3> paths;
    const std::string& operator[](Program p) const { return paths[static_cast<std::size_t>(p)]; }
};

// The open-file dialog that asks for a program: the name it offers, its title and filter,
// and where the first of them opens when the system's dialog does not know where to.
struct ProgramDialog {
    const char* fileName;
    const char* dialogTitle;
    const char* filter;
    const char* startFolder = "";
    // The file names a first start takes the program by, where it finds one (beside the
    // game, or where the system looks for programs), without asking.
    std::array<const char*, 2> foundAs{};
};

// One of the three programs the window locates, in the Settings page's row order.
struct ProgramRow {
    Program id;
    std::string modGlobals::*path;
    const char* valueName;  // under "Software\Zarnith\Program Locations"
    // Asked for by the names each system gives the program: QUAKE3.EXE on Windows,
    // ioquake3 or openarena on Linux.
    ProgramDialog windows;
    ProgramDialog posix;
    const ProgramDialog& Dialog(PathStyle style) const {
        return style == kPosixPaths ? posix : windows;
    }
};
extern const std::array<ProgramRow, 3> kPrograms;

// What an argument box's number means to the tool that reads it: a thread count, a scale
// factor or volume (any number above 0), or a count of samples, bounces or units (a whole
// number above 0).
enum class NumberKind { None, Threads, Scale, Count };

// The map compiler a switch belongs to: the Bsp, Vis and Light pages show the 1999 q3map's
// switches or q3map2's, by the compiler's name; every other page's switches are for any.
enum class Compiler { Any, Q3Map, Q3Map2 };

// Indexes of a stage's mode buttons.
enum StageMode : int { kModeNone = 0, kModeNormal = 1, kModeCustom = 2 };

// A check box of a switch page (or, for the Bspc operations, an option button).
struct SwitchRow {
    int index;
    const char* caption;
    const char* commandText;               // what goes on the command line
    int column, row;                       // on the page's grid, from 1
    const char* toolTip;                   // what the switch does for the mapper, in a line
    NumberKind number = NumberKind::None;  // an argument box of the same Index unless None
    const char* tag = "";                  // the box's Tag, its value name in the registry
    const char* initialText = "";
    const char* factoryText = nullptr;  // what the factory settings put in the box
    bool factoryChecked = false;
    // The check box's value name in the registry when it is not the caption (settings
    // stored under an old spelling keep loading).
    const char* storedName = nullptr;
    // A box whose value is missing loads its initial text instead of an empty one
    // (settings stored before the box existed).
    // A check box's too: it loads its factory state (switches added since).
    bool missingLoadsInitial = false;
    Compiler compiler = Compiler::Any;
};

// A thread count works in every mode; every other switch only in Custom.
inline bool UsableInEveryMode(const SwitchRow& row) {
    return row.number == NumberKind::Threads;
}

// Bspc's switch for a map whose Bsp made meta surfaces, and the Bsp switch that makes them.
inline constexpr const char* kMetaSurfaces = "-meta";
inline constexpr const char* kForceSidesVisible = "-forcesidesvisible";

struct StageRow {
    const char* name;        // "Bsp": the tab's key, the page's title, the time label's word
    const char* tabCaption;  // "&Bsp": the tab's caption and its access key
    // The mode group beside the map list.
    const char* modeArray;  // "optBsp"
    int modePanel;          // picZarnith Index
    int modeTitle;          // lblMisc Index
    // The switch page.
    int page;                 // picTab Index
    int pageTitle;            // lblMisc Index
    const char* switchArray;  // "chkBsp"; its argument boxes are "txtBsp"
    const char* boxArray;
    // The box of further switches the user types, a member of boxArray, and its caption.
    int otherSwitchesBox;
    int otherSwitchesLabel;  // lblMisc Index
    std::span<const SwitchRow> switches;
    std::span<const SwitchRow> operations;  // option buttons that pick the operation
    // The command line.
    Program program;
    std::string modGlobals::*command;
    const char* commandName;  // "BspCommand", as the program and its scenarios name it
    const char* fixedSwitch;  // before the switches; in Custom the chosen operation, if any
    const char* mapExtension;
    bool switchesAfterMap;   // Bspc: operation, map, then switches
    const char* normalTail;  // after the map, in Normal only
    // The run.
    int timeLabel;  // lblCompile Index
    const char* timePrefix;
    const char* cancelTitle;  // the window Cancel closes
    const char* leakTrace;    // the file a leak's trace goes to, beside the map; "" for none
    const char* registryKey;
    bool modeChoosesMapList;  // None here lists compiled maps
};

extern const std::array<StageRow, 4> kStages;

// The "Other switches" box: its Tag, the value's name in the registry, and its caption.
inline constexpr const char* kOtherSwitches = "Other switches";
// With the program's and the map's paths (260 characters each) and every switch of a page
// beside it, a stage's line still fits the 8,191 characters a batch file's line may hold.
inline constexpr int kOtherSwitchesMaxLength = 4096;

// The operations' array on the Bspc page.
inline constexpr const char* kOperationArray = "optBspcFlag";

}  // namespace zarnith
