// The game's own bot roster: the bots files read as the engine reads them (each rule
// measured with Debian's OpenArena server), found where it finds them, with the defaults
// when the data name no bot.
#include "launch/bot_roster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game_data_fixtures.h"
#include "launch/platform_game_data.h"
#include "platform/memory/memory_machine.h"
#include "settings/registry_access.h"

namespace zarnith {
namespace {

using fixtures::Bot;
using fixtures::DiskGameData;
using fixtures::FixtureEntry;
using fixtures::MakeZip;
using fixtures::TempFolder;

// Each roster test writes or fakes a few data folders, reads them with BotRoster and compares the
// names, the problems and sometimes the bytes or handles used. This list goes into each of those
// calls as the fallback. It must come back unchanged and in this order when the folders yield no
// name, and must not be mixed in once they yield even one.
const std::vector<std::string> kDefaults = {
    "Xaero",     "Orbb",   "Slash",  "Sorlag", "Daemia",  "Uriel",   "Wrack", "Keel",
    "Bitterman", "Gorre",  "Anarki", "TankJr", "Patriot", "Cadavre", "Angel", "Klesk",
    "Phobos",    "Mynx",   "Visor",  "Lucy",   "Hunter",  "Razor",   "Major", "Biker",
    "Sarge",     "Stripe", "Grunt",  "Ranger", "Doom",    "Hossman", "Bones", "Crash",
};

// pak6-patch088.pk3's scripts/bots.txt, in its order.
const std::vector<std::string> kOpenArena088 = {
    "Angelyss", "Dark",      "Murielle",   "Nekoyss",   "Tanisha", "Rai",       "Arachna",
    "Assassin", "Ghost",     "Ayumi",      "Jenna",     "Beret",   "Headcrash", "Morgan",
    "Gargoyle", "Broadklin", "Cyber-Garg", "Kyonshi",   "Liz",     "Major",     "Merman",
    "Neko",     "Penguin",   "Sarge",      "Andriy",    "Grism",   "Sergei",    "Skelebot",
    "Metalbot", "Grunt",     "S_Marine",   "Sorceress", "Tony",
};

// pak6-misc.pk3's, in its order.
const std::vector<std::string> kOpenArena081 = {
    "Gargoyle", "Grism", "Kyonshi", "Major",    "Merman", "Sergei", "Penguin",  "Angelyss",
    "Assassin", "Dark",  "Tanisha", "Rai",      "Liz",    "Ayumi",  "Jenna",    "Nekoyss",
    "Arachna",  "Beret", "Tony",    "Skelebot", "Sarge",  "Grunt",  "S_Marine", "Sorceress",
};

// A substring match, so a test can pin the telling part of a message without its path or full
// wording. An empty part would match any line, so the table tests treat "" as a case of its own
// and do not pass it here.
bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

// Text for a failed expectation: each problem on an indented line of its own, and nothing at all
// when the list is empty.
std::string Problems(const std::vector<std::string>& problems) {
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    return all;
}

TEST(ParseBotsFile, ReadsNamesAsTheEngineReadsThem) {
    const std::string longest(1017, 'n');  // "\name\" and it fill the info string's 1023
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        // Counts the blocks opened, whether or not they gave a name. The unclosed quote case
        // expects 2 with only one name read, and "{ model sarge }" expects 1 with none.
        int blocks;
        const char* problem;  // a part of one problem, or "" for none
    };
    // Where a row names a problem, the names show how far reading went. A stray word or an empty
    // key ends the whole file, so B is lost after "junk", while an unclosed last block still
    // yields its name. The nul row passes its length, 10 + 1 + 10 = 21, because a plain literal
    // would end at the nul and never hold the second block.
    const std::vector<Case> cases = {
        {"OpenArena's layout",
         "// Angelyss model\r\n{\r\nname\t\tAngelyss\r\nmodel\t\tangelyss\r\naifile\tbots/"
         "angelyss_c.c\r\n}\r\n{\r\nname\t\tDark\r\n}\r\n",
         {"Angelyss", "Dark"},
         2,
         ""},
        {"quoted", "{ name \"Two Words\" }", {"Two Words"}, 1, ""},
        {"key in any case", "{ NAME Upper }", {"Upper"}, 1, ""},
        {"last name wins", "{ name First model x Name Second }", {"Second"}, 1, ""},
        {"comments",
         "// { name Commented }\n{ name A // the first\n}\n/* { name Hidden } */\n"
         "{ /* inside */ name B }",
         {"A", "B"},
         2,
         ""},
        {"slashes inside a word", "{ name A//B }", {"A//B"}, 1, ""},
        {"an open comment ends the file", "{ name A }\n/* { name B }", {"A"}, 1, ""},
        {"a nul ends the file", std::string("{ name A }\0{ name B }", 21), {"A"}, 1, ""},
        {"bytes from 128 up are blanks", "{\nname Zo\xc3\xabx\n}\n", {"Zo"}, 1, ""},
        {"a 40-character name",
         "{ name " + std::string(40, 'x') + " }",
         {std::string(40, 'x')},
         1,
         ""},
        {"the longest name the info string holds", "{ name " + longest + " }", {longest}, 1, ""},
        {"empty", "", {}, 0, ""},
        {"only comments", "// nothing\n/* here */\n", {}, 0, ""},
        {"unclosed block", "{ name A }\n{ name B\nmodel x\n", {"A", "B"}, 2, "not closed"},
        {"unclosed quote", "{ name A }\n{ name \"Open quote\n", {"A"}, 2, "line break"},
        {"a word outside a block", "{ name A }\njunk\n{ name B }", {"A"}, 1, "\"junk\" outside"},
        {"a brace that is no token", "{name A}", {}, 0, "\"{name\" outside"},
        {"an empty key ends the block", "{ name A \"\" }\n{ name B }", {"A"}, 1, "empty \"\""},
        {"name on the next line", "{\nname\nSarge\n}", {}, 1, "no value on its line"},
        {"no name", "{ model sarge }", {}, 1, "without a name"},
        {"a refused character", "{ name Semi;colon }", {}, 1, "refuses"},
        {"a refused name keeps the one before",
         "{ name Keep\nname Back\\slash }",
         {"Keep"},
         1,
         "refuses"},
        {"a tab inside quotes", "{ name \"A\tB\" }", {}, 1, "tab"},
        {"over the info string", "{ name " + longest + "n }", {}, 1, "too long"},
        {"over the info string with another key",
         "{ model sarge name " + longest + " }",
         {},
         1,
         "too long"},
        {"a 3000-character name", "{ name " + std::string(3000, 'n') + " }", {}, 1, "too long"},
    };
    for (const Case& c : cases) {
        // Puts the row's description into any failure message, since all the rows share the same
        // expectations below.
        SCOPED_TRACE(c.what);
        const BotsFileNames file = ParseBotsFile(c.text);
        EXPECT_EQ(file.names, c.names);
        EXPECT_EQ(file.blocks, c.blocks);
        // An empty string means the file must give no problem at all, not merely that none is
        // looked for, so an unexpected complaint about good input fails too.
        if (*c.problem)
            EXPECT_TRUE(AnyContains(file.problems, c.problem)) << Problems(file.problems);
        else
            EXPECT_TRUE(file.problems.empty()) << Problems(file.problems);
    }
}

// The second argument is how many blocks may still be read. The nameless { model x } uses up the
// second of the two, so C is left out although only one name was found. The message speaks of the
// overall limit of 1024, not of the 2 passed here.
TEST(ParseBotsFile, StopsAtTheBlocksLeft) {
    const BotsFileNames file = ParseBotsFile("{ name A } { model x } { name C }", 2);
    EXPECT_EQ(file.names, std::vector<std::string>{"A"});
    EXPECT_EQ(file.blocks, 2);
    EXPECT_TRUE(AnyContains(file.problems, "more than 1024 bots")) << Problems(file.problems);
    // With nothing left, even the first block must not be read. That is the state of a file that
    // comes after the limit has been reached.
    EXPECT_TRUE(ParseBotsFile("{ name A }", 0).names.empty());
}

// Gives the archive as plain bytes, so the same helper serves a folder on disk, the memory machine
// and the map in HeldFiles.
std::string Pk3(const std::vector<FixtureEntry>& entries) {
    return MakeZip(entries).bytes;
}

// text with blanks after it, size bytes in all.
std::string Padded(std::string text, std::size_t size) {
    // The resize would also cut a longer text, so size must be at least the text's length. The
    // added blanks change the file's size without adding a word to parse.
    text.resize(size, ' ');
    return text;
}

TEST(BotRoster, TheDefaultsWhenTheDataNameNoBot) {
    struct Case {
        const char* what;
        // Fills the temporary folder before the roster is read. A row that does nothing leaves
        // even the base folder missing.
        std::function<void(const TempFolder&)> make;
        const char* problem;
    };
    // Having no bots is not a problem in itself: a missing folder, archives without bots files and
    // a file of comments fall back silently. Only data that could not be used, such as a damaged
    // archive, 9000 bytes where the limit is below 8192, or a word outside a block, must be
    // reported as well.
    const std::vector<Case> cases = {
        {"no data folder", [](const TempFolder&) {}, ""},
        {"an empty data folder", [](const TempFolder& t) { t.Write("base/.keep", ""); }, ""},
        {"archives without bots files",
         [](const TempFolder& t) {
             // The shader lies in scripts/ too, and its lone brace would be an unclosed block if
             // it were parsed as a bots file. No problem is expected, so the file's name decides
             // what is read.
             t.Write("base/pak0.pk3", Pk3({{"maps/a.bsp", "BSP"}, {"scripts/a.shader", "{"}}));
         },
         ""},
        {"a damaged archive",
         [](const TempFolder& t) { t.Write("base/pak0.pk3", "PK\x03\x04 but nothing more"); },
         "pak0.pk3: not a zip archive"},
        {"a bots file that defines none",
         [](const TempFolder& t) { t.Write("base/scripts/bots.txt", "// none yet\n"); }, ""},
        {"a bots file too large",
         [](const TempFolder& t) { t.Write("base/scripts/bots.txt", Padded(Bot("Big"), 9000)); },
         "9000 bytes"},
        {"a bots file with a stray word only",
         [](const TempFolder& t) { t.Write("base/scripts/x.bot", "name Stray"); }, "outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        c.make(temp);
        DiskGameData data;
        const BotRosterResult roster = BotRoster(data, {temp / "base"}, kDefaults);
        EXPECT_EQ(roster.names, kDefaults);
        // Comparing the names alone could not tell the fallback from data that happen to define
        // the same bots. This flag makes the difference visible to the caller.
        EXPECT_FALSE(roster.fromData);
        if (*c.problem)
            EXPECT_TRUE(AnyContains(roster.problems, c.problem)) << Problems(roster.problems);
        else
            EXPECT_TRUE(roster.problems.empty()) << Problems(roster.problems);
    }
}

TEST(BotRoster, ALaterArchiveReplacesAnEarlierOnesFileAndLooseFilesReplaceBoth) {
    TempFolder temp;
    // Three files with three fates: bots.txt and shared.bot are replaced by the later Zz.PK3,
    // while aa.bot has no rival and must survive. Replacement goes file by file, not archive by
    // archive.
    temp.Write("base/aa.pk3", Pk3({{"scripts/bots.txt", Bot("AaBot")},
                                   {"scripts/aa.bot", Bot("AaExtra")},
                                   {"scripts/shared.bot", Bot("AaShared")}}));
    // After aa.pk3, as the engine orders them: by name, ignoring case.
    temp.Write("base/Zz.PK3", Pk3({{"SCRIPTS/Bots.TXT", Bot("ZzBot"), false},
                                   {"scripts/shared.bot", Bot("ZzShared")}}));
    // Only UP.BOT counts here: the ending is matched in any case, but the file must lie directly
    // in scripts/. The deeper folder, the .bak ending, the other folder and the bare folder entry
    // are passed over without a problem.
    temp.Write("base/mm.pk3", Pk3({{"SCRIPTS/UP.BOT", Bot("UpperEntry")},
                                   {"scripts/sub/deep.bot", Bot("Deep")},
                                   {"scripts/bots.txt.bak", Bot("Backup")},
                                   {"other/x.bot", Bot("Elsewhere")},
                                   {"scripts/", ""}}));
    // One unreadable archive must cost no more than its own bots: it is reported and the others
    // are still read.
    temp.Write("base/broken.pk3", "not an archive");
    temp.Write("base/notes.txt", Bot("Notes"));
    // A valid archive whose name does not end in .pk3. OldPak in the roster would mean that the
    // name was searched for .pk3 instead of being checked at its end.
    temp.Write("base/pak1.pk3.bak", Pk3({{"scripts/bots.txt", Bot("OldPak")}}));
    DiskGameData data;
    BotRosterResult roster = BotRoster(data, {temp / "base"}, kDefaults);
    EXPECT_TRUE(roster.fromData);
    // bots.txt comes first, then the .bot files by path, ignoring case: aa, shared, UP. A replaced
    // file keeps its place in that order, so ZzShared stands where AaShared would have been,
    // whichever archive it came from.
    EXPECT_EQ(roster.names,
              (std::vector<std::string>{"ZzBot", "AaExtra", "ZzShared", "UpperEntry"}));
    // An assertion rather than an expectation, because the next line indexes the first problem and
    // must not run on an empty list.
    ASSERT_EQ(roster.problems.size(), 1u) << Problems(roster.problems);
    EXPECT_NE(roster.problems[0].find("broken.pk3: not a zip archive"), std::string::npos);

    temp.Write("base/scripts/bots.txt", Bot("LooseBot"));
    // A new path rather than a replacement. It sorts between aa.bot and shared.bot when case is
    // ignored; ordered by bytes, its capital L would put it before aa.bot.
    temp.Write("base/scripts/Loose.BOT", Bot("LooseExtra"));
    temp.Write("base/scripts/shared.bot", Bot("LooseShared"));
    // Reads the same folder again through the same data object, so the second result must reflect
    // the files just written and not a list kept from the first call.
    roster = BotRoster(data, {temp / "base"}, kDefaults);
    EXPECT_EQ(roster.names, (std::vector<std::string>{"LooseBot", "AaExtra", "LooseExtra",
                                                      "LooseShared", "UpperEntry"}));
}

TEST(BotRoster, AModFolderOverItsBase) {
    TempFolder temp;
    temp.Write("base/pak0.pk3", Pk3({{"scripts/bots.txt", Bot("BaseBot")},
                                     {"scripts/base.bot", Bot("BaseArchived")},
                                     {"scripts/kept.bot", Bot("BaseKept")}}));
    temp.Write("base/scripts/bots.txt", Bot("BaseLoose"));
    temp.Write("base/scripts/base.bot", Bot("BaseLooseExtra"));
    temp.Write("mod/mod.pk3",
               Pk3({{"scripts/base.bot", Bot("ModsBase")}, {"scripts/mod.bot", Bot("ModExtra")}}));
    temp.Write("mod/scripts/bots.txt", Bot("ModBot"));
    DiskGameData data;
    // The order of the folders is their rank: a later one wins. The mod's archived base.bot
    // therefore beats even the loose base.bot of the base folder, so loose files beat archives
    // only within one folder. kept.bot, which the mod lacks, still comes from the base's archive.
    const BotRosterResult roster = BotRoster(data, {temp / "base", temp / "mod"}, kDefaults);
    EXPECT_EQ(roster.names,
              (std::vector<std::string>{"ModBot", "ModsBase", "BaseKept", "ModExtra"}));
    EXPECT_TRUE(roster.problems.empty()) << Problems(roster.problems);
    // A mod folder that is not there leaves the base's bots.
    EXPECT_EQ(BotRoster(data, {temp / "base", temp / "nomod"}, kDefaults).names,
              (std::vector<std::string>{"BaseLoose", "BaseLooseExtra", "BaseKept"}));
}

TEST(BotRoster, AModFolderIsReadAfterTheBaseFolderTheGameFolderHas) {
    // Each folder is expected only once for these paths. Listing it for the base path and again
    // for the home path would read the same files twice.
    const GamePaths one = GamePaths::Both("C:\\G\\");
    // A system's base path and a user's home path: each data folder below the base, then
    // below the home, as the engine adds them.
    const GamePaths two{"C:\\S\\", "C:\\H\\"};
    struct Case {
        GamePaths game;
        std::vector<std::string> folders;  // made before the roster is read
        // The data folder as the settings give it. Empty means none is chosen and expects no
        // folders at all, even where baseq3 exists. A chosen base folder keeps the spelling given
        // here, as BaseOA shows.
        std::string dataFolder;
        std::vector<std::string> expected;
    } cases[] = {
        {one, {"C:\\G\\baseoa"}, "baseoa", {"C:\\G\\baseoa"}},
        {one, {"C:\\G\\baseoa", "C:\\G\\mymod"}, "mymod", {"C:\\G\\baseoa", "C:\\G\\mymod"}},
        {one,
         {"C:\\G\\baseq3", "C:\\G\\baseoa", "C:\\G\\mymod"},
         "mymod",
         {"C:\\G\\baseq3", "C:\\G\\mymod"}},
        {one, {"C:\\G\\mymod"}, "mymod", {"C:\\G\\baseq3", "C:\\G\\mymod"}},
        // A base folder chosen is read alone, as the game reads it.
        {one, {"C:\\G\\baseq3", "C:\\G\\baseoa"}, "BaseOA", {"C:\\G\\BaseOA"}},
        {one, {"C:\\G\\baseq3"}, "", {}},
        {two, {"C:\\S\\baseoa"}, "baseoa", {"C:\\S\\baseoa", "C:\\H\\baseoa"}},
        // The user's data folder alone decides the base folder as well.
        {two,
         {"C:\\H\\baseoa", "C:\\H\\mymod"},
         "mymod",
         {"C:\\S\\baseoa", "C:\\H\\baseoa", "C:\\S\\mymod", "C:\\H\\mymod"}},
    };
    // Which folders exist decides the base put before a mod: baseq3 if it is there, otherwise
    // baseoa, and baseq3 again when neither is.
    for (const Case& c : cases) {
        // A new machine for each row, because a folder left over from an earlier row could change
        // which base is picked.
        MemoryMachine machine;
        for (const std::string& folder : c.folders) machine.MakeFolder(folder);
        EXPECT_EQ(modRegistryAccess::RosterFolders(machine, c.game, c.dataFolder), c.expected)
            << c.dataFolder;
    }
}

// Apart from the base path, the home path's maps folder is made for a data folder the game
// has, never for the automatic one it lacks; the base path's maps are the user's too only
// where they can be written.
TEST(GamePaths, TheMapsFoldersAreTheHomePathsAndAWritableBasePaths) {
    using modRegistryAccess::DeriveGameData;
    // Two separate paths, so an expected folder shows which of them it was derived from.
    const GamePaths game{"C:\\S\\", "C:\\H\\"};
    {
        MemoryMachine machine;
        machine.MakeFolder("C:\\S\\baseoa\\maps");
        // The only difference from the next block. Read-only, this folder must not be offered
        // among the other maps folders; writable, it must be.
        machine.MakeReadOnly("C:\\S\\baseoa\\maps");
        const auto place = DeriveGameData(machine, game, "");
        EXPECT_EQ(place.dataFolder, "baseoa");
        EXPECT_EQ(place.mapsFolder, "C:\\H\\baseoa\\maps\\");
        EXPECT_TRUE(place.otherMapsFolders.empty());
        // The test made no folder below the home path, so finding this one shows that
        // DeriveGameData created it.
        EXPECT_TRUE(machine.FolderFiles("C:\\H\\baseoa\\maps"));
    }
    {
        MemoryMachine machine;
        machine.MakeFolder("C:\\S\\baseoa\\maps");
        EXPECT_EQ(DeriveGameData(machine, game, "").otherMapsFolders,
                  std::vector<std::string>{"C:\\S\\baseoa\\maps\\"});
    }
    MemoryMachine machine;
    // The base path exists but holds no data folder. The automatic choice then still answers
    // baseq3, but only as a name, and the last check makes sure that no such folder is created for
    // it.
    machine.MakeFolder("C:\\S");
    EXPECT_EQ(DeriveGameData(machine, game, "").dataFolder, "baseq3");
    EXPECT_FALSE(machine.FolderFiles("C:\\H\\baseq3"));
}

TEST(BotRoster, ThePlatformsFilesAreReadAndLetGo) {
    // The engine's order through the platform: a mod's loose file over its archive, over
    // the base's; every file closed once read.
    MemoryMachine machine;
    // The mod has bots.txt both archived and loose, and the base has it archived. Only ModLoose
    // may remain of the three, while x.bot shows that the base archive is still read for what the
    // mod lacks.
    machine.MakeFileWith("C:\\G\\baseoa\\pak0.pk3",
                         Pk3({{"scripts/bots.txt", Bot("Base")}, {"scripts/x.bot", Bot("Kept")}}));
    machine.MakeFileWith("C:\\G\\mymod\\z.pk3", Pk3({{"scripts/bots.txt", Bot("ModArchived")}}));
    machine.MakeFileWith("C:\\G\\mymod\\scripts\\bots.txt", Bot("ModLoose"));
    PlatformGameData data(machine);
    EXPECT_EQ(BotRoster(data, {"C:\\G\\baseoa", "C:\\G\\mymod"}, kDefaults).names,
              (std::vector<std::string>{"ModLoose", "Kept"}));
    // Checked while the data object is still alive, so the files must have been closed during the
    // read and not by its destructor.
    EXPECT_EQ(machine.OpenReadHandles(), 0);
}

TEST(BotRoster, ANameIsListedOnceInTheSpellingDefinedFirst) {
    TempFolder temp;
    // Repeats are dropped within a file, across files and in another case. bots.txt is read before
    // a.bot and b.bot, so its "Sarge" and "Grunt" are the spellings kept, and a.bot adds only
    // Major.
    temp.Write("base/scripts/bots.txt", Bot("Sarge") + Bot("Grunt") + Bot("Sarge"));
    temp.Write("base/scripts/a.bot", Bot("sarge") + Bot("Major"));
    temp.Write("base/scripts/b.bot", Bot("GRUNT"));
    DiskGameData data;
    EXPECT_EQ(BotRoster(data, {temp / "base"}, kDefaults).names,
              (std::vector<std::string>{"Sarge", "Grunt", "Major"}));
}

TEST(BotRoster, OversizedAndDamagedFilesAreLeftOutAndTheRestRead) {
    TempFolder temp;
    // 10 * 1024 * 1024 = 10485760 bytes, the number the messages below must quote. It is nearly
    // all blanks, so it packs into a small archive.
    const std::string tenMegabytes = Padded(Bot("Huge"), 10 * 1024 * 1024);
    // deflated.bot states its true size and can be refused from the directory alone. liar.bot
    // claims 100 bytes, so it passes that check and must be caught while it is being inflated.
    temp.Write("base/aa.pk3", Pk3({{"scripts/bots.txt", Bot("Early")},
                                   {"scripts/deflated.bot", tenMegabytes},
                                   {"scripts/liar.bot", tenMegabytes, true, nullptr, 100},
                                   {"scripts/ok.bot", Bot("Ok")}}));
    // The engine reads this archive's bots.txt, not the earlier one's.
    temp.Write("base/bb.pk3", Pk3({{"scripts/bots.txt", Bot("Corrupt") + Bot("Corrupt2"), true,
                                    [](std::string& p) { p.resize(p.size() - 8); }}}));
    temp.Write("base/scripts/loose.bot", tenMegabytes);
    // The two sides of the limit: 8191 bytes are still read, 8192 are refused.
    temp.Write("base/scripts/under.bot", Padded(Bot("Under"), 8191));
    temp.Write("base/scripts/limit.bot", Padded(Bot("Limit"), 8192));
    DiskGameData data;
    const BotRosterResult roster = BotRoster(data, {temp / "base"}, kDefaults);
    // Neither Early nor Corrupt may appear. The damaged bots.txt of bb.pk3 has already replaced
    // the one in aa.pk3, and its failure does not bring the earlier file back.
    EXPECT_EQ(roster.names, (std::vector<std::string>{"Ok", "Under"}));
    const std::vector<std::string> expected = {
        "bb.pk3: scripts/bots.txt: truncated",
        "aa.pk3: scripts/deflated.bot: 10485760 bytes: the game reads no bots file of 8192 "
        "bytes or more",
        "aa.pk3: scripts/liar.bot: damaged: it inflates to more than the 100 bytes",
        "limit.bot: 8192 bytes",
        "loose.bot: 10485760 bytes",
    };
    for (const std::string& problem : expected)
        EXPECT_TRUE(AnyContains(roster.problems, problem)) << problem << Problems(roster.problems);
    // With the loop above, this makes the list exact: each expected problem is present and nothing
    // else was reported, such as a complaint about a file that was read well.
    EXPECT_EQ(roster.problems.size(), expected.size()) << Problems(roster.problems);
    // The big files' sizes come from the directory and the file system; none is read.
    EXPECT_LT(data.bytesRead, 200000u);
}

TEST(BotRoster, StopsAt1024BotsAsTheEngineDoes) {
    TempFolder temp;
    // Makes blocks for the numbers from from up to but not including to, so the calls below join
    // without a gap or a repeat and each name is unique.
    auto blocks = [](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i) text += "{ name B" + std::to_string(i) + " }\n";
        return text;
    };
    temp.Write("base/scripts/bots.txt", blocks(0, 500));
    temp.Write("base/scripts/a.bot", blocks(500, 1000));
    // The limit falls inside this file: 1000 bots come before it, so only B1000 to B1023 fit, 24
    // of its 500. The file is reported as cut, and c.bot, for which no room is left, is reported
    // as well.
    temp.Write("base/scripts/b.bot", blocks(1000, 1500));
    temp.Write("base/scripts/c.bot", blocks(1500, 1510));
    DiskGameData data;
    const BotRosterResult roster = BotRoster(data, {temp / "base"}, kDefaults);
    ASSERT_EQ(roster.names.size(), 1024u);
    EXPECT_EQ(roster.names.front(), "B0");
    EXPECT_EQ(roster.names.back(), "B1023");
    EXPECT_TRUE(AnyContains(roster.problems, "b.bot: more than 1024 bots"));
    EXPECT_TRUE(AnyContains(roster.problems, "c.bot: more than 1024 bots"));
}

// Data folders in memory that count the files held open at once.
class HeldFiles : public GameData {
  public:
    std::map<std::string, std::string> files;  // by path, "folder/name"
    // held is the number open now, mostHeld its highest value and opened the total over the
    // object's life. The last shows repeated opens, which the other two cannot.
    int held = 0, mostHeld = 0, opened = 0;

    // Lists only what lies directly in the folder: the path must start with "folder/" and have no
    // further slash. For "base", "base/z00001.pk3" gives "z00001.pk3", while "base/scripts/a.bot"
    // would be passed over. An unknown folder gives an empty list.
    std::vector<std::string> Files(const std::string& folder) override {
        std::vector<std::string> names;
        for (const auto& [path, bytes] : files)
            if (path.rfind(folder + "/", 0) == 0 &&
                path.find('/', folder.size() + 1) == std::string::npos)
                names.push_back(path.substr(folder.size() + 1));
        return names;
    }
    std::string Child(const std::string& folder, const std::string& name) override {
        return folder + "/" + name;
    }
    std::unique_ptr<RandomAccessFile> Open(const std::string& path) override {
        auto file = files.find(path);
        // A missing path gives null before any counter moves, so failed attempts do not count as
        // opens.
        if (file == files.end()) return nullptr;
        ++opened;
        // The increment comes inside the max, so the peak includes the file being opened. Its
        // partner is the decrement in Held's destructor.
        mostHeld = std::max(mostHeld, ++held);
        return std::make_unique<Held>(file->second, held);
    }

  private:
    class Held : public fixtures::StringFile {
      public:
        // Keeps a reference to the owner's counter, so a file must be destroyed before the
        // HeldFiles that opened it.
        Held(const std::string& bytes, int& held) : StringFile(bytes), held_(held) {}
        ~Held() override { --held_; }

      private:
        int& held_;
    };
};

TEST(BotRoster, HoldsOneArchiveOpenAtATimeAndStopsWhereTheEngineStops) {
    struct Case {
        const char* what;
        int archives, botsEach;
        // The number of names expected, not of bots made: both rows define far more than the 1024
        // that may be listed.
        std::size_t listed;
        const char* last;     // the last name listed
        const char* problem;  // a part of one problem
    };
    const std::vector<Case> cases = {
        // Past about a thousand files held, a real machine refuses the next open.
        {"10,000 one-bot archives", 10000, 1, 1024, "B01023", "more than 1024 bots: not read"},
        {"three archives of 6,000", 3, 6000, 1024, "B01023", "more than 4096 bots files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldFiles data;
        // Runs on across the archives instead of starting again in each, so no name or path
        // repeats and no file replaces another's.
        int bot = 0;
        for (int a = 0; a < c.archives; ++a) {
            std::vector<FixtureEntry> entries;
            for (int i = 0; i < c.botsEach; ++i, ++bot) {
                char name[16];
                // Five digits with leading zeros make the order by path the order by number, so
                // the last of 1024 names is B01023. Without them B10 would sort before B2.
                std::snprintf(name, sizeof name, "B%05d", bot);
                entries.push_back({std::string("scripts/") + name + ".bot", Bot(name), false});
            }
            char pk3[32];
            std::snprintf(pk3, sizeof pk3, "base/z%05d.pk3", a);
            data.files[pk3] = Pk3(entries);
        }
        const BotRosterResult roster = BotRoster(data, {"base"}, kDefaults);
        ASSERT_EQ(roster.names.size(), c.listed);
        EXPECT_EQ(roster.names.front(), "B00000");
        EXPECT_EQ(roster.names.back(), c.last);
        // A peak of one means each archive is closed before the next is opened, both while the
        // directories are listed and while the bots are read.
        EXPECT_EQ(data.mostHeld, 1);
        EXPECT_EQ(data.held, 0);
        EXPECT_TRUE(AnyContains(roster.problems, c.problem)) << Problems(roster.problems);
        // Each archive's directory once, and again only those whose bots are read.
        EXPECT_LE(data.opened, c.archives + 1024);
    }
}

TEST(BotRoster, KeepsTheFirstBotsFilesByPathAcrossArchives) {
    // 5,000 .bot files that define no bot, then one that does: the engine lists no more
    // than 4096 files of a folder, so the roster keeps the first 4096 by path. A later
    // archive's file replaces a kept one's.
    HeldFiles data;
    // Adding 10000 gives each number five digits, so the paths sort as they count. With a.bot
    // first, 4095 places remain, e10000 to e14094, which is the file the message must name. zz.bot
    // sorts after them and is dropped, so Late must not appear.
    std::vector<FixtureEntry> empty;
    for (int i = 0; i < 5000; ++i)
        empty.push_back({"scripts/e" + std::to_string(10000 + i) + ".bot", "// none\n", false});
    empty.push_back({"scripts/a.bot", Bot("Early"), false});
    empty.push_back({"scripts/zz.bot", Bot("Late"), false});
    data.files["base/a.pk3"] = Pk3(empty);
    // a.bot is among the files already kept, so its replacement must be accepted even though the
    // list is full. bots.txt first appears here and is still read, because it takes none of the
    // 4096 places.
    data.files["base/b.pk3"] =
        Pk3({{"scripts/a.bot", Bot("Replaced")}, {"scripts/bots.txt", Bot("First")}});
    const BotRosterResult roster = BotRoster(data, {"base"}, kDefaults);
    EXPECT_EQ(roster.names, (std::vector<std::string>{"First", "Replaced"}));
    EXPECT_TRUE(
        AnyContains(roster.problems, "more than 4096 bots files: those after scripts/e14094.bot"))
        << Problems(roster.problems);
}

// Looks for one archive only, as a sign that the whole data set is installed. The tests that need
// it are skipped elsewhere, not failed.
bool HaveOpenArena() {
    return std::filesystem::exists(std::filesystem::path(fixtures::kOpenArenaBase) /
                                   "pak6-patch088.pk3");
}

TEST(BotRoster, OpenArenasBotsFromItsRealArchivesReadingOnlyDirectoriesAndBotsFiles) {
    if (!HaveOpenArena()) GTEST_SKIP() << "no OpenArena data (openarena-088-data)";
    DiskGameData data;
    const BotRosterResult roster = BotRoster(data, {fixtures::kOpenArenaBase}, kDefaults);
    EXPECT_TRUE(roster.fromData);
    EXPECT_EQ(roster.names, kOpenArena088);
    EXPECT_TRUE(roster.problems.empty()) << Problems(roster.problems);
    // The total size of the archives on disk, measured here so that the limit on bytes read
    // follows the installed data.
    std::uintmax_t archives = 0;
    for (const auto& item : std::filesystem::directory_iterator(fixtures::kOpenArenaBase))
        if (item.path().extension() == ".pk3") archives += item.file_size();
    // 300 MiB at the least. Without this, a folder holding only small archives would make the one
    // percent limit below say little.
    EXPECT_GT(archives, 300u << 20);
    EXPECT_LT(data.bytesRead, archives / 100) << "of " << archives;
}

TEST(BotRoster, TheRealArchivesInTheEnginesOrder) {
    if (!HaveOpenArena()) GTEST_SKIP() << "no OpenArena data (openarena-088-data)";
    const std::filesystem::path base = fixtures::kOpenArenaBase;
    struct Case {
        // The link's name decides the order while its target supplies the content, so one real
        // archive can be tried at different places in the order.
        std::vector<std::pair<std::string, std::string>> links;  // name in the folder, real one
        const std::vector<std::string>* names;
    };
    // Alone, the misc archive gives its own list. Beside it "pak6-patch088" sorts later, p after
    // m, and its bots.txt replaces the other's. Renamed PAK7-MISC, the misc archive comes last and
    // wins, but only if case is ignored: by bytes, a capital P would sort before the small one and
    // the patch would win.
    const std::vector<Case> cases = {
        {{{"pak6-misc.pk3", "pak6-misc.pk3"}}, &kOpenArena081},
        {{{"pak6-misc.pk3", "pak6-misc.pk3"}, {"pak6-patch088.pk3", "pak6-patch088.pk3"}},
         &kOpenArena088},
        {{{"PAK7-MISC.pk3", "pak6-misc.pk3"}, {"pak6-patch088.pk3", "pak6-patch088.pk3"}},
         &kOpenArena081},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.links.front().first + ", " + c.links.back().first);
        TempFolder temp;
        std::filesystem::create_directories(temp.path() / "base");
        // Links instead of copies, since the real archives are large. Only the linked ones are in
        // the folder, so no other installed archive can affect the order.
        for (const auto& [name, real] : c.links)
            std::filesystem::create_symlink(base / real, temp.path() / "base" / name);
        DiskGameData data;
        EXPECT_EQ(BotRoster(data, {temp / "base"}, kDefaults).names, *c.names);
    }
}

}  // namespace
}  // namespace zarnith
