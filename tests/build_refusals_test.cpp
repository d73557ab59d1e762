// A press of Build without a window: the refusals a request gives, the plan it keeps, and
// the build's state while it runs.
#include <gtest/gtest.h>

#include <functional>

#include "platform/memory/memory_machine.h"
#include "runner/build.h"

namespace zarnith {
namespace {

// The trailing backslash matters: paths are made by plain joining, so kMaps + "mymap.map" names a
// file inside the folder.
const std::string kMaps = "C:\\Games\\Quake3\\baseq3\\maps\\";

// Every stage Normal, no game: what a fresh window builds.
BuildRequest Plain() {
    // Only a stage whose row lists operations gets one, "-bsp2aas"; the others hold no operation.
    // The launch value stays at its default, so a case that wants the game must set runGame
    // itself.
    BuildRequest request;
    for (const StageRow& row : kStages)
        request.pages.push_back(
            {kModeNormal,
             {},
             row.operations.empty() ? std::nullopt : std::optional<std::string>("-bsp2aas")});
    request.programs =
        ProgramLocations{{"C:\\Games\\Quake3\\quake3.exe", "C:\\Games\\Quake3\\q3map.exe",
                          "C:\\Games\\Quake3\\bspc.exe"}};
    request.mapsFolder = kMaps;
    request.mapName = "mymap";
    request.dataFolder = "baseq3";
    return request;
}

// Pages lie in the order of kStages, so the index found by name fits both. The result refers into
// the request, and assigning to it replaces the whole page: mode, switches, operation and other
// switches. An unknown name throws, so a misspelt stage cannot change some other page.
StagePageValue& Page(BuildRequest& request, const char* stage) {
    for (std::size_t i = 0; i < kStages.size(); ++i)
        if (std::string(kStages[i].name) == stage) return request.pages[i];
    throw std::logic_error(stage);
}

// Each refusal by the words it begins with, and whether it asks.
struct Expected {
    // Only the start of the text is compared, so a case need not repeat the whole message.
    std::string begins;
    // Ok is the default, so a case names its answer only where the refusal is a question.
    Refusal::Answer answer = Refusal::Answer::Ok;
};

// The sizes are asserted first because the loop indexes both lists with one counter. A failed
// ASSERT leaves only this helper, so the caller still goes on to its next check.
void ExpectRefusals(const std::vector<Refusal>& got, const std::vector<Expected>& expected) {
    ASSERT_EQ(got.size(), expected.size()) << (got.empty() ? "" : got.front().text);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text.substr(0, expected[i].begins.size()), expected[i].begins)
            << got[i].text;
        EXPECT_EQ(got[i].answer, expected[i].answer) << got[i].text;
    }
}

// Each case changes one plain request, presses it once and compares two lists: what Refusals gives
// and what StartRefusals gives. An empty list is checked too, so a refusal that turns up in the
// wrong one of the two fails the case.
TEST(BuildRefusals, APressGivesTheWindowsAndTheRunnersRefusalsInTheOrderTheyAreMet) {
    const std::string other = "The other switches of ";
    struct Case {
        const char* name;
        std::function<void(BuildRequest&)> change;
        std::vector<Expected> press, start;
    };
    const Case cases[] = {
        {"a plain build", [](BuildRequest&) {}, {}, {}},
        {"no map selected",
         [](BuildRequest& r) { r.mapSelected = false; },
         {{"Please select a map to compile"}},
         {}},
        {"every stage None and no game",
         [](BuildRequest& r) {
             // With the game off as well, no stage and no launch is left, which is what brings the
             // refusal.
             for (StagePageValue& page : r.pages) page.mode = kModeNone;
         },
         {{"There is nothing to build"}},
         {}},
        {"a map name beyond the ANSI code page, a data folder with a quote",
         [](BuildRequest& r) {
             r.mapName = "map\xE2\x82\xAC\xE4\xB8\xAD", r.dataFolder = "my\"mod";
         },
         {{"The map \"map\xE2\x82\xAC\xE4\xB8\xAD\" cannot be built"},
          {"The game data folder \"my\"mod\" cannot be used: a double quote"}},
         {}},
        {"a mod folder with a +, only when the game runs",
         [](BuildRequest& r) { r.dataFolder = "a+b", r.launch.runGame = true; },
         {{"The game data folder \"a+b\" cannot be used: the game splits"}},
         {}},
        {"a mod folder with a +, no game", [](BuildRequest& r) { r.dataFolder = "a+b"; }, {}, {}},
        {"other switches: a quote on Vis, letters beyond ANSI on Light, Bsp not Custom",
         [](BuildRequest& r) {
             // Bsp stays Normal, where its other switches are not used, so this quote must bring
             // no refusal. Only Vis and Light, both Custom, are expected below.
             Page(r, "Bsp").otherSwitches = "\"";
             Page(r, "Vis") = {kModeCustom, {}, {}, "-x \""};
             Page(r, "Light") = {kModeCustom, {}, {}, " -\xE4\xB8\xAD "};
         },
         {{other + "Vis hold a double quote"},
          {other + "Light hold letters that the compile tools cannot receive"}},
         {}},
        {"more bots than the game's line takes",
         [](BuildRequest& r) {
             r.launch.runGame = r.launch.includeBots = true;
             // Each bot takes about 30 characters of the line, " +addbot ", 20 letters and a
             // skill, so 80 of them come to some 2400.
             r.launch.botsIn.assign(80, std::string(20, 'b'));
         },
         {{"With the 80 bots of the Include list"}},
         {}},
        {"a ticked switch without its number is a question",
         [](BuildRequest& r) {
             // The reference binds to the row in kStages itself, so the pointer stored in the page
             // stays good after this lambda returns.
             const SwitchRow& threads = kStages[2].switches[8];
             Page(r, "Light") = {kModeCustom, {{&threads, true, true, "x"}}, {}};
         },
         {{"These ticked switches have no number", Refusal::Answer::YesNo}},
         {}},
        {"a command longer than Windows starts",
         [](BuildRequest& r) {
             // Windows takes at most 32,767 characters in a command line. The press accepts the
             // text, and only the start list refuses it.
             Page(r, "Vis") = {kModeCustom, {}, {}, std::string(33000, 'v')};
         },
         {},
         {{"The Vis command is "}}},
        {"the batch file: a network game folder, a line the interpreter cannot read",
         [](BuildRequest& r) {
             r.useBatch = true;
             r.programs.paths[0] = "\\\\server\\share\\quake3.exe";
             // The command interpreter reads lines of up to 8191 characters, so 9000 is too long
             // for the batch file although a direct start would take it.
             Page(r, "Vis") = {kModeCustom, {}, {}, std::string(9000, 'v')};
         },
         {},
         {{"The batch file cannot run in the game folder \\\\server\\share\\"},
          {"The Vis command is "}}},
        {"the batch file: a letter of ANSI that the console's code page lacks",
         [](BuildRequest& r) { r.useBatch = true, r.mapName = "map\xE2\x82\xAC"; },
         {},
         {{"The batch file cannot hold the character \"\xE2\x82\xAC\""}}},
        {"the direct build takes that letter",
         [](BuildRequest& r) { r.mapName = "map\xE2\x82\xAC"; },
         {},
         {}},
        {"a maps folder longer than a current folder",
         [](BuildRequest& r) { r.mapsFolder = "C:\\" + std::string(300, 'm') + "\\"; },
         {},
         {{"The maps folder C:\\mmm"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Machine and build are new for each case, so no refusal or plan is carried over from the
        // case before.
        MemoryMachine machine;
        Build build(machine);
        BuildRequest request = Plain();
        c.change(request);
        build.Press(request);
        ExpectRefusals(build.Refusals(), c.press);
        ExpectRefusals(build.StartRefusals(), c.start);
    }
}

// Answers as a window would, and watches the build from inside its run.
class Watching : public RunObserver {
  public:
    explicit Watching(Build& build) : build_(build) {}
    // The default does nothing but can be called: an empty std::function would throw when the run
    // begins in a test that sets no hook.
    std::function<void()> whenRunning = [] {};
    std::vector<BuildState> seen;
    std::vector<std::string> told;

    void ShowStageTime(const StageRow&, const std::string&) override {}
    void MarkStage(const StageRow&, bool) override {}
    void ShowOutputLine(const std::string&) override {}
    void ShowRunning(bool running) override {
        // The state is noted before the hook runs, so the first entry shows the build before any
        // button is pressed and the second shows what the press left.
        seen.push_back(build_.State());
        if (running) whenRunning();
    }
    void Tell(const std::string& text) override { told.push_back(text); }
    bool Confirm(const std::string&) override { return false; }
    // The cancel flag is the build's own, so a Cancel pressed from the hook is what the run reads
    // back here.
    bool CancelPressed() override { return build_.CancelPressed(); }
    void ClearCancel() override { build_.ClearCancel(); }
    bool Closed() override { return false; }
    bool GameWanted() override { return false; }

  private:
    Build& build_;
};

TEST(BuildRefusals, AStageWithNoModeKeepsTheCommandOfTheLastPlanRunNotOfTheLastPress) {
    MemoryMachine machine;
    for (const std::string& path : Plain().programs.paths) machine.MakeFile(path);
    machine.MakeFile(kMaps + "mymap.map");
    Build build(machine);
    Watching watching(build);

    BuildRequest first = Plain();
    Page(first, "Bsp") = {kModeCustom, {}, {}, "-first"};
    // Kept as a copy, so the later presses cannot change the text they are compared with.
    const std::string firstBsp = build.Press(first).stages[0].command;
    build.Run(watching);

    BuildRequest pressedOnly = Plain();
    Page(pressedOnly, "Bsp") = {kModeCustom, {}, {}, "-refused"};
    // This plan is pressed but not run, so "-refused" must not become the command that is kept.
    build.Press(pressedOnly);

    BuildRequest noMode = Plain();
    // No mode differs from None: None gives an empty command, no mode keeps the old one.
    Page(noMode, "Bsp").mode = std::nullopt;
    EXPECT_NE(firstBsp.find("-first"), std::string::npos) << firstBsp;
    EXPECT_EQ(build.Press(noMode).stages[0].command, firstBsp);
    // Before any run there is none to keep.
    Build fresh(machine);
    // The machine is the same one as before, so the kept command must belong to the Build and not
    // to the machine.
    EXPECT_EQ(fresh.Press(noMode).stages[0].command, "");
}

TEST(BuildRefusals, CancelAndCloseHoldUntilTheRunReturnsThenTheBuildIsIdle) {
    struct Case {
        const char* name;
        std::function<void(Build&)> press;  // while the stages run
        // The state expected at the second ShowRunning call, when the stages have ended but Run
        // has not yet returned.
        BuildState during;
        // What Run must return: true only where close was pressed.
        bool closes;
    };
    // The last case shows that a close after a Cancel wins: the state is Closing, not Cancelling.
    const Case cases[] = {
        {"nothing pressed", [](Build&) {}, BuildState::Running, false},
        {"Cancel", [](Build& b) { b.Cancel(); }, BuildState::Cancelling, false},
        {"close", [](Build& b) { b.Close(); }, BuildState::Closing, true},
        {"Cancel, then close", [](Build& b) { b.Cancel(), b.Close(); }, BuildState::Closing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryMachine machine;
        for (const std::string& path : Plain().programs.paths) machine.MakeFile(path);
        Build build(machine);
        Watching watching(build);
        // The hook refers to this pass's case and build, and must be set before Run, which calls
        // it as the stages begin.
        watching.whenRunning = [&] { c.press(build); };
        build.Cancel();  // outside a run: nothing to cancel
        EXPECT_EQ(build.State(), BuildState::Idle);
        build.Press(Plain());
        EXPECT_EQ(build.Run(watching), c.closes);
        // Seen as the stages begin, and as they end: a Cancel holds to the run's end.
        EXPECT_EQ(watching.seen, (std::vector<BuildState>{BuildState::Running, c.during}));
        // Run has to leave both the state and the cancel flag clear, or the next build would begin
        // as cancelled.
        EXPECT_EQ(build.State(), BuildState::Idle);
        EXPECT_FALSE(build.CancelPressed());
    }
}

}  // namespace
}  // namespace zarnith
