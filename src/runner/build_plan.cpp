#include "runner/build_plan.h"

namespace zarnith {

std::vector<std::string> CommandWords(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '\\') {
            // Backslashes are literal unless a quote follows them: then each pair is one, and
            // an odd one makes the quote literal.
            std::size_t end = commandLine.find_first_not_of('\\', i);
            if (end == std::string::npos) end = commandLine.size();
            const std::size_t run = end - i;
            const bool beforeQuote = end < commandLine.size() && commandLine[end] == '"';
            word.append(beforeQuote ? run / 2 : run, '\\');
            inWord = true;
            if (beforeQuote && run % 2) word += '"';
            if (beforeQuote && run % 2 == 0) quoted = !quoted;
            // On past the backslashes, and past the quote they came before.
            i = beforeQuote ? end : end - 1;
        } else if (c == '"') {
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
                         {request.programs[row.program], request.mapsFolder, request.mapName,
                          GameFolder(request.programs[Program::Game]), request.dataFolder});
        PlannedStage stage{&row, composed ? *composed : request.previousCommands.at(i), {}};
        stage.words = CommandWords(stage.command);
        if (*row.leakTrace) stage.leakTrace = request.mapsFolder + request.mapName + row.leakTrace;
        plan.stages.push_back(std::move(stage));
    }
    plan.gameCommand = LaunchCommand(request.launch, request.programs[Program::Game],
                                     request.mapName, request.dataFolder);
    plan.gameFolder = GameFolder(request.programs[Program::Game]);
    plan.stageFolder = request.mapsFolder;
    plan.logPath = BuildLogPath(request.mapsFolder, request.mapName);
    plan.mapName = request.mapName;
    plan.useBatch = request.useBatch;
    plan.showCompileWindow = request.showCompileWindow;
    return plan;
}

std::string BuildLogPath(const std::string& mapsFolder, const std::string& mapName) {
    return mapsFolder + mapName + ".log";
}

}  // namespace zarnith
