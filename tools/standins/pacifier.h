// q3map2's progress as it prints it (common/threads.c, RunThreadsOn): each phase a header
// line, then "N..." each time another tenth of its work is done, then " (S)" with the
// phase's whole seconds and a line end. There is no carriage return: the line grows.
#pragma once

#include <string>
#include <vector>

namespace standin {

struct TimedText {
    unsigned long at;  // ms after the start
    std::string text;
};

// The phases' names, comma-separated, share the run time equally.
inline std::vector<TimedText> PacifierLines(const std::string& phases, unsigned long runTime,
                                            const char* lineEnd) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= phases.size();) {
        std::size_t comma = phases.find(',', start);
        if (comma == std::string::npos) comma = phases.size();
        if (comma > start) names.push_back(phases.substr(start, comma - start));
        start = comma + 1;
    }
    std::vector<TimedText> lines;
    if (names.empty()) return lines;
    const unsigned long share = runTime / names.size();
    for (std::size_t p = 0; p < names.size(); ++p) {
        const unsigned long begin = share * p;
        lines.push_back(
            {begin, std::string(p ? lineEnd : "") + "--- " + names[p] + " ---" + lineEnd});
        for (unsigned tenth = 0; tenth < 10; ++tenth)
            lines.push_back({begin + share * tenth / 10, std::to_string(tenth) + "..."});
        lines.push_back({begin + share, " (" + std::to_string(share / 1000) + ")" + lineEnd});
    }
    return lines;
}

}  // namespace standin
