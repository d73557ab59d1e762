// The bot roster on the Linux machine under a descriptor limit far below the archives' count:
// a thousand archives held open at once would leave the later ones unread.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "game_data_fixtures.h"
#include "launch/bot_roster.h"
#include "launch/platform_game_data.h"
#include "platform/posix/posix_platform.h"

namespace zarnith {
namespace {

// The roster under a limit of 64 descriptors, told on standard error; ends the process.
[[noreturn]] void ReadUnderALimit(const std::string& folder) {
    const rlimit low{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) std::_Exit(3);
    PosixPlatform platform;
    PlatformGameData data(platform);
    const BotRosterResult roster = BotRoster(data, {folder}, {"Sarge"});
    std::fprintf(stderr, "%zu names, the last %s, %zu problems%s%s\n", roster.names.size(),
                 roster.names.back().c_str(), roster.problems.size(),
                 roster.problems.empty() ? "" : ", the first: ",
                 roster.problems.empty() ? "" : roster.problems[0].c_str());
    std::_Exit(0);
}

TEST(RosterPosix, ReadsMoreArchivesThanTheProcessMayHoldOpen) {
    constexpr int kArchives = 300;
    fixtures::TempFolder temp;
    for (int i = 0; i < kArchives; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "B%03d", i);
        temp.Write(
            "base/z" + std::string(name) + ".pk3",
            fixtures::MakeZip({{"scripts/" + std::string(name) + ".bot", fixtures::Bot(name)}})
                .bytes);
    }
    // In a child of its own, whose limit the rest of the tests never see.
    EXPECT_EXIT(ReadUnderALimit(temp / "base"), ::testing::ExitedWithCode(0),
                "^300 names, the last B299, 0 problems\n$");
}

}  // namespace
}  // namespace zarnith
