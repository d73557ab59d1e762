// Zarnith.bat's text as a function of the composed commands.
#pragma once

#include <string>
#include <vector>

namespace zarnith {

// "@echo off", then each command in order, each % doubled and each of & | < > ^ outside
// double quotes escaped with ^.
std::vector<std::string> BatchFileLines(const std::vector<std::string>& commands);

}  // namespace zarnith
