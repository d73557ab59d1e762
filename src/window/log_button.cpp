// The selected map's last build log and the maps folder, opened in the system's own programs.
#include <string>

#include "window/frm_main.h"

namespace zarnith {
namespace {

// The shell's answers at or below 32, in the user's words; kind: what opens such a thing.
std::string ShellProblem(std::intptr_t answer, const std::string& kind) {
    switch (answer) {
        case 0:
        case 8:
            return "the system is out of memory";
        case 2:
            return "the file is not there";
        case 3:
            return "its folder is not there";
        case 5:
            return "access is denied";
        case 26:
            return "another program holds it";
        case 27:
        case 31:
            return "no program is set to open " + kind;
        case 32:
            return "a library of the system is missing";
        default:
            return "the system could not start a program for it";
    }
}

// Linux opens a file through the desktop's opener, a program of its own, which tells its own
// failures: only starting it fails here, and the answer is no number of the system's.
std::string OpenerProblem(std::intptr_t answer, const std::string& thing) {
    if (answer == 2) return thing + " is not there";
    return "xdg-open, the program that opens files on a Linux desktop, could not be started; it "
           "is in the xdg-utils package";
}

// The shell's "open" of a file or folder; false when it failed, with the user's words for why.
std::string OpenInShell(Platform& platform, const std::string& path, const std::string& kind,
                        const std::string& thing, bool textFile = false) {
    const std::intptr_t answer = platform.ShellExecuteA("open", path);
    if (answer > 32) return {};
    const bool windowsShell = platform.Traits().windowsShell;
    // No program set for text files (on Linux: no opener): Notepad, which every Windows has,
    // shows it, else Zarnith's own view where the machine has one.
    constexpr std::intptr_t kNoAssociation = 31, kAssociationIncomplete = 27;
    if (textFile && (answer == kNoAssociation || answer == kAssociationIncomplete)) {
        if (windowsShell) {
            try {
                platform.Shell("notepad.exe \"" + path + "\"", ShellWindow::NormalFocus);
                return {};
            } catch (const RuntimeError&) {
                // Told with the shell's own answer, unless the own view shows it.
            }
        }
        if (platform.ShowTextFile(path)) return {};
    }
    return windowsShell ? ShellProblem(answer, kind) + " (" + std::to_string(answer) + ")"
                        : OpenerProblem(answer, thing);
}

}  // namespace

std::string frmMain::SelectedLogPath() const {
    return lstMap->ListIndex() < 0 ? std::string() : BuildLogPath(SelectedMapsFolder(), g.MapName);
}

void frmMain::UpdateLogButton() {
    const std::string path = SelectedLogPath();
    cmdOpenLog->SetEnabled(!path.empty() && platform.FileExists(path));
}

void frmMain::cmdOpenLog_Click() {
    const std::string path = SelectedLogPath();
    // Deleted since the button was last brought up to date.
    if (path.empty() || !platform.FileExists(path)) {
        UpdateLogButton();
        platform.MsgBox("There is no build log of " + g.MapName +
                            " yet: a build with \"Don't use batch file\" and \"Hide compile "
                            "window\" writes one.",
                        MsgBoxButtons::OK, "Zarnith");
        return;
    }
    const std::string problem = OpenInShell(platform, path, "text files", "the file", true);
    if (problem.empty()) return;
    platform.MsgBox("The build log " + path + " could not be opened: " + problem + ".",
                    MsgBoxButtons::OK, "Zarnith");
}

void frmMain::cmdOpenMaps_Click() {
    const std::string folder = SelectedMapsFolder();
    if (!platform.FolderFiles(folder)) {
        platform.MsgBox("The maps folder " + folder +
                            " is not there yet: it is made when the game's data are, or save a "
                            "map there from the editor.",
                        MsgBoxButtons::OK, "Zarnith");
        return;
    }
    const std::string problem = OpenInShell(platform, folder, "folders", "the folder");
    if (problem.empty()) return;
    platform.MsgBox("The maps folder " + folder + " could not be opened: " + problem + ".",
                    MsgBoxButtons::OK, "Zarnith");
}

}  // namespace zarnith
