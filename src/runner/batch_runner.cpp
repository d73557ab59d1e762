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
    const std::string& folder = plan_.gameFolder;
    try {
        if (HasDriveLetter(folder)) platform_.ChDrive(folder.substr(0, 1));
        platform_.ChDir(folder);
    } catch (const RuntimeError& error) {
        // As the direct build says it: the batch file's place is the game folder.
        observer_.Tell("The game folder " + folder + " could not be made the current folder (" +
                       error.what() + "), so no " + what + " was written and nothing was run.");
        return false;
    }
    try {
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
                           ShellScript(BatchStages(plan_), CommandWords(plan_.gameLine))))
        return;
    // The terminal and everything the script starts, to be ended together.
    const OwnedHandle job(platform_, platform_.CreateJobObjectA());
    ProcessInformation pi{};
    if (platform_.StartProcess(
            CommandLine().Bare("x-terminal-emulator").Bare("-e").Bare("sh").Quoted(script),
            kSwShowNormal, folder, 0, job.get(), pi)) {
        Watch(pi, job.get());
        return;
    }
    // No terminal to run it in.
    long error = 0;
    const OwnedHandle log(platform_, platform_.CreateFileA(plan_.logPath, error));
    if (!platform_.StartProcess(CommandLine().Bare("sh").Quoted(script), kSwHide, folder, log.get(),
                                job.get(), pi)) {
        observer_.Tell("The script " + script + " could not be started, so nothing was run.");
        return;
    }
    if (!log.get())
        observer_.Tell("The build log " + plan_.logPath + " could not be made (" +
                       platform_.FormatMessageA(error) + "), so the script " + script +
                       " runs without one.");
    Watch(pi, job.get());
}

void BatchRunner::Watch(const ProcessInformation& pi, Handle job) {
    const OwnedHandle process(platform_, pi.hProcess), thread(platform_, pi.hThread);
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
            // As a stage's programs are ended: the console or terminal goes with them. Without
            // a job, the interpreter at least.
            EndStagePrograms(platform_, job);
            if (platform_.WaitForSingleObject(pi.hProcess, kEndMs) != kWaitObject0)
                platform_.TerminateProcess(pi.hProcess, 1);
            const bool ended = platform_.WaitForSingleObject(pi.hProcess, kEndMs) == kWaitObject0;
            observer_.ShowOutputLine(StageTimeCaption("Batch file cancelled ", shown));
            observer_.ShowRunning(false);
            if (!ended)
                observer_.Tell(std::string("Cancel could not end the batch file: the system ") +
                               "refused, so it may still be running.\r\nClose its window " +
                               "before you build again.");
            return;
        }
        if (platform_.WaitForSingleObject(pi.hProcess, kPollMs) == kWaitObject0) break;
    }
    // The file's own exit status tells whether it stopped at a failed stage.
    std::uint32_t code = 0;
    const bool stopped = platform_.GetExitCodeProcess(pi.hProcess, code) && code != 0;
    observer_.ShowOutputLine(
        StageTimeCaption(stopped ? "Batch file stopped at a failure " : "Batch file done ",
                         platform_.GetTickCount() - start));
    observer_.ShowRunning(false);
}

void BatchRunner::Run() {
    const std::string& folder = plan_.gameFolder;
    if (const std::vector<Refusal> refusals = BatchRefusals(platform_, plan_); !refusals.empty()) {
        observer_.Tell(refusals.front().text);
        return;
    }
    if (platform_.Paths() == kPosixPaths) {
        RunScript();
        return;
    }
    if (!WriteInGameFolder("Zarnith.bat", "batch file",
                           BatchFileBytes(BatchFileLines(BatchStages(plan_), plan_.gameCommand))))
        return;
    // The interpreter and everything the file starts, to be ended together.
    const OwnedHandle job(platform_, platform_.CreateJobObjectA());
    ProcessInformation pi{};
    if (!platform_.CreateProcessInJob("Zarnith.bat", kSwShowNormal, folder, 0, job.get(), pi)) {
        observer_.Tell("The batch file " + folder +
                       "Zarnith.bat could not be started, so nothing was run.");
        return;
    }
    Watch(pi, job.get());
}

}  // namespace zarnith
