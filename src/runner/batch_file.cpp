#include "runner/batch_file.h"

#include <string_view>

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

// Between single quotes sh takes every character as it is, $ ` \ " and blanks too; only a
// quote itself must close the quotes, stand escaped, and open them again.
std::string ShellScript(const std::vector<std::vector<std::string>>& commands) {
    std::string script = "#!/bin/sh\n";
    for (const std::vector<std::string>& words : commands) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            script += i ? " '" : "'";
            for (char c : words[i]) {
                if (c == '\'')
                    script += "'\\''";
                else
                    script += c;
            }
            script += '\'';
        }
        script += '\n';
    }
    return script;
}

}  // namespace zarnith
