#include "runner/batch_runner.h"

#include "runner/batch_file.h"
#include "runner/build.h"
#include "runner/build_checks.h"

namespace zarnith {
namespace {

constexpr char kScriptName[] = "zarnith.sh";

}  // namespace

std::vector<std::string> BatchCommands(const BuildPlan& plan) {
    std::vector<std::string> commands;
    for (const PlannedStage& stage : plan.stages) commands.push_back(stage.command);
    commands.push_back(plan.gameCommand);
    return commands;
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
    std::vector<std::vector<std::string>> commands;
    for (const PlannedStage& stage : plan_.stages) commands.push_back(stage.words);
    commands.push_back(CommandWords(plan_.gameLine));
    const std::string script = folder + kScriptName;
    if (!WriteInGameFolder(kScriptName, "script", ShellScript(commands))) return;
    try {
        platform_.StartDetached(
            CommandLine().Bare("x-terminal-emulator").Bare("-e").Bare("sh").Quoted(script),
            ShellWindow::NormalFocus);
        return;
    } catch (const RuntimeError&) {
        // No terminal to run it in.
    }
    long error = 0;
    const OwnedHandle log(platform_, platform_.CreateFileA(plan_.logPath, error));
    // It runs on its own, as the batch file does.
    if (!platform_.StartWithOutput(CommandLine().Bare("sh").Quoted(script), folder, log.get())) {
        observer_.Tell("The script " + script + " could not be started, so nothing was run.");
        return;
    }
    if (!log.get())
        observer_.Tell("The build log " + plan_.logPath + " could not be made (" +
                       platform_.FormatMessageA(error) + "), so the script " + script +
                       " runs without one.");
}

void BatchRunner::Run() {
    const std::string& folder = plan_.gameFolder;
    if (const std::vector<Refusal> refusals = BatchRefusals(platform_, plan_); !refusals.empty()) {
        observer_.Tell(refusals.front().text);
        return;
    }
    if (platform_.Traits().batchIsScript) {
        RunScript();
        return;
    }
    if (!WriteInGameFolder("Zarnith.bat", "batch file",
                           BatchFileBytes(BatchFileLines(BatchCommands(plan_)))))
        return;
    try {
        platform_.Shell("Zarnith.bat", ShellWindow::NormalFocus);
    } catch (const RuntimeError& error) {
        observer_.Tell("The batch file " + folder + "Zarnith.bat could not be started (" +
                       std::string(error.what()) + "), so nothing was run.");
    }
}

}  // namespace zarnith
