#include "runner/batch_file.h"

#include <string_view>

namespace zarnith {

std::string BatchLine(const std::string& command) {
    // The command interpreter expands % even between double quotes, and outside them reads
    // & | < > ^ as its own (more commands, redirections, escapes); escaped, the tool gets
    // the words the direct build passes. ( ) are its own only where a command begins, and
    // every line begins with its quoted program. ! is its own only with delayed expansion,
    // which is off unless turned on for every interpreter, and no escape of it is right
    // both ways.
    std::string escaped;
    bool quoted = false;
    for (char c : command) {
        if (c == '"') quoted = !quoted;
        if (!quoted && std::string_view("&|<>^").find(c) != std::string_view::npos) escaped += '^';
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped;
}

// Each failure jumps to a label of its own that says what stopped the file: the status
// is read there, where nothing has run since the failed stage. "if errorlevel 1" misses a
// crash's negative status, hence the second test; "||" would take both, but Wine's
// interpreter takes it after a windowed program that ended with 0 too (measured).
std::vector<std::string> BatchFileLines(const std::vector<ScriptStage>& stages,
                                        const std::string& gameCommand) {
    std::vector<std::string> lines = {"@echo off"}, stops;
    auto stop = [&](const std::string& label, const std::string& why) {
        stops.push_back(":" + label);
        stops.push_back("echo.");
        stops.push_back("echo " + why + ", so the batch file stopped there.");
        stops.push_back("goto stopped");
    };
    for (const ScriptStage& stage : stages) {
        if (stage.command.empty()) {
            lines.emplace_back();
            continue;
        }
        // A trace left by an earlier build would read as this build's leak.
        const std::string trace =
            stage.leakTrace.empty() ? "" : BatchLine("\"" + stage.leakTrace + "\"");
        // In a queue each map's stages have labels of their own, and the line names the map.
        const std::string label =
            stage.name + (stage.map ? "_" + std::to_string(stage.map) : std::string());
        const std::string map = stage.map ? BatchLine(stage.mapName) + ": " : std::string();
        if (!trace.empty()) lines.push_back("if exist " + trace + " del " + trace);
        lines.push_back(BatchLine(stage.command));
        lines.push_back("if errorlevel 1 goto " + label + "_failed");
        lines.push_back("if not errorlevel 0 goto " + label + "_failed");
        stop(label + "_failed", map + stage.name + " failed (exit status %errorlevel%)");
        if (trace.empty()) continue;
        lines.push_back("if exist " + trace + " goto " + label + "_leaked");
        stop(label + "_leaked", map + "The map leaked: its trace is " + trace);
    }
    lines.push_back(BatchLine(gameCommand));
    if (stops.empty()) return lines;
    lines.push_back("exit /b 0");
    lines.insert(lines.end(), stops.begin(), stops.end());
    // The console closes with the file: it waits for a key, so that the output stays.
    for (const char* line : {":stopped", "pause", "exit /b 1"}) lines.emplace_back(line);
    return lines;
}

namespace {

// Between single quotes sh takes every character as it is, $ ` \ " and blanks too; only a
// quote itself must close the quotes, stand escaped, and open them again.
std::string ShellWord(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + '\'';
}

std::string ShellLine(const std::vector<std::string>& words) {
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) line += (i ? " " : "") + ShellWord(words[i]);
    return line + '\n';
}

}  // namespace

std::string ShellScript(const std::vector<ScriptStage>& stages,
                        const std::vector<std::string>& gameWords) {
    std::string script = "#!/bin/sh\n", body;
    bool stops = false;
    for (const ScriptStage& stage : stages) {
        if (stage.words.empty()) {
            body += '\n';
            continue;
        }
        stops = true;
        const std::string trace = stage.leakTrace.empty() ? "" : ShellWord(stage.leakTrace);
        // A trace left by an earlier build would read as this build's leak.
        if (!trace.empty()) body += "rm -f " + trace + '\n';
        std::string line = ShellLine(stage.words);
        line.pop_back();
        // In a queue the line names the map.
        const std::string map = stage.map ? ShellWord(stage.mapName + ": ") : std::string();
        body += line + " || stop " + map + "\"" + stage.name + " failed (exit status $?)\"\n";
        if (!trace.empty())
            body += "if [ -e " + trace + " ]; then stop " +
                    ShellWord((stage.map ? stage.mapName + ": " : std::string()) +
                              "The map leaked: its trace is ") +
                    trace + "; fi\n";
    }
    // Without a terminal nobody could press Enter, and the output is in the build log.
    if (stops)
        script +=
            "stop() {\n"
            "    echo\n"
            "    echo \"$1, so the script stopped there.\"\n"
            "    if [ -t 0 ]; then printf 'Press Enter to close. '; read -r _; fi\n"
            "    exit 1\n"
            "}\n";
    return script + body + (gameWords.empty() ? "\n" : ShellLine(gameWords));
}

}  // namespace zarnith
