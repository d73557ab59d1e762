// The batch build's file as a function of the composed commands: Zarnith.bat for the
// Windows command interpreter, zarnith.sh for a POSIX sh.
#pragma once

#include <string>
#include <vector>

namespace zarnith {

// "@echo off", then each command in order, each % doubled and each of & | < > ^ outside
// double quotes escaped with ^.
std::vector<std::string> BatchFileLines(const std::vector<std::string>& commands);

// "#!/bin/sh", then each command's words in order on a line of its own (none: an empty
// line), each word in single quotes and a quote in it written '\''.
std::string ShellScript(const std::vector<std::vector<std::string>>& commands);

}  // namespace zarnith
