// The batch choice on Linux: zarnith.sh in the game folder, run by sh in the desktop's
// terminal or, without one, on its own with its output into the build log; each word of a
// map name that a shell would split or expand reaches the native stand-ins whole.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "posix_fixture.h"
#include "runner/batch_runner.h"
#include "runner/build_plan.h"
#include "runner/run_observer.h"

#ifndef ZARNITH_STANDINS_DIR
#error "ZARNITH_STANDINS_DIR names the folder of the built stand-in tools"
#endif

namespace zarnith {
namespace {

namespace fs = std::filesystem;

std::string Lines(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += word + "\n";
    return text;
}

// PATH for the test's run: a folder of its own with sh, rm and, if asked, a terminal that
// logs its words and runs what follows its -e with the output into a file.
class OwnPath {
  public:
    OwnPath(const fs::path& bin, bool terminal, const fs::path& shell = "/bin/sh") {
        fs::create_directories(bin);
        fs::create_symlink(shell, bin / "sh");
        // The script removes a leak trace of an earlier build with it.
        fs::create_symlink("/bin/rm", bin / "rm");
        if (terminal) {
            std::ofstream(bin / "x-terminal-emulator") << "#!/bin/sh\n"
                                                          "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                                                          "[ \"$1\" = -e ] && shift\n"
                                                          "exec \"$@\" > \"$0.output\" 2>&1\n";
            fs::permissions(bin / "x-terminal-emulator", fs::perms::owner_all);
        }
        path_.emplace("PATH", bin.string());
    }

  private:
    std::optional<posix_test::ScopedEnv> path_;
};

// q3map, bspc and the game in the game folder as native stand-ins, each with its settings.
void SeedTools(const fs::path& game, const std::function<std::string(const std::string&)>& config) {
    for (const char* tool : {"q3map", "bspc", "ioquake3"}) {
        fs::copy_file(fs::path(ZARNITH_STANDINS_DIR) / "q3map", game / tool);
        std::ofstream(game / (std::string(tool) + ".cfg")) << config(tool);
    }
}

// A batch build of the map in Normal Bsp and Bspc, the game after it.
BuildPlan PlanScript(const fs::path& game, const fs::path& maps, const std::string& map) {
    const StagePageValue normal{kModeNormal, {}, {}}, none{kModeNone, {}, {}};
    return PlanBuild({{normal, none, none, {kModeNormal, {}, std::string("-bsp2aas")}},
                      {"", "", "", ""},
                      LaunchValue{true, false, true, 3, std::nullopt, {}},
                      ProgramLocations{{(game / "ioquake3").string(), (game / "q3map").string(),
                                        (game / "bspc").string()}},
                      maps.string() + "/",
                      map,
                      true,
                      true,
                      "baseq3",
                      kPosixPaths});
}

// The script run to its end, the test's current folder kept; nothing is told.
void RunScript(const BuildPlan& plan, posix_test::TellingObserver& observer) {
    PosixPlatform platform;
    char before[4096] = {};
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    BatchRunner(platform, plan, observer).Run();
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_TRUE(observer.told.empty()) << observer.told.front();
}

TEST(BatchScriptPosix, EveryWordReachesTheToolsWholeWithOrWithoutATerminal) {
    // Blanks, both quotes, $, a backslash and a leading -: what sh would split or expand.
    const std::string map = "-a b'c\"d$HOME\\e";
    for (bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "in a terminal" : "without a terminal");
        posix_test::OwnConfigHome home;
        posix_test::TempFolder temp;
        const fs::path game = temp.path();
        const fs::path maps = game / "baseq3" / "maps";
        fs::create_directories(maps);
        std::ofstream(maps / (map + ".map")).put('\n');
        SeedTools(game, [](const std::string& tool) {
            return "args=" + tool + ".args\nlog=order.log\n" +
                   (tool == "q3map" ? "ms=40\nlines-every=10\n" : "");
        });
        const OwnPath path(game / "bin", terminal);

        const BuildPlan plan = PlanScript(game, maps, map);
        ASSERT_EQ(plan.gameFolder, game.string() + "/");
        posix_test::TellingObserver observer;
        RunScript(plan, observer);

        // The game's line is the script's last: once it has ended, all of it has run.
        auto order = [&] {
            std::vector<std::string> lines;
            std::istringstream log(posix_test::FileText(game / "order.log"));
            for (std::string line; std::getline(log, line);)
                lines.push_back(line.substr(0, line.find(' ')));
            return lines;
        };
        for (int waited = 0; waited < 30000 && order().size() < 6; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string g = game.string(), m = g + "/baseq3/maps/-a b'\\''c\"d$HOME\\e";
        const std::string lin = "'" + m + ".lin'";
        EXPECT_EQ(posix_test::FileText(game / "zarnith.sh"),
                  "#!/bin/sh\n"
                  "stop() {\n"
                  "    echo\n"
                  "    echo \"$1, so the script stopped there.\"\n"
                  "    if [ -t 0 ]; then printf 'Press Enter to close. '; read -r _; fi\n"
                  "    exit 1\n"
                  "}\n"
                  "rm -f " +
                      lin +
                      "\n"
                      "'" +
                      g + "/q3map' '" + m +
                      ".map' || stop \"Bsp failed (exit status $?)\"\n"
                      "if [ -e " +
                      lin + " ]; then stop 'The map leaked: its trace is '" + lin +
                      "; fi\n"
                      "\n"
                      "\n"
                      "'" +
                      g + "/bspc' '-bsp2aas' '" + m +
                      ".bsp' '-noverbose' || stop \"Bspc failed (exit status $?)\"\n"
                      "'" +
                      g +
                      "/ioquake3' '+set' 'sv_pure' '0' '+set' 'g_gametype' '4' "
                      "'+devmap' '-a b'\\''c\"d$HOME\\e'\n");
        EXPECT_EQ(posix_test::FileText(game / "q3map.args"), Lines(plan.stages[0].words));
        EXPECT_EQ(posix_test::FileText(game / "bspc.args"), Lines(plan.stages[3].words));
        EXPECT_EQ(posix_test::FileText(game / "ioquake3.args"), Lines(CommandWords(plan.gameLine)));
        EXPECT_EQ(CommandWords(plan.gameLine).back(), map);
        // In order, each program started after the one before had ended.
        EXPECT_EQ(order(), (std::vector<std::string>{"start\t" + g + "/q3map", "end\tQ3Map",
                                                     "start\t" + g + "/bspc", "end\tQ3Map",
                                                     "start\t" + g + "/ioquake3", "end\tQ3Map"}));

        const std::string output = posix_test::FileText(
            terminal ? game / "bin" / "x-terminal-emulator.output" : fs::path(plan.logPath));
        EXPECT_NE(output.find("line 1\r\n"), std::string::npos) << output;
        if (terminal) {
            EXPECT_EQ(posix_test::FileText(game / "bin" / "x-terminal-emulator.args"),
                      "-e\nsh\n" + g + "/zarnith.sh\n");
            EXPECT_FALSE(fs::exists(plan.logPath));
        }
    }
}

// The game folder of a stage run: q3map, bspc and the game as native stand-ins logging
// their starts into order.log; q3map's settings as given.
struct StopGame {
    explicit StopGame(const std::string& q3mapConfig) {
        std::ofstream(maps / "m.map").put('\n');
        SeedTools(game, [&](const std::string& tool) {
            return "log=order.log\n" + (tool == "q3map" ? q3mapConfig : "ms=0\n");
        });
    }
    BuildPlan Plan() const { return PlanScript(game, maps, "m"); }
    // The programs started, in order, by their file names.
    std::vector<std::string> Started() const {
        std::vector<std::string> names;
        std::istringstream log(posix_test::FileText(game / "order.log"));
        for (std::string line; std::getline(log, line);)
            if (line.rfind("start\t", 0) == 0)
                names.push_back(fs::path(line.substr(6, line.find(' ') - 6)).filename());
        return names;
    }
    posix_test::OwnConfigHome home;
    posix_test::TempFolder temp;
    fs::path game = temp.path(), maps = game / "baseq3" / "maps";
    bool made = fs::create_directories(maps);
};

// Under dash and bash alike, without a terminal: the first stage that fails, or leaves its
// leak trace (a trace of an earlier build is none), stops the script with a line that says
// so, nothing after it runs, the game neither, and no prompt waits for an Enter nobody can
// press; a script that gets through starts every stage and the game.
TEST(BatchScriptPosix, TheScriptStopsAtTheFirstFailedStageOrLeakUnderEveryShell) {
    struct Case {
        const char* q3map;  // its settings; "leak": a script that writes the trace
        const char* said;   // in the build log; "" for a script that ran through
    };
    const Case cases[] = {
        {"ms=0\nexit=2\n", "Bsp failed (exit status 2), so the script stopped there."},
        {"leak", "The map leaked: its trace is "},
        {"ms=0\n", ""},
    };
    for (const char* shell : {"/bin/dash", "/bin/bash"}) {
        if (!fs::exists(shell)) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(shell) + ": " + c.q3map);
            const bool leak = std::string(c.q3map) == "leak";
            StopGame g(leak ? "ms=0\n" : c.q3map);
            const OwnPath path(g.game / "bin", false, shell);
            if (leak) {
                fs::remove(g.game / "q3map");
                std::ofstream(g.game / "q3map")
                    << "#!/bin/sh\necho \"start\t$0 $*\" >> order.log\n: > \"${1%.map}.lin\"\n";
                fs::permissions(g.game / "q3map", fs::perms::owner_all);
            }
            std::ofstream(g.maps / "m.lin") << "from an earlier build";
            const BuildPlan plan = g.Plan();
            posix_test::TellingObserver observer;
            RunScript(plan, observer);
            const std::vector<std::string> all = {"q3map", "bspc", "ioquake3"};
            EXPECT_EQ(g.Started(), *c.said ? std::vector<std::string>{"q3map"} : all);
            const std::string log = posix_test::FileText(plan.logPath);
            if (*c.said)
                EXPECT_NE(log.find(c.said), std::string::npos) << log;
            else
                EXPECT_EQ(log.find("stopped there"), std::string::npos) << log;
            EXPECT_EQ(log.find("Press Enter"), std::string::npos) << log;
        }
    }
}

// A queue in one script: each map's stages after the map before, the game on the first map
// at the end; a failure stops the script there, naming its map.
TEST(BatchScriptPosix, TheScriptBuildsAQueueOneMapAfterAnotherAndStopsAtAFailedMap) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the second map fails" : "both build");
        StopGame g("ms=0\n");
        std::ofstream(g.maps / "n n.map").put('\n');
        const OwnPath path(g.game / "bin", false);
        fs::remove(g.game / "q3map");
        std::ofstream(g.game / "q3map") << "#!/bin/sh\necho \"start\t$0 $*\" >> order.log\n"
                                        << (fails ? "case \"$1\" in *n.map) exit 3;; esac\n" : "");
        fs::permissions(g.game / "q3map", fs::perms::owner_all);
        const BuildPlan plan = g.Plan();
        BuildRequest request{
            {{kModeNormal, {}, {}},
             {kModeNone, {}, {}},
             {kModeNone, {}, {}},
             {kModeNormal, {}, std::string("-bsp2aas")}},
            {"", "", "", ""},
            LaunchValue{true, false, true, 3, std::nullopt, {}},
            ProgramLocations{{(g.game / "ioquake3").string(), (g.game / "q3map").string(),
                              (g.game / "bspc").string()}},
            g.maps.string() + "/",
            "m",
            true,
            true,
            "baseq3",
            kPosixPaths};
        const std::vector<BuildPlan> queue =
            PlanQueue(request, {{g.maps.string() + "/", "m"}, {g.maps.string() + "/", "n n"}});
        PosixPlatform platform;
        posix_test::TellingObserver observer;
        char before[4096] = {};
        ASSERT_NE(::getcwd(before, sizeof before), nullptr);
        BatchRunner(platform, queue, observer).Run();
        ASSERT_EQ(::chdir(before), 0);
        EXPECT_TRUE(observer.told.empty()) << observer.told.front();
        const std::vector<std::string> all = {"q3map", "bspc", "q3map", "bspc", "ioquake3"},
                                       stopped = {"q3map", "bspc", "q3map"};
        EXPECT_EQ(g.Started(), fails ? stopped : all);
        const std::string log = posix_test::FileText(plan.logPath);
        if (fails)
            EXPECT_NE(log.find("n n: Bsp failed (exit status 3), so the script stopped there."),
                      std::string::npos)
                << log;
        else
            EXPECT_NE(posix_test::FileText(g.game / "order.log").find("+devmap m\t"),
                      std::string::npos);
    }
}

// Cancel ends the script and everything it started, however deep: the stage's own child
// is gone once Run returns, and nothing after the stage runs.
class CancellingObserver : public posix_test::TellingObserver {
  public:
    bool CancelPressed() override { return ++polls > 2; }
    int polls = 0;
};

TEST(BatchScriptPosix, CancelEndsTheScriptAndWhatItStarted) {
    StopGame g("ms=60000\nchild=60000\n");
    const OwnPath path(g.game / "bin", false);
    CancellingObserver observer;
    RunScript(g.Plan(), observer);
    EXPECT_EQ(g.Started(), std::vector<std::string>{"q3map"});
    std::istringstream log(posix_test::FileText(g.game / "order.log"));
    std::optional<pid_t> child;
    for (std::string line; std::getline(log, line);)
        if (line.rfind("child\t", 0) == 0) child = std::stoi(line.substr(6));
    // The child may not have been started when Cancel came; if it was, it has ended (the
    // keeper, its parent now, may not have collected it yet).
    if (child) EXPECT_TRUE(posix_test::ProcessGone(*child)) << *child;
}

}  // namespace
}  // namespace zarnith
