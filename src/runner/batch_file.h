// The batch build's file as a function of the composed commands: Zarnith.bat for the
// Windows command interpreter, zarnith.sh for a POSIX sh.
#pragma once

#include <string>
#include <vector>

namespace zarnith {

// One stage as the batch build runs it.
struct ScriptStage {
    std::string name;                // what the line that tells of its failure calls it
    std::string command;             // as Windows writes it; empty where it does not run
    std::vector<std::string> words;  // the same, as the words the program receives
    std::string leakTrace = {};      // the file it writes only when the map leaks; "" for none
    int map = 0;                     // in a queue, its map's place from 1; 0 for one map
    std::string mapName = {};        // in a queue, its map's
};

// One command as the interpreter must read it to pass the tool its words: each % doubled
// and each of & | < > ^ outside double quotes escaped with ^.
std::string BatchLine(const std::string& command);

// "@echo off", then each stage's command in order (an empty line where it does not run),
// then the game's. A stage that ends with an exit status other than 0, or writes its leak
// trace, stops the file there: it says which and pauses, and the game does not start.
std::vector<std::string> BatchFileLines(const std::vector<ScriptStage>& stages,
                                        const std::string& gameCommand);

// The same for sh: each word in single quotes, a quote in it written '\''; the pause is
// a prompt for Enter, and only where a terminal shows it.
std::string ShellScript(const std::vector<ScriptStage>& stages,
                        const std::vector<std::string>& gameWords);

}  // namespace zarnith
