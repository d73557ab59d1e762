// A build as a value: what runs, in which order, with which command lines, and the game
// after it, computed from what the window shows, with no window and no machine.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "launch/launch_command.h"
#include "options/stage_command.h"
#include "shared/globals.h"
#include "shared/stage_table.h"

namespace zarnith {

// What the window shows when Build is pressed.
struct BuildRequest {
    // One per stage, in the stage table's order.
    std::vector<StagePageValue> pages;
    // A stage whose page has no mode selected keeps the command it had: the last build's.
    std::vector<std::string> previousCommands;
    LaunchValue launch;
    ProgramLocations programs;
    std::string mapsFolder;
    std::string mapName;
    bool useBatch = false;
    bool showCompileWindow = true;
    std::string dataFolder = {};      // the game folder's folder of maps and data
    PathStyle paths = kWindowsPaths;  // the platform's
    // The game's paths where they are settings of their own; else the game program's folder
    // is both.
    std::optional<GamePaths> gamePaths = {};
    // The folder q3map2 searches by itself below the user's home, where it has one.
    std::string toolHome = {};
    // A map of the list is selected (the map name is then its name).
    bool mapSelected = true;
    bool stopAtFailure = false;  // no stage runs after one that failed or leaked
};

struct PlannedStage {
    const StageRow* row;  // its time label's prefix, its window's title, its log lines
    // What starts; empty when the stage does not run.
    CommandLine line;
    // Its two forms: as Windows writes it (what is shown, stored, measured and batched), and
    // the words the program receives, its own path first.
    std::string command;
    std::vector<std::string> words;
    // The file that the stage writes only when the map leaks, beside the map; empty for none.
    std::string leakTrace = {};
};

struct BuildPlan {
    std::vector<PlannedStage> stages;  // every stage, in order
    CommandLine gameLine;              // empty when no game is to start
    std::string gameCommand;           // as Windows writes it
    // Where the runners run, and the batch file's place: the game's home path, the user's.
    std::string gameFolder;
    // The direct build's stages' current folder, where the map and its outputs are: the
    // maps folder as it stands. A tool's own files (bspc's log) land there too.
    std::string stageFolder;
    std::string logPath;  // the direct build's log, beside the map
    std::string mapName;
    bool useBatch = false;
    bool showCompileWindow = true;
    bool stopAtFailure = false;
};

BuildPlan PlanBuild(const BuildRequest& request);

// A map of a queue, and the folder it is listed from.
struct QueuedMap {
    std::string mapsFolder;
    std::string mapName;
};

// A plan for each map, in order, with the request's pages: the request's map is none of them.
std::vector<BuildPlan> PlanQueue(const BuildRequest& request, const std::vector<QueuedMap>& maps);

// Where a direct build of the map keeps its log.
std::string BuildLogPath(const std::string& mapsFolder, const std::string& mapName);

}  // namespace zarnith
