#include "runner/batch_runner.h"

#include "runner/batch_file.h"
#include "runner/build.h"
#include "runner/build_checks.h"
#include "runner/direct_runner.h"
#include "runner/stage_time.h"

namespace zarnith {
namespace {

constexpr char kScriptName[] = "zarnith.sh";
// The strip's time is brought up to date this often, as a stage's label is.
constexpr std::uint32_t kPollMs = 250;
// How long the ended file may take to be seen gone.
constexpr std::uint32_t kEndMs = 1000;

}  // namespace

std::vector<ScriptStage> BatchStages(const BuildPlan& plan) {
    std::vector<ScriptStage> stages;
    for (const PlannedStage& stage : plan.stages)
        stages.push_back({stage.row->name, stage.command, stage.words, stage.leakTrace});
    return stages;
}

std::vector<ScriptStage> BatchStages(const std::vector<BuildPlan>& plans) {
    if (plans.size() == 1) return BatchStages(plans.front());
    std::vector<ScriptStage> stages;
    for (std::size_t i = 0; i < plans.size(); ++i)
        for (ScriptStage& stage : BatchStages(plans[i])) {
            stage.map = static_cast<int>(i) + 1;
            stage.mapName = plans[i].mapName;
            stages.push_back(std::move(stage));
        }
    return stages;
}

std::vector<ScriptStage> BatchRunner::Stages() const {
    return queue_ ? BatchStages(*queue_) : BatchStages(plan_);
}

// The interpreter reads a batch file in the console's (OEM) code page, not in the ANSI one;
// a character it lacks was refused before.
std::string BatchRunner::BatchFileBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bool lacking = false;
        bytes += platform_.WideCharToMultiByte(CodePage::Oem, line, lacking) + "\r\n";
    }
    return bytes;
}

// The file is written in the game folder made current, where it then runs; false when the
// user was told why not.
bool BatchRunner::WriteInGameFolder(const std::string& name, const std::string& what,
                                    const std::string& bytes) {
    // Joined directly to a file name in the messages and in the script's path, so it must end with
    // its separator.
    const std::string& folder = plan_.gameFolder;
    try {
        // ChDrive gets just the letter, the "C" of "C:\Games\"; a folder without one, as on POSIX,
        // goes straight to ChDir.
        if (HasDriveLetter(folder)) platform_.ChDrive(folder.substr(0, 1));
        platform_.ChDir(folder);
    } catch (const RuntimeError& error) {
        // As the direct build says it: the batch file's place is the game folder.
        observer_.Tell("The game folder " + folder + " could not be made the current folder (" +
                       error.what() + "), so no " + what + " was written and nothing was run.");
        return false;
    }
    try {
        // The name is relative, so the file lands in the folder made current above; hence the
        // early return when that change fails.
        platform_.WriteBinaryFile(name, bytes);
    } catch (const RuntimeError& error) {
        observer_.Tell("Zarnith could not write the " + what + " " + folder + name + " (" +
                       error.what() + "), so nothing was run.\r\nIf a batch build is still " +
                       "running, let it finish or close its window; if the game folder is not " +
                       "writable for you, choose \"Don't use batch file\". Then build again.");
        return false;
    }
    return true;
}

// sh takes every word as the script writes it, whatever its length or letters: none of the
// command interpreter's limits holds for it.
void BatchRunner::RunScript() {
    const std::string& folder = plan_.gameFolder;
    const std::string script = folder + kScriptName;
    if (!WriteInGameFolder(kScriptName, "script",
                           ShellScript(Stages(), CommandWords(plan_.gameLine))))
        return;
    // The terminal and everything the script starts, to be ended together.
    if (std::unique_ptr<StageProcess> terminal = platform_.StartStage(
            {CommandLine().Bare("x-terminal-emulator").Bare("-e").Bare("sh").Quoted(script), folder,
             false, true})) {
        Watch(*terminal);
        return;
    }
    // No terminal to run it in.
    long error = 0;
    const OwnedHandle log(platform_, platform_.CreateFileA(plan_.logPath, error));
    std::unique_ptr<StageProcess> sh = platform_.StartStage(
        {CommandLine().Bare("sh").Quoted(script), folder, false, false, {}, log.get()});
    if (!sh) {
        observer_.Tell("The script " + script + " could not be started, so nothing was run.");
        return;
    }
    if (!log.get())
        observer_.Tell("The build log " + plan_.logPath + " could not be made (" +
                       platform_.FormatMessageA(error) + "), so the script " + script +
                       " runs without one.");
    Watch(*sh);
}

void BatchRunner::Watch(StageProcess& file) {
    observer_.ClearCancel();
    observer_.ShowRunning(true);
    const std::uint32_t start = platform_.GetTickCount();
    for (;;) {
        const std::uint32_t shown = platform_.GetTickCount() - start;
        observer_.ShowOutputLine(StageTimeCaption("Batch file running… ", shown));
        platform_.DoEvents();
        // A window closed leaves the file to run on its own, as it always did.
        if (observer_.Closed()) return;
        if (observer_.CancelPressed()) {
            // As a stage's programs are ended: the console or terminal goes with them, else
            // the interpreter at least.
            file.EndTree();
            if (!file.Wait(kEndMs)) file.End();
            const bool ended = file.Wait(kEndMs);
            observer_.ShowOutputLine(StageTimeCaption("Batch file cancelled ", shown));
            observer_.ShowRunning(false);
            if (!ended)
                observer_.Tell(std::string("Cancel could not end the batch file: the system ") +
                               "refused, so it may still be running.\r\nClose its window " +
                               "before you build again.");
            return;
        }
        if (file.Wait(kPollMs)) break;
    }
    // The file's own exit status tells whether it stopped at a failed stage.
    const std::optional<std::uint32_t> code = file.ExitStatus();
    const bool stopped = code && *code != 0;
    observer_.ShowOutputLine(
        StageTimeCaption(stopped ? "Batch file stopped at a failure " : "Batch file done ",
                         platform_.GetTickCount() - start));
    observer_.ShowRunning(false);
}

void BatchRunner::Run() {
    const std::string& folder = plan_.gameFolder;
    for (const BuildPlan& plan : queue_ ? *queue_ : std::vector<BuildPlan>{plan_})
        if (const std::vector<Refusal> refusals = BatchRefusals(platform_, plan);
            !refusals.empty()) {
            observer_.Tell(refusals.front().text);
            return;
        }
    if (platform_.Traits().batchIsScript) {
        RunScript();
        return;
    }
    if (!WriteInGameFolder("Zarnith.bat", "batch file",
                           BatchFileBytes(BatchFileLines(Stages(), plan_.gameCommand))))
        return;
    // The interpreter and everything the file starts, to be ended together.
    std::unique_ptr<StageProcess> file =
        platform_.StartStage({CommandLine().Bare("Zarnith.bat"), folder, false, true});
    if (!file) {
        observer_.Tell("The batch file " + folder +
                       "Zarnith.bat could not be started, so nothing was run.");
        return;
    }
    Watch(*file);
}

}  // namespace zarnith
