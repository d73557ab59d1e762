#include "options/stage_command.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "options/numbers.h"
#include "shared/decimal.h"
#include "shared/globals.h"

namespace zarnith {
namespace {

std::string Lower(std::string text) {
    // tolower is undefined for a negative char, hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The live switches of the compiler in ascending Index, each that takes a number only
// together with it.
void AddSwitches(CommandLine& line, const StageRow& stage, const StagePageValue& page,
                 const StagePaths& paths) {
    for (const SwitchValue& s : page.switches) {
        if (!s.checked || !s.enabled || !SwitchForProgram(stage, *s.row, paths.program)) continue;
        // Ticked by default, it is wanted only where the Bsp made meta surfaces.
        if (std::string_view(s.row->commandText) == kForceSidesVisible && !paths.afterMetaSurfaces)
            continue;
        if (s.row->number == NumberKind::None) {
            line.Bare(s.row->commandText);
        } else if (CountsAsNumber(s.row->number, s.boxText)) {
            // As typed: the box's blanks stay where the user put them.
            line.Bare(s.row->commandText).Typed(s.boxText);
        }
    }
}

// The user's further switches, blanks trimmed; in Custom only.
void AddOtherSwitches(CommandLine& line, const StagePageValue& page) {
    // An empty optional equals no value, so a page without a mode adds nothing.
    if (page.mode == kModeCustom) line.Typed(TrimBlanks(page.otherSwitches));
}

// q3map2 finds the game's data only when told where: the game folder, and a data folder
// other than its own baseq3.
void AddGameFolder(CommandLine& line, const StageRow& stage, const StagePaths& paths) {
    if (stage.program != Program::MapCompiler || !IsQ3Map2(paths.program) ||
        paths.gameFolder.empty())
        return;
    line.Bare("-fs_basepath").Quoted(FolderWithoutEnd(paths.gameFolder, paths.style));
    if (!paths.dataFolder.empty() && Lower(paths.dataFolder) != "baseq3")
        line.Bare("-fs_game").parts.push_back(FolderWord(paths.dataFolder));
    // q3map2 takes one base path and adds $HOME/.q3a before it, never the game's own home
    // (~/.openarena); it joins every game folder to both as text, so a game folder that
    // climbs from them to the root reaches the user's data folder as well. Measured with
    // q3map2 2.5.17: every shader and image of both found. A link in ~/.q3a would do the same,
    // but it would change the user's folders.
    if (paths.homePath.empty() || paths.homePath == paths.gameFolder ||
        paths.homePath == paths.toolHome)
        return;
    const auto depth = [&](const std::string& folder) {
        std::size_t parts = 0;
        for (std::size_t i = 0; i < folder.size(); ++i)
            if (folder[i] != paths.style.separator &&
                (i == 0 || folder[i - 1] == paths.style.separator))
                ++parts;
        return parts;
    };
    // A few to spare, for a base path that is a link to a deeper folder.
    const std::size_t up = std::max(depth(paths.gameFolder), depth(paths.toolHome)) + 4;
    std::string climb;
    for (std::size_t i = 0; i < up; ++i) climb += std::string("..") + paths.style.separator;
    std::string home = paths.homePath;
    while (!home.empty() && home.front() == paths.style.separator) home.erase(0, 1);
    const std::string data = paths.dataFolder.empty() ? "baseq3" : paths.dataFolder;
    line.Bare("-fs_game").Quoted(climb + home + data);
}

}  // namespace

bool IsQ3Map2(const std::string& program) {
    // Only the file name counts: "tools\Q3Map2.exe" passes, while "q3map2\q3map.exe" does not.
    const std::size_t slash = program.find_last_of("\\/");
    const std::string name =
        Lower(slash == std::string::npos ? program : program.substr(slash + 1));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return name.rfind("q3map2", 0) == 0;
}

bool SwitchForProgram(const StageRow& stage, const SwitchRow& row, const std::string& program) {
    if (row.compiler == Compiler::Any || stage.program != Program::MapCompiler) return true;
    return (row.compiler == Compiler::Q3Map2) == IsQ3Map2(program);
}

bool NormalPassesForceSidesVisible(const StageRow& stage, const StagePaths& paths) {
    return paths.afterMetaSurfaces &&
           std::any_of(stage.switches.begin(), stage.switches.end(), [](const SwitchRow& row) {
               return std::string_view(row.commandText) == kForceSidesVisible;
           });
}

bool NormalPasses(const StageRow& stage, const SwitchRow& row, const StagePaths& paths) {
    if (UsableInEveryMode(row)) return true;
    const std::string_view word = row.commandText;
    if (word == kForceSidesVisible) return NormalPassesForceSidesVisible(stage, paths);
    return !word.empty() && word == TrimBlanks(stage.normalTail);
}

bool MakesMetaSurfaces(const CommandLine& bsp) {
    const std::vector<std::string> words = CommandWords(bsp);
    return std::find(words.begin(), words.end(), kMetaSurfaces) != words.end();
}

bool OtherSwitchesAllowed(const std::string& text) {
    return text.find_first_of("\"\r\n") == std::string::npos;
}

std::string OtherSwitchesFound(const std::string& text) {
    const bool quote = text.find('"') != std::string::npos;
    const bool lineBreak = text.find_first_of("\r\n") != std::string::npos;
    if (!quote && !lineBreak) return {};
    return std::string("It holds ") + (quote && lineBreak ? "a double quote and a line break."
                                       : quote            ? "a double quote."
                                                          : "a line break.");
}

bool CountsAsNumber(NumberKind kind, const std::string& text) {
    std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return false;
    std::size_t end = text.find_last_not_of(' ') + 1;
    if (kind == NumberKind::Threads || kind == NumberKind::Count) {
        // The tools read the count with atoi: digits only (a sign may lead), or they run on
        // another count.
        const long most = kind == NumberKind::Threads ? kMostThreads : 2147483647L;
        std::string_view digits = std::string_view(text).substr(begin, end - begin);
        if (digits.size() > 1 && digits[0] == '+') digits.remove_prefix(1);
        long count = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            count = count * 10 + (c - '0');
            if (count > most) return false;
        }
        return count >= 1;
    }
    std::optional<double> value = DecimalValue(std::string_view(text).substr(begin, end - begin));
    if (!value) return false;
    return kind == NumberKind::Scale && *value > 0;
}

std::string NumberProblem(NumberKind kind, const std::string& text) {
    if (kind == NumberKind::None || CountsAsNumber(kind, text)) return {};
    if (text.find_first_not_of(' ') == std::string::npos) return "the box is empty";
    return "\"" + text + "\" is not " +
           (kind == NumberKind::Threads
                ? "a whole number of threads from 1 to " + std::to_string(kMostThreads)
            : kind == NumberKind::Count ? std::string("a whole number above 0")
                                        : std::string("a number above 0"));
}

// The same switches that SwitchPart leaves out for their number.
std::vector<std::string> DroppedNumbers(const StagePageValue& page) {
    std::vector<std::string> lines;
    // With no mode selected both comparisons are true, so the list stays empty, as it does for a
    // stage that is not run.
    if (page.mode != kModeNormal && page.mode != kModeCustom) return lines;
    for (const SwitchValue& s : page.switches) {
        if (!s.checked || !s.enabled) continue;
        const std::string problem = NumberProblem(s.row->number, s.boxText);
        if (!problem.empty()) lines.push_back(std::string(s.row->commandText) + ": " + problem);
    }
    return lines;
}

std::optional<CommandLine> StageLine(const StageRow& stage, const StagePageValue& page,
                                     const StagePaths& paths) {
    if (!page.mode) return std::nullopt;
    CommandLine line;
    if (*page.mode == kModeNone) return line;
    std::string fixed = stage.fixedSwitch;
    if (page.operation && *page.mode == kModeCustom) fixed = *page.operation;
    line.Quoted(paths.program);
    AddGameFolder(line, stage, paths);
    // The stage table writes its fixed switch with the blank before it.
    if (const std::string word = TrimBlanks(fixed); !word.empty()) line.Bare(word);
    const std::string map = paths.mapsFolder + paths.mapName + stage.mapExtension;
    if (!stage.switchesAfterMap) {
        AddSwitches(line, stage, page, paths);
        AddOtherSwitches(line, page);
        return line.Quoted(map);
    }
    line.Quoted(map);
    if (const std::string tail = TrimBlanks(stage.normalTail);
        *page.mode == kModeNormal && !tail.empty())
        line.Bare(tail);
    if (*page.mode == kModeNormal && NormalPassesForceSidesVisible(stage, paths))
        line.Bare(kForceSidesVisible);
    AddSwitches(line, stage, page, paths);
    AddOtherSwitches(line, page);
    return line;
}

std::optional<std::string> StageCommand(const StageRow& stage, const StagePageValue& page,
                                        const StagePaths& paths) {
    const std::optional<CommandLine> line = StageLine(stage, page, paths);
    // Kept apart from an empty string, which stands for a stage set to None.
    if (!line) return std::nullopt;
    return WindowsCommandLine(*line);
}

}  // namespace zarnith
