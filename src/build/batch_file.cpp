// Writes the composed commands into a batch file in the game folder and starts it.
#include "window/frm_main.h"

namespace zarnith {
namespace {

// The command interpreter expands % even between double quotes; doubled, it runs the
// command exactly as composed.
std::string EscapePercent(const std::string& line) {
    std::string escaped;
    for (char c : line) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped;
}

}  // namespace

void frmMain::RunBatchFile() {
    const std::string folder = GameFolder(g.Quake3Exe);
    platform.ChDrive(folder.substr(0, 1));
    platform.ChDir(folder);
    platform.WriteTextFile("Zarnith.bat",
                           {"@echo off", EscapePercent(g.BspCommand), EscapePercent(g.VisCommand),
                            EscapePercent(g.LightCommand), EscapePercent(g.BspcCommand),
                            EscapePercent(g.LaunchCommand)});
    platform.Shell("Zarnith.bat", ShellWindow::NormalFocus);
}

}  // namespace zarnith

namespace zarnith {

// The compile-window choice applies to the direct runner only.
void frmMain::optBatch_Click(int index) {
    for (auto [i, opt] : optWindow.Members()) opt->SetEnabled(index == 1);
}

}  // namespace zarnith
