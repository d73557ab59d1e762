#include "options/stage_command.h"

#include <cctype>
#include <cmath>

#include "options/numbers.h"
#include "shared/decimal.h"
#include "shared/globals.h"

namespace zarnith {
namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The live switches in ascending Index, each that takes a number only together with it.
std::string SwitchPart(const StagePageValue& page) {
    std::string part;
    for (const SwitchValue& s : page.switches) {
        if (!s.checked || !s.enabled) continue;
        if (s.row->number == NumberKind::None) {
            part += " " + std::string(s.row->commandText);
        } else if (CountsAsNumber(s.row->number, s.boxText)) {
            part += " " + std::string(s.row->commandText) + " " + s.boxText;
        }
    }
    return part;
}

// The user's further switches, blanks trimmed; in Custom only.
std::string OtherPart(const StagePageValue& page) {
    if (page.mode != kModeCustom) return {};
    const std::string text = TrimBlanks(page.otherSwitches);
    return text.empty() ? std::string() : " " + text;
}

// q3map2 finds the game's data only when told where: the game folder, without the last
// backslash that would make the closing quote a literal one, and a data folder other than
// its own baseq3.
std::string GamePart(const StageRow& stage, const StagePaths& paths) {
    if (stage.program != Program::MapCompiler || !IsQ3Map2(paths.program) ||
        paths.gameFolder.empty())
        return {};
    std::string base = paths.gameFolder;
    while (base.size() > 1 && base.back() == '\\') base.pop_back();
    // A drive's root keeps its backslash, doubled so that the quote still ends the word.
    if (base.size() == 2 && base[1] == ':') base += "\\\\";
    std::string part = " -fs_basepath " + Quoted(base);
    if (!paths.dataFolder.empty() && Lower(paths.dataFolder) != "baseq3")
        part += " -fs_game " + FolderWord(paths.dataFolder);
    return part;
}

}  // namespace

bool IsQ3Map2(const std::string& program) {
    const std::size_t slash = program.find_last_of("\\/");
    const std::string name =
        Lower(slash == std::string::npos ? program : program.substr(slash + 1));
    return name.rfind("q3map2", 0) == 0;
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
    std::optional<double> value = DecimalValue(std::string_view(text).substr(begin, end - begin));
    if (!value) return false;
    switch (kind) {
        case NumberKind::Threads:
            // Rounded half to even (the default rounding mode of nearbyint).
            return std::nearbyint(*value) >= 1;
        case NumberKind::Scale:
            return *value > 0;
        case NumberKind::None:
            break;
    }
    return false;
}

std::string NumberProblem(NumberKind kind, const std::string& text) {
    if (kind == NumberKind::None || CountsAsNumber(kind, text)) return {};
    if (text.find_first_not_of(' ') == std::string::npos) return "the box is empty";
    return "\"" + text + "\" is not " +
           (kind == NumberKind::Threads ? "a thread count of at least 1" : "a number above 0");
}

// The same switches that SwitchPart leaves out for their number.
std::vector<std::string> DroppedNumbers(const StagePageValue& page) {
    std::vector<std::string> lines;
    if (page.mode != kModeNormal && page.mode != kModeCustom) return lines;
    for (const SwitchValue& s : page.switches) {
        if (!s.checked || !s.enabled) continue;
        const std::string problem = NumberProblem(s.row->number, s.boxText);
        if (!problem.empty()) lines.push_back(std::string(s.row->commandText) + ": " + problem);
    }
    return lines;
}

std::optional<std::string> StageCommand(const StageRow& stage, const StagePageValue& page,
                                        const StagePaths& paths) {
    if (!page.mode) return std::nullopt;
    if (*page.mode == kModeNone) return std::string();
    std::string fixed = stage.fixedSwitch;
    if (page.operation && *page.mode == kModeCustom)
        fixed = page.operation->empty() ? "" : " " + *page.operation;
    const std::string map = " " + Quoted(paths.mapsFolder + paths.mapName + stage.mapExtension);
    const std::string program = Quoted(paths.program) + GamePart(stage, paths);
    if (!stage.switchesAfterMap) return program + fixed + SwitchPart(page) + OtherPart(page) + map;
    const std::string tail = *page.mode == kModeNormal ? stage.normalTail : "";
    return program + fixed + map + tail + SwitchPart(page) + OtherPart(page);
}

}  // namespace zarnith
