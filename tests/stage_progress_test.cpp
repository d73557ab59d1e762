// A stage's percentage from its tool's own output, fed as the pipe delivers it: the lines are
// those q3map2 2.5.17, the 1999 q3map and bspc print (measured on grid.map and room.map).
#include <gtest/gtest.h>

#include "runner/stage_progress.h"

namespace zarnith {
namespace {

// The copy from C string pointers to owned strings lets a test write a command line as a plain
// list of literals.
std::vector<std::string> Words(std::initializer_list<const char*> words) {
    return {words.begin(), words.end()};
}

// The percentages seen after each piece; the same whether each piece comes whole or a byte
// at a time.
std::vector<std::optional<int>> Seen(const StageProgress& start,
                                     const std::vector<std::string>& pieces) {
    // Each copy keeps its own place in the output, so the two ways of feeding can't disturb each
    // other, and the constant start can serve again.
    StageProgress whole = start, bytewise = start;
    std::vector<std::optional<int>> seen;
    for (const std::string& piece : pieces) {
        whole.Feed(piece.data(), piece.size());
        for (const char& c : piece) bytewise.Feed(&c, 1);
        // EXPECT is used because gtest's ASSERT macros need a void function. A mismatch names the
        // piece and the run goes on.
        EXPECT_EQ(whole.Percent(), bytewise.Percent()) << piece;
        seen.push_back(whole.Percent());
    }
    return seen;
}

// The head holds many lines that begin with a number, "0 hint portals" among them, and ends at the
// first phase's header. None of it may count as progress, so the percentage after it is still
// unset.
const char kVisHead[] =
    "--- Vis ---\nLoading /maps/grid.bsp\nLoading /maps/grid.prt\n  1392 portalclusters\n"
    "  2607 numportals\n  7669 numfaces\n  5214 active portals\n     0 hint portals\n"
    "visdatasize:245000\n\n--- BasePortalVis (5214) ---\n";

// The weights are 1, 1 and 8, ten in all, and a digit counts as that many tenths of its phase. A 4
// in the first phase gives 0.4 of 10, or 4%; a 4 in the third gives 1 + 1 + 3.2 = 5.2 of 10, or
// 52%.
TEST(StageProgress, Q3Map2VisCountsItsThreePhasesTheFlowHeaviest) {
    const StageProgress vis(PlanProgress("Vis", Words({"/usr/bin/q3map2", "-vis", "grid.bsp"})));
    const std::vector<std::optional<int>> seen = Seen(
        vis, {kVisHead, "0...1...2...3...4...", "5...6...7...8...9... (0)\n",
              "      4 average number of passages per leaf\n      6 MB required passage memory\n"
              "\n--- CreatePassages (5214) ---\n0...1...2...3...4...5...6...7...8...9... (0)\n",
              "\n--- PassagePortalFlow (5214) ---\n0...1...2...3...4...",
              "5...6...7...8...9... (0)\ncreating leaf vis...\nTotal visible clusters: 667156\n"
              "Writing /maps/grid.bsp\n        0 seconds elapsed\n"});
    // Nothing told before the first pacifier: the estimate from time holds until then.
    EXPECT_EQ(seen, (std::vector<std::optional<int>>{std::nullopt, 4, 10, 20, 52, 100}));
}

TEST(StageProgress, PhasesFollowTheCommandLine) {
    struct Case {
        const char* stage;
        std::vector<std::string> words;
        std::vector<unsigned> weights;
    };
    // The tool is told from its file name whatever the folder, the letter case or a final .exe,
    // and the switches then choose the phases. With -bouncegrid each of the two bounces adds 1, 1,
    // 16 and 1 to the first pass's 1, 1, 8 and 1, so the weights come to 11 + 2 * 19 = 49.
    const Case cases[] = {
        {"Vis", Words({"q3map2", "-vis", "-fast", "grid.bsp"}), {1}},
        {"Vis", Words({"q3map2", "-vis", "-nopassage", "grid.bsp"}), {1, 8}},
        {"Vis", Words({"C:\\Q3\\q3map.exe", "-vis", "grid.bsp"}), {1, 1, 8}},
        {"Light", Words({"q3map2", "-light", "grid.bsp"}), {1, 1, 8, 1}},
        {"Light", Words({"Q3MAP2.EXE", "-light", "-nogrid", "-dirty", "grid.bsp"}), {1, 1, 8, 1}},
        {"Light",
         Words({"q3map2", "-light", "-fast", "-bounce", "2", "-bouncegrid", "grid.bsp"}),
         {1, 1, 8, 1, 1, 1, 16, 1, 1, 1, 16, 1}},
        {"Light", Words({"C:\\Q3\\q3map.exe", "-light", "grid.bsp"}), {1, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanProgress(c.stage, c.words).weights, c.weights) << c.words.back();
    // A Bsp stage gets no plan at all, while Bspc gets a kind of its own, because its output tells
    // a percentage directly and needs no weights.
    EXPECT_EQ(PlanProgress("Bsp", Words({"q3map2", "-meta", "grid.map"})).kind,
              ProgressPlan::Kind::None);
    EXPECT_EQ(PlanProgress("Bspc", Words({"bspc", "-bsp2aas", "grid.bsp"})).kind,
              ProgressPlan::Kind::Bspc);
}

// Percentages are rounded down: 1 of 47 gives 2, 2 gives 4, 10 gives 21, 11 gives 23 and 12 gives
// 25. The last line must lead straight to 100 although 35 of the 47 parts were never run, or the
// stage would seem stuck at 25.
TEST(StageProgress, Q3Map2LightWithBouncesMayEndRadiosityEarly) {
    const StageProgress light(
        PlanProgress("Light", Words({"q3map2", "-light", "-bounce", "2", "grid.bsp"})));
    const std::string phase = "0...1...2...3...4...5...6...7...8...9... (0)\n";
    const std::vector<std::optional<int>> seen = Seen(
        light, {"--- TraceGrid ---\n" + phase, "--- MapRawLightmap ---\n" + phase,
                // Fewer than ten work items skip digits; a phase without work prints " (0)".
                "--- IlluminateRawLightmap ---\n0...1...3...5...6...8... (0)\n",
                "--- IlluminateVertexes ---\n (0)\n", "--- Radiosity (bounce 1 of 2) ---\n0...",
                "1...2...3...4...5...6...7...8...9... (0)\n",
                "No diffuse light to calculate, ending radiosity.\n"});
    // 1 + 1 + 8 + 1 of 11 + 2 * 18 = 47.
    EXPECT_EQ(seen, (std::vector<std::optional<int>>{2, 4, 21, 23, 23, 25, 100}));
}

// Without headers, only the pacifier lines can tell the two phases apart. With weights 1 and 8, a
// finished first phase and a 4 in the second make 1 + 3.2 = 4.2 of 9, which is 46 rounded down.
// The CR before each LF must not hide the end of a phase, and "(1)" ends one as "(0)" does.
TEST(StageProgress, Q3MapUnderWineEndsItsLinesWithCrLfAndHasNoHeaders) {
    const StageProgress light(PlanProgress("Light", Words({"q3map.exe", "-light", "grid.bsp"})));
    const std::vector<std::optional<int>> seen = Seen(
        light, {"----- Lighting ----\r\nreading /maps/grid.bsp\r\n"
                "    0 light emitting surfaces\r\n",
                "0...1...2...3...4...5...6...7...8...9... (0)\r\n0...1...2...3...4...",
                "5...6...7...8...9... (1)\r\nwriting /maps/grid.bsp\r\n    1 seconds elapsed\r\n"});
    EXPECT_EQ(seen, (std::vector<std::optional<int>>{std::nullopt, 46, 100}));
}

// Each piece breaks the pacifier's form in its own way: it starts at 1, lacks a dot, or has a
// number of two digits, for example. One wrongly taken would set a percentage, so all seven
// results must stay unset.
TEST(StageProgress, LinesThatOnlyLookLikePacifiersTellNothing) {
    const StageProgress light(PlanProgress("Light", Words({"q3map2", "-light", "grid.bsp"})));
    const std::vector<std::optional<int>> seen =
        Seen(light, {"Searching for \"quake\" in \"grid.map\" (2)...\n", "     0 hint portals\n",
                     "1...2...\n", "0..1...\n", "  (12)\n", "0.5 seconds\n", "30...\n"});
    EXPECT_EQ(seen, std::vector<std::optional<int>>(7, std::nullopt));
}

// The counters before "calculating reachability..." are ignored though they also end in CR. A
// number counts only once it is complete: the lone "4" leaves 43 standing until "4.7" and its CR
// make 44.7, shown as 44. The cluster counts after 100.0 change nothing.
TEST(StageProgress, BspcTellsOnlyItsReachabilityPercentage) {
    const StageProgress bspc(PlanProgress("Bspc", Words({"bspc", "-bsp2aas", "grid.bsp"})));
    const std::vector<std::optional<int>> seen = Seen(
        bspc,
        {"searching visible brush sides...\n     0 brush sides\r     1\r  8244 brush sides\n",
         "-------- Brush BSP ---------\n     0 splits\r 12798\n", "calculating reachability...\r\n",
         "\r   0.1\r   0.2\r  43.2\r  4", "4.7\r", " 100.0\r\n",
         "calculating clusters...\n  1120 possible portal areas\n"
         "     0 removed portal areas\r   856\n"});
    EXPECT_EQ(seen, (std::vector<std::optional<int>>{std::nullopt, std::nullopt, std::nullopt, 43,
                                                     44, 100, 100}));
}

// 94600 of 220000 ms is 43%. A run longer than the last one stops at 99, since only the real end
// may show 100, and a last time of zero gives 99 too instead of a division by zero. Without a last
// time there is no estimate.
TEST(StageProgress, EstimateFromTheLastTimeStaysBelowTheEnd) {
    EXPECT_EQ(EstimatedPercent(72000, std::nullopt), std::nullopt);
    EXPECT_EQ(EstimatedPercent(0, 220000u), 0);
    EXPECT_EQ(EstimatedPercent(94600, 220000u), 43);
    EXPECT_EQ(EstimatedPercent(400000, 220000u), 99);
    EXPECT_EQ(EstimatedPercent(5, 0u), 99);
}

}  // namespace
}  // namespace zarnith
