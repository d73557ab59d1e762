// Writes the composed commands into a batch file in the game folder and starts it.
#include "runner/batch_file.h"

#include "window/frm_main.h"

namespace zarnith {

std::vector<std::string> BatchFileLines(const std::vector<std::string>& commands) {
    std::vector<std::string> lines = {"@echo off"};
    for (const std::string& command : commands) {
        // The command interpreter expands % even between double quotes; doubled, it runs
        // the command exactly as composed.
        std::string escaped;
        for (char c : command) {
            escaped += c;
            if (c == '%') escaped += '%';
        }
        lines.push_back(escaped);
    }
    return lines;
}

void frmMain::RunBatchFile() {
    const std::string folder = GameFolder(g.Quake3Exe);
    platform.ChDrive(folder.substr(0, 1));
    platform.ChDir(folder);
    std::vector<std::string> commands;
    for (const StagePage& page : stages_) commands.push_back(g.*page.row->command);
    commands.push_back(g.LaunchCommand);
    platform.WriteTextFile("Zarnith.bat", BatchFileLines(commands));
    platform.Shell("Zarnith.bat", ShellWindow::NormalFocus);
}

// The compile-window choice applies to the direct runner only.
void frmMain::optBatch_Click(int index) {
    for (auto [i, opt] : optWindow.Members()) opt->SetEnabled(index == kNoBatch);
}

}  // namespace zarnith
