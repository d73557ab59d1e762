// The build's refusals, each with its sentence: the ones of the press, then the runners'.
#include "runner/build.h"

#include <algorithm>

#include "launch/launch_command.h"
#include "options/numbers.h"
#include "runner/batch_file.h"
#include "runner/batch_runner.h"
#include "runner/build_checks.h"
#include "runner/direct_runner.h"
#include "runner/queue_runner.h"
#include "shared/decimal.h"

namespace zarnith {
namespace {

// The command interpreter reads no longer line.
constexpr std::size_t kBatchLineLimit = 8191;

// Lengths are measured on the ToAnsi result, not on the plan's own text: that text is UTF-8, where
// é takes two bytes, while a single-byte ANSI code page holds it in one. The limit and the words
// naming whose limit it is come from the caller, so one check serves the direct and the batch
// build.
std::optional<Refusal> TooLong(Platform& platform, const BuildPlan& plan, std::size_t limit,
                               const std::string& limitOf) {
    std::vector<BuildLine> lines;
    for (const PlannedStage& stage : plan.stages)
        lines.push_back({stage.row->name, platform.ToAnsi(stage.command).size()});
    // The game's line goes in under an empty name, which sets it apart from the stages' lines; a
    // build that does not start the game adds none.
    if (!plan.gameCommand.empty()) lines.push_back({"", platform.ToAnsi(plan.gameCommand).size()});
    if (std::optional<std::string> message = TooLongMessage(lines, limit, limitOf))
        return Refusal{*message};
    return std::nullopt;
}

// The folders the build makes current, the game folder and, when a stage runs, the maps
// folder, each refused when Windows would not take it.
std::optional<Refusal> LongFolders(Platform& platform, const BuildPlan& plan) {
    // Folder lengths are checked only where the platform has Windows' limits; elsewhere no folder
    // is refused here.
    if (!platform.Traits().windowsLengths) return std::nullopt;
    std::optional<std::string> message =
        LongFolderMessage("game folder", plan.gameFolder, kMaxCurrentFolder,
                          "Move the game to a folder with a shorter path");
    // The batch build's stages run in the game folder, but on Windows the tools could not
    // open a map in a maps folder that long either: its path would pass MAX_PATH.
    const bool stages = std::any_of(plan.stages.begin(), plan.stages.end(),
                                    [](const PlannedStage& stage) { return !stage.line.empty(); });
    // At most one folder is reported: the maps folder is measured only when the game folder passed
    // and at least one stage has a line to run.
    if (!message && stages)
        message = LongFolderMessage("maps folder", plan.stageFolder, kMaxCurrentFolder,
                                    "Move the game to a folder with a shorter path, or choose a "
                                    "game data folder with a shorter name on the Settings page");
    if (message) return Refusal{*message};
    return std::nullopt;
}

std::optional<Refusal> NetworkFolder(const std::string& folder) {
    if (HasDriveLetter(folder)) return std::nullopt;
    return Refusal{"The batch file cannot run in the game folder " + folder +
                   ": the command interpreter does not start in a folder without a drive "
                   "letter, so nothing was run.\r\nGive the share a drive letter and choose "
                   "the game there, or choose \"Don't use batch file\", then build again."};
}

// The interpreter reads a batch file in the console's (OEM) code page, not in the ANSI one.
std::optional<Refusal> BatchFileCharacter(Platform& platform, const BuildPlan& plan) {
    // The check covers the lines exactly as they would be written, with the escapes, labels and
    // messages that BatchFileLines adds, so a leak trace's path is tested as well as the commands.
    for (const std::string& line : BatchFileLines(BatchStages(plan), plan.gameCommand)) {
        bool lacking = false;
        platform.WideCharToMultiByte(CodePage::Oem, line, lacking);
        if (!lacking) continue;
        std::string character;
        // The first pass tells only that the line holds such a character. This one converts the
        // line again one character at a time to name the first that is lacking; it goes by whole
        // UTF-8 characters because a single byte of a longer one means nothing alone. The flag is
        // still true from the whole line, so the right name rests on each call writing it afresh.
        for (const std::string& c : Utf8Characters(line)) {
            platform.WideCharToMultiByte(CodePage::Oem, c, lacking);
            if (lacking) {
                character = c;
                break;
            }
        }
        return Refusal{"The batch file cannot hold the character \"" + character +
                       "\" of this build's commands: the command interpreter reads batch "
                       "files in the console's code page, which lacks it, so nothing was "
                       "run.\r\nChoose \"Don't use batch file\" (the direct build takes it), "
                       "or rename what holds it, then build again."};
    }
    return std::nullopt;
}

// Takes a check's result as it comes: an empty one adds nothing, so the callers can list their
// checks in the order the refusals should appear.
void Add(std::vector<Refusal>& refusals, std::optional<Refusal> refusal) {
    if (refusal) refusals.push_back(std::move(*refusal));
}

}  // namespace

// Both checks always run, so a plan with a command too long and a folder too long gives two
// refusals, the command's first.
std::vector<Refusal> DirectRefusals(Platform& platform, const BuildPlan& plan) {
    std::vector<Refusal> refusals;
    // Linux takes any list of words up to one of 131,071 bytes: a command no longer than that
    // always starts there.
    Add(refusals, platform.Traits().windowsLengths
                      ? TooLong(platform, plan, kMaxCommandLine, "Windows can start")
                      : TooLong(platform, plan, kMaxPosixCommand, "Linux takes"));
    Add(refusals, LongFolders(platform, plan));
    return refusals;
}

// The order of the checks matters: BatchRunner::Run calls this again just before it writes the
// file and tells the user only the first refusal. An empty list means the build may go on.
std::vector<Refusal> BatchRefusals(Platform& platform, const BuildPlan& plan) {
    std::vector<Refusal> refusals;
    // sh takes every word as the script writes it, whatever its length or letters.
    if (platform.Traits().batchIsScript) return refusals;
    Add(refusals, NetworkFolder(plan.gameFolder));
    Add(refusals,
        TooLong(platform, plan, kBatchLineLimit, "the command interpreter reads in one line"));
    Add(refusals, LongFolders(platform, plan));
    Add(refusals, BatchFileCharacter(platform, plan));
    return refusals;
}

std::vector<Refusal> StartRefusals(Platform& platform, const BuildPlan& plan) {
    return plan.useBatch ? BatchRefusals(platform, plan) : DirectRefusals(platform, plan);
}

// Turns the window's request into the plan or plans that Refusals, StartRefusals and Run then work
// from, so it must come before them. The reference returned is to plan_, which the next Press
// overwrites.
const BuildPlan& Build::Press(BuildRequest request, const std::vector<QueuedMap>& queue) {
    request.previousCommands.clear();
    // The previous commands are those of the last build that Run started, not of the last press: a
    // press that was refused leaves last_ as it was. Before the first run each stage gets an empty
    // string. The at() needs the plan to hold an entry for every stage, also for one that does not
    // run.
    for (std::size_t i = 0; i < kStages.size(); ++i)
        request.previousCommands.push_back(last_ ? last_->stages.at(i).command : std::string());
    // A queue of one map is built as a plain request, with the request's own folder and map. From
    // two maps on, the request takes the first map's, so that request_ and plan_ speak of the same
    // map.
    if (queue.size() > 1) {
        request.mapsFolder = queue.front().mapsFolder;
        request.mapName = queue.front().mapName;
    }
    request_ = std::move(request);
    // From here the parameter is moved from, so the plans are made from the member.
    queue_ = queue.size() > 1 ? PlanQueue(request_, queue) : std::vector<BuildPlan>();
    plan_ = queue_.empty() ? PlanBuild(request_) : queue_.front();
    return plan_;
}

// Stops at the first map of the queue that has refusals and returns that map's alone. The
// qualified name is needed because this member hides the free function of the same name. Without a
// queue the loop does nothing and the last line is the whole check.
std::vector<Refusal> Build::StartRefusals() const {
    for (const BuildPlan& plan : queue_)
        if (std::vector<Refusal> refusals = zarnith::StartRefusals(platform_, plan);
            !refusals.empty())
            return refusals;
    return zarnith::StartRefusals(platform_, plan_);
}

// The compile tools and the game take their command lines through the ANSI code page.
std::optional<std::string> Build::ThroughAnsi(const std::string& text) const {
    // The text goes to the ANSI code page and back. A returned value means trouble: it is what the
    // program would receive in place of the text. Nothing is returned when every character has a
    // place there.
    bool lacking = false;
    const std::string received =
        platform_.FromAnsi(platform_.WideCharToMultiByte(CodePage::Ansi, text, lacking));
    if (!lacking) return std::nullopt;
    return received;
}

// Collects every refusal instead of stopping at the first, so the user can put them all right in
// one go. It only reads what Press stored.
std::vector<Refusal> Build::Refusals() const {
    std::vector<Refusal> refusals;
    if (!request_.mapSelected) refusals.push_back({"Please select a map to compile"});

    const bool something =
        !plan_.gameCommand.empty() ||
        std::any_of(plan_.stages.begin(), plan_.stages.end(),
                    [](const PlannedStage& stage) { return !stage.command.empty(); });
    if (!something)
        refusals.push_back(
            {"There is nothing to build: every stage is set to None and \"Run Quake after build\" "
             "is not ticked.\r\nChoose Normal or Custom for a stage, or tick \"Run Quake after "
             "build\" on the Launch Options page, then press Build again."});

    const std::string& mapName = request_.mapName;
    // The request's map is already the queue's first, so the loop starts at 1 lest it be refused
    // twice. Without a queue the size is 0 and the list keeps its one name.
    std::vector<std::string> mapNames{mapName};
    // Every map of a queue.
    for (std::size_t i = 1; i < queue_.size(); ++i) mapNames.push_back(queue_[i].mapName);
    for (const std::string& name : mapNames)
        if (const std::optional<std::string> received = ThroughAnsi(name))
            refusals.push_back(
                {"The map \"" + name +
                 "\" cannot be built: its name has letters that the compile tools cannot "
                 "receive, since they take their command line in the system's ANSI code page; "
                 "they would get \"" +
                 *received +
                 "\".\r\nRename the map with letters of that code page, then build again."});

    const std::string& dataFolder = request_.dataFolder;
    std::string why;
    // The cast matters where char is signed: é is the bytes 0xC3 0xA9 in UTF-8, and 0xC3 would
    // read as -61, below 0x20, so a plain accented name would pass for one with control
    // characters.
    const bool control = std::any_of(dataFolder.begin(), dataFolder.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // One reason is given at most, the first that holds; an empty why means the folder can be
    // used. The "+" counts only when the game is to run and the folder is a mod folder.
    if (const std::optional<std::string> received = ThroughAnsi(dataFolder)) {
        why =
            "its name has letters that the compile tools and the game cannot receive, since "
            "they take their command line in the system's ANSI code page; they would get \"" +
            *received + "\"";
    } else if (control || dataFolder.find('"') != std::string::npos) {
        why = "a double quote or a control character in its name cannot be put on a command line";
    } else if (request_.launch.runGame && IsModFolder(dataFolder) &&
               dataFolder.find('+') != std::string::npos) {
        // Measured: the engine splits its command line at a '+' even between quotes, and
        // takes the name's first part for the folder.
        why =
            "the game splits its command line at a \"+\", even between quotes, and would "
            "take the part before it for the folder";
    }
    if (!why.empty())
        refusals.push_back({"The game data folder \"" + dataFolder + "\" cannot be used: " + why +
                            ".\r\nRename the folder, or choose another game data folder on the "
                            "Settings page, then build again."});

    for (std::size_t i = 0; i < kStages.size(); ++i) {
        const StagePageValue& page = request_.pages.at(i);
        // Text left in the box of a stage that is not set to Custom refuses nothing.
        if (page.mode != kModeCustom) continue;
        const std::string name = kStages[i].name;
        if (!OtherSwitchesAllowed(page.otherSwitches)) {
            refusals.push_back(
                {"The other switches of " + name +
                 " hold a double quote or a line break, which would change what the command "
                 "line means. Remove it and press Build again.\r\n" +
                 OtherSwitchesFound(page.otherSwitches)});
            // A page gets one refusal at most: once a quote or line break is found, its letters
            // are not checked as well.
            continue;
        }
        const std::string text = TrimBlanks(page.otherSwitches);
        if (const std::optional<std::string> received = ThroughAnsi(text))
            refusals.push_back(
                {"The other switches of " + name +
                 " hold letters that the compile tools cannot receive, since they take their "
                 "command line in the system's ANSI code page; they would get \"" +
                 *received + "\" instead of \"" + text +
                 "\".\r\nWrite them with letters of that code page, then build again."});
    }

    // The engine would cut the line off unseen, losing the last bots, or a part of one. The
    // planned line is measured; the shorter ones only to say how many bots would be read.
    const LaunchValue& launch = request_.launch;
    const std::string& quake3Exe = request_.programs[Program::Game];
    const std::size_t length = EngineLineLength(plan_.gameCommand, quake3Exe);
    // A line of exactly kEngineLineLimit characters still passes. Without the Include list the
    // length refuses nothing here.
    if (launch.includeBots && length > kEngineLineLimit)
        refusals.push_back(
            {"With the " + std::to_string(launch.botsIn.size()) +
             " bots of the Include list the game's command line would be " +
             std::to_string(length) + " characters long, more than the game reads (" +
             std::to_string(kEngineLineLimit) + "): it would take only the first " +
             std::to_string(BotsTheGameReads(launch, quake3Exe, mapName, dataFolder)) +
             " bots, so nothing was run.\r\nMove bots out of the Include list, then build "
             "again."});

    // The dropped numbers of all stages are gathered into one text, so that the user answers a
    // single question.
    std::string dropped;
    for (std::size_t i = 0; i < kStages.size(); ++i)
        for (const std::string& line : DroppedNumbers(request_.pages.at(i)))
            dropped += std::string(kStages[i].name) + " " + line + "\r\n";
    // This is the one entry that asks for a yes or no, and it is added last, after all those that
    // simply state a problem.
    if (!dropped.empty())
        refusals.push_back(
            {"These ticked switches have no number the tool can take, so they "
             "would be left out of the command line:\r\n" +
                 dropped + "Build without them?",
             Refusal::Answer::YesNo});
    return refusals;
}

// Returns only when the runner is done, with true when Close was called meanwhile, so that the
// caller can finish closing. The plan becomes last_ before the run, so a cancelled or failed build
// also counts as the last one.
bool Build::Run(RunObserver& observer) {
    last_ = plan_;
    // The runner holds its own copy: the window's events while it runs reach this object.
    const BuildPlan plan = plan_;
    // The batch runner keeps a reference to the plan and a pointer to the queue, so both copies
    // must live until it returns.
    const std::vector<BuildPlan> queue = queue_;
    state_ = BuildState::Running;
    wholeQueue_ = true;
    if (!queue.empty() && plan.useBatch)
        BatchRunner(platform_, queue, observer).Run();
    else if (!queue.empty())
        QueueRunner(platform_, queue, observer).Run();
    else if (plan.useBatch)
        BatchRunner(platform_, plan, observer).Run();
    else
        DirectRunner(platform_, plan, observer).Run();
    // Read before the state goes back to Idle, or the request to close would be lost.
    const bool closing = state_ == BuildState::Closing;
    state_ = BuildState::Idle;
    return closing;
}

// Works only from Running: a second Cancel cannot change what the first one asked for, and a
// Cancel after Close cannot take the closing back.
void Build::Cancel(bool wholeQueue) {
    if (state_ != BuildState::Running) return;
    state_ = BuildState::Cancelling;
    wholeQueue_ = wholeQueue;
}

// Closing takes over from both Running and Cancelling. With no build under way there is nothing to
// stop, and the state stays Idle.
void Build::Close() {
    if (state_ != BuildState::Idle) state_ = BuildState::Closing;
}

// A close counts as a cancel too, so code that asks only this question stops for both.
bool Build::CancelPressed() const {
    return state_ == BuildState::Cancelling || state_ == BuildState::Closing;
}

// Takes back a Cancel but not a Close, which stays in force until Run has read it. The scope goes
// back to the whole queue in either case, as Run sets it at the start.
void Build::ClearCancel() {
    if (state_ == BuildState::Cancelling) state_ = BuildState::Running;
    wholeQueue_ = true;
}

}  // namespace zarnith
