// Writes the composed commands into a batch file in the game folder and starts it.
#include "runner/batch_file.h"

#include <string_view>

#include "runner/build_checks.h"
#include "window/frm_main.h"

namespace zarnith {

std::vector<std::string> BatchFileLines(const std::vector<std::string>& commands) {
    std::vector<std::string> lines = {"@echo off"};
    for (const std::string& command : commands) {
        // The command interpreter expands % even between double quotes, and outside them
        // reads & | < > ^ as its own (more commands, redirections, escapes); escaped, the
        // tool gets the words the direct build passes. ( ) are its own only where a
        // command begins, and every line begins with its quoted program. ! is its own only
        // with delayed expansion, which is off unless turned on for every interpreter, and
        // no escape of it is right both ways.
        std::string escaped;
        bool quoted = false;
        for (char c : command) {
            if (c == '"') quoted = !quoted;
            if (!quoted && std::string_view("&|<>^").find(c) != std::string_view::npos)
                escaped += '^';
            escaped += c;
            if (c == '%') escaped += '%';
        }
        lines.push_back(escaped);
    }
    return lines;
}

namespace {

// The command interpreter reads no longer line.
constexpr std::size_t kBatchLineLimit = 8191;

}  // namespace

bool frmMain::RefuseNetworkFolder(const std::string& folder) {
    if (HasDriveLetter(folder)) return false;
    platform.MsgBox("The batch file cannot run in the game folder " + folder +
                        ": the command interpreter does not start in a folder without a drive "
                        "letter, so nothing was run.\r\nGive the share a drive letter and choose "
                        "the game there, or choose \"Don't use batch file\", then build again.",
                    MsgBoxButtons::OK, "Zarnith");
    return true;
}

// The interpreter reads a batch file in the console's (OEM) code page, not in the ANSI one.
std::optional<std::string> frmMain::BatchFileBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bool lacking = false;
        bytes += platform.WideCharToMultiByte(CodePage::Oem, line, lacking) + "\r\n";
        if (!lacking) continue;
        std::string character;
        for (const std::string& c : Utf8Characters(line)) {
            platform.WideCharToMultiByte(CodePage::Oem, c, lacking);
            if (lacking) {
                character = c;
                break;
            }
        }
        platform.MsgBox("The batch file cannot hold the character \"" + character +
                            "\" of this build's commands: the command interpreter reads batch "
                            "files in the console's code page, which lacks it, so nothing was "
                            "run.\r\nChoose \"Don't use batch file\" (the direct build takes it), "
                            "or rename what holds it, then build again.",
                        MsgBoxButtons::OK, "Zarnith");
        return std::nullopt;
    }
    return bytes;
}

void frmMain::RunBatchFile() {
    const std::string folder = GameFolder(g.Quake3Exe);
    if (RefuseNetworkFolder(folder)) return;
    if (RefuseTooLong(kBatchLineLimit, "the command interpreter reads in one line", true)) return;
    std::vector<std::string> commands;
    for (const StagePage& page : stages_) commands.push_back(g.*page.row->command);
    commands.push_back(g.LaunchCommand);
    const std::optional<std::string> bytes = BatchFileBytes(BatchFileLines(commands));
    if (!bytes) return;

    platform.ChDrive(folder.substr(0, 1));
    platform.ChDir(folder);
    try {
        platform.WriteBinaryFile("Zarnith.bat", *bytes);
    } catch (const RuntimeError& error) {
        platform.MsgBox(
            "Zarnith could not write the batch file " + folder + "Zarnith.bat (" + error.what() +
                "), so nothing was run.\r\nIf a batch build is still " +
                "running, let it finish or close its window; if the game folder is not " +
                "writable for you, choose \"Don't use batch file\". Then build again.",
            MsgBoxButtons::OK, "Zarnith");
        return;
    }
    platform.Shell("Zarnith.bat", ShellWindow::NormalFocus);
}

// The compile-window choice applies to the direct runner only.
void frmMain::optBatch_Click(int index) {
    for (auto [i, opt] : optWindow.Members()) opt->SetEnabled(index == kNoBatch);
}

}  // namespace zarnith
