/*
 * Computes a build plan from a request: each stage's command is settled in table order, then the
 * game's line and the folders are filled in. The stages depend on each other, since what the .map
 * stage's line says is passed to the lines composed after it. A queue repeats the same steps for
 * each map.
 */
#include "runner/build_plan.h"

namespace zarnith {

BuildPlan PlanBuild(const BuildRequest& request) {
    BuildPlan plan;
    const GamePaths game = request.gamePaths.value_or(
        GamePaths::Both(GameFolder(request.programs[Program::Game], request.paths)));
    // Set by the stage that compiles the .map, for the stages after it.
    bool metaSurfaces = false;
    for (std::size_t i = 0; i < kStages.size(); ++i) {
        const StageRow& row = kStages[i];
        const std::optional<CommandLine> composed = StageLine(
            row, request.pages.at(i),
            {request.programs[row.program], request.mapsFolder, request.mapName, game.base,
             request.dataFolder, request.paths, game.home == game.base ? std::string() : game.home,
             request.toolHome, metaSurfaces});
        // The previous command is looked up only when the page composed no line; at() throws if
        // the request has no entry for that stage.
        PlannedStage stage{
            &row,
            composed ? *composed : CommandLine::FromText(request.previousCommands.at(i)),
            {},
            {}};
        stage.command = WindowsCommandLine(stage.line);
        stage.words = CommandWords(stage.line);
        // Taken from the final line, so a kept previous command counts too, and only later stages
        // see it.
        if (std::string_view(row.mapExtension) == ".map")
            metaSurfaces = MakesMetaSurfaces(stage.line);
        if (*row.leakTrace) stage.leakTrace = request.mapsFolder + request.mapName + row.leakTrace;
        plan.stages.push_back(std::move(stage));
    }
    plan.gameLine = LaunchLine(request.launch, request.programs[Program::Game], request.mapName,
                               request.dataFolder);
    plan.gameCommand = WindowsCommandLine(plan.gameLine);
    plan.gameFolder = game.home;
    plan.stageFolder = request.mapsFolder;
    plan.logPath = BuildLogPath(request.mapsFolder, request.mapName);
    plan.mapName = request.mapName;
    plan.useBatch = request.useBatch;
    plan.showCompileWindow = request.showCompileWindow;
    plan.stopAtFailure = request.stopAtFailure;
    return plan;
}

std::vector<BuildPlan> PlanQueue(const BuildRequest& request, const std::vector<QueuedMap>& maps) {
    std::vector<BuildPlan> plans;
    BuildRequest one = request;
    for (const QueuedMap& map : maps) {
        one.mapsFolder = map.mapsFolder;
        one.mapName = map.mapName;
        plans.push_back(PlanBuild(one));
    }
    return plans;
}

std::string BuildLogPath(const std::string& mapsFolder, const std::string& mapName) {
    // Joined as they stand, so the folder must end in its separator: "maps/" and "a" give
    // "maps/a.log", but "maps" gives "mapsa.log".
    return mapsFolder + mapName + ".log";
}

}  // namespace zarnith
