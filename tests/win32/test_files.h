// Reading what the programs under test wrote, the same way in every Win32 test.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zarnith::test_files {

// The file's bytes exactly; the path is UTF-8.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Its lines, each without its line end (LF or CR LF).
inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::stringstream text(ReadBytes(path));
    std::string line;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The stand-ins' generated output, written out plainly: line k is k in 10 digits, a
// blank, 51 letters from 'a' + k % 26, CR LF; cut to the size.
inline std::string GeneratedLines(std::size_t bytes) {
    std::string text;
    for (unsigned line = 0; text.size() < bytes; ++line) {
        char number[16];
        std::snprintf(number, sizeof number, "%010u ", line);
        text += number;
        for (unsigned i = 0; i < 51; ++i) text += static_cast<char>('a' + (line + i) % 26);
        text += "\r\n";
    }
    text.resize(bytes);
    return text;
}

}  // namespace zarnith::test_files
