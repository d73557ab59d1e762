#include "runner/tool_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "runner/build_log.h"

namespace zarnith {
namespace {

struct ToolLine {
    std::string row, tool, where, line;
};

// The fixture's lines; a final "\r" stands for the CR a tool wrote before its LF.
std::vector<ToolLine> ToolLines() {
    std::ifstream file(ZARNITH_TOOL_LINES);
    std::vector<ToolLine> lines;
    for (std::string text; std::getline(file, text);) {
        if (text.empty() || text[0] == '#') continue;
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = text.find('\t', start);
            fields.push_back(text.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        EXPECT_EQ(fields.size(), 4u) << text;
        if (fields.size() != 4) continue;
        if (fields[3].ends_with("\\r")) fields[3].replace(fields[3].size() - 2, 2, "\r");
        lines.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return lines;
}

// Each of the tools' own lines is the row the fixture names (its tool among the row's), and
// each row is some real line: no row stands on a message no tool writes.
TEST(ToolMessages, EveryRowIsARealLineOfItsTool) {
    const std::vector<ToolLine> lines = ToolLines();
    ASSERT_FALSE(lines.empty());
    std::map<std::string_view, int> held;
    for (const ToolLine& l : lines) {
        SCOPED_TRACE(l.where + ": " + l.line);
        const std::optional<MessageMatch> match = MatchToolMessage(l.line);
        if (l.row == "-") {
            EXPECT_FALSE(match) << match->row->id;
            continue;
        }
        ASSERT_TRUE(match);
        EXPECT_EQ(match->row->id, l.row);
        EXPECT_NE(match->row->tools.find(l.tool), std::string_view::npos) << match->row->tools;
        ++held[match->row->id];
    }
    for (const ToolMessage& row : ToolMessages()) {
        EXPECT_TRUE(held.count(row.id)) << row.id << " is held to no tool's line";
        EXPECT_FALSE(row.cause.empty()) << row.id;
        EXPECT_FALSE(row.fix.empty()) << row.id;
        EXPECT_EQ(row.counted.empty(), row.countedOne.empty()) << row.id;
    }
}

// A stage whose tool says it did not do its work failed, whatever its status; the report
// quotes that line, not the tool's last, and tells the cause and the fix under it. A stage
// that only warned succeeded, its warnings counted.
TEST(ToolMessages, ALineThatFailsAStageIsReportedWithItsCauseAndFix) {
    const struct {
        const StageRow* stage;
        std::uint32_t status;
        const char* output;
        const char* quoted;  // the stage's report line, or nullptr when it did not fail
        std::string_view row;
    } cases[] = {
        {&kStages[3], 0, "bspc 2.1\nno files found\nClosed log bspc.log\n",
         "Bspc: did not do its work: no files found", "bspc-no-files"},
        {&kStages[3], 1,
         "WARNING: no entities inside\n    0 point linefile\nERROR: **** leaked ****\n"
         "Closed log bspc.log\n",
         "Bspc: the map leaked; ended with exit status 1: WARNING: no entities inside",
         "bspc-no-inside"},
        {&kStages[3], 1, "    3 point linefile\nERROR: **** leaked ****\nClosed log bspc.log\n",
         "Bspc: the map leaked; ended with exit status 1\r\n", "bspc-leak"},
        {&kStages[2], 0, "usage: q3map -light [-<switch> [-<switch> ...]] <mapname>\r\n",
         "Light: did not do its work: usage: q3map -light", "q3map-light-usage"},
        {&kStages[0], 1, "SetQdirFromPath: no 'quake' in /home/u/maps/room.map\r\n",
         "Bsp: ended with exit status 1: SetQdirFromPath: no 'quake' in /home/u/maps/room.map",
         "no-quake-folder"},
        {&kStages[0], 0, "WARNING: Unknown option \"-draw\"\nWARNING: Unknown option \"-x\"\n",
         nullptr, "unknown-option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        MessageWatch watch;
        LeakWatch leak;
        watch.Feed(c.output, std::strlen(c.output));
        leak.Feed(c.output, std::strlen(c.output));
        StageOutcome o{c.stage, c.status, leak.Seen()};
        o.lastWords = "Closed log bspc.log";
        o.failure = watch.Failure();
        o.warnings = watch.Warnings();
        const std::string text = BuildReport({o}, "m", "", "");
        const ToolMessage* row = nullptr;
        for (const ToolMessage& r : ToolMessages())
            if (r.id == c.row) row = &r;
        ASSERT_TRUE(row);
        EXPECT_EQ(Failed(o), c.quoted != nullptr) << text;
        if (!c.quoted) {
            EXPECT_EQ(text, "The tools warned (their lines are in the log):\r\nBsp: 2 " +
                                std::string(row->counted));
            continue;
        }
        EXPECT_NE(text.find(c.quoted), std::string::npos) << text;
        EXPECT_EQ(text.find("Closed log"), std::string::npos) << text;
        EXPECT_NE(text.find("    Why: " + std::string(row->cause) +
                            "\r\n    What to do: " + std::string(row->fix)),
                  std::string::npos)
            << text;
    }
}

}  // namespace
}  // namespace zarnith
