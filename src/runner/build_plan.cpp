#include "runner/build_plan.h"

namespace zarnith {

std::vector<std::string> CommandWords(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

BuildPlan PlanBuild(const BuildRequest& request) {
    BuildPlan plan;
    for (std::size_t i = 0; i < kStages.size(); ++i) {
        const StageRow& row = kStages[i];
        const std::optional<std::string> composed =
            StageCommand(row, request.pages.at(i),
                         {request.programs[row.program], request.mapsFolder, request.mapName});
        PlannedStage stage{&row, composed ? *composed : request.previousCommands.at(i), {}};
        stage.words = CommandWords(stage.command);
        plan.stages.push_back(std::move(stage));
    }
    plan.gameCommand =
        LaunchCommand(request.launch, request.programs[Program::Game], request.mapName);
    plan.gameFolder = GameFolder(request.programs[Program::Game]);
    plan.logPath = request.mapsFolder + request.mapName + ".log";
    plan.mapName = request.mapName;
    plan.useBatch = request.useBatch;
    plan.showCompileWindow = request.showCompileWindow;
    return plan;
}

}  // namespace zarnith
