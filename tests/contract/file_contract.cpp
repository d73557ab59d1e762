/*
 * Checks how a platform layer handles files, folders, write times and the current folder, using
 * GoogleTest assertions inside plain functions that a caller runs with its own fixture. The
 * fixture supplies the platform under test, a folder to work in and the separator, and it sets up
 * states the checks do not create through the platform, such as a file held open or one made to
 * look old. Paths are built from that separator or the platform's path style, so the same checks
 * can run under either kind of path. Failures surface in two ways: handle calls return 0 and fill
 * in an error number, while whole-file writes and folder changes throw RuntimeError.
 */
#include "contract/file_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace zarnith::contract {

FileFixture::~FileFixture() = default;

// Covers both ways of creating a file, since a caller sees the same refusal as an error number
// from one and as an exception from the other.
void CheckFilesThatCannotBeReplacedAreRefused(FileFixture& fixture) {
    const std::string sep = fixture.Separator();
    Platform& platform = fixture.platform();
    const std::string folder = fixture.Folder();
    long error = -1;

    const std::string fresh = folder + sep + "fresh.log";
    const Handle file = platform.CreateFileA(fresh, error);
    // A fatal assertion leaves only this function, so the calls below never run on a zero handle.
    ASSERT_NE(file, 0u);
    EXPECT_EQ(error, 0);
    const std::string text = "Bsp: ok\r\n";
    EXPECT_EQ(
        platform.WriteFile(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
        0);
    EXPECT_TRUE(platform.CloseHandle(file));
    EXPECT_TRUE(platform.FileExists(fresh));

    // A folder already has the name, so creating a file there must give 5 and not disturb the
    // folder.
    const std::string asFolder = folder + sep + "mymap.log";
    fixture.MakeFolder(asFolder);
    EXPECT_EQ(platform.CreateFileA(asFolder, error), 0u);
    EXPECT_EQ(error, 5);
    EXPECT_THROW(platform.WriteBinaryFile(asFolder, "x"), RuntimeError);

    const std::string held = folder + sep + "held.log";
    // No earlier line creates this file, so HoldOpen has to create it and keep it open after
    // returning; otherwise both attempts below would succeed.
    fixture.HoldOpen(held);
    EXPECT_EQ(platform.CreateFileA(held, error), 0u);
    EXPECT_EQ(error, 32);
    // Caught by hand because EXPECT_THROW checks the type alone, and here the number and the text
    // matter too.
    try {
        platform.WriteBinaryFile(held, "x");
        ADD_FAILURE() << "a file held open was replaced";
    } catch (const RuntimeError& refusal) {
        EXPECT_EQ(refusal.number(), 75);
        EXPECT_STREQ(refusal.what(), "another program has it open");
    }
}

void CheckTheCurrentFolderChangesOnlyWhenAsked(FileFixture& fixture) {
    const std::string sep = fixture.Separator();
    Platform& platform = fixture.platform();
    const std::string folder = fixture.Folder();
    platform.WriteBinaryFile(folder + sep + "here.txt", "x");
    platform.ChDir(folder);
    // The bare name resolves against the current folder, so finding it shows that ChDir took
    // effect. The same probe is repeated after each later call to show that the folder has not
    // moved.
    EXPECT_TRUE(platform.FileExists("here.txt"));
    EXPECT_NO_THROW(platform.ChDrive(""));
    EXPECT_TRUE(platform.FileExists("here.txt"));
    try {
        platform.ChDir(folder + sep + "missing");
        ADD_FAILURE() << "a missing folder was made current";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), 76);
    }
    EXPECT_TRUE(platform.FileExists("here.txt"));
}

void CheckFilesAreReadAtAnyOffset(FileFixture& fixture) {
    const std::string sep = fixture.Separator();
    Platform& platform = fixture.platform();
    const std::string folder = fixture.Folder();
    std::string bytes;
    // The values repeat every 251 bytes, which does not divide 65536. An offset cut to 16 bits
    // would therefore return different bytes: 65536 would wrap to 0, where the value is 0, but the
    // true value there is 65536 * 7 % 251 = 175.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 251);
    const std::string path = folder + sep + "pak0.pk3";
    platform.WriteBinaryFile(path, bytes);

    long error = -1;
    const Handle file = platform.OpenFileForReading(path, error);
    ASSERT_NE(file, 0u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(platform.GetFileSizeEx(file), bytes.size());
    auto read = [&](std::uint64_t offset, std::size_t size) {
        std::string got(size, '\0');
        // Starts at a value no read here can produce, so a call that succeeds without setting the
        // count yields a string of the wrong length.
        std::uint32_t count = 12345;
        EXPECT_TRUE(platform.ReadFileAt(
            file, offset, {reinterpret_cast<std::uint8_t*>(got.data()), got.size()}, count));
        got.resize(count);
        return got;
    };
    // Backwards, so that no read merely continues the last one.
    EXPECT_EQ(read(69990, 10), bytes.substr(69990));
    // Spans offsets 65530 to 65549, crossing the 65536 boundary.
    EXPECT_EQ(read(65530, 20), bytes.substr(65530, 20));
    EXPECT_EQ(read(0, 5), bytes.substr(0, 5));
    // Only 5 of the 50 bytes exist before the end at 70000. A short read still succeeds and
    // reports 5.
    EXPECT_EQ(read(69995, 50), bytes.substr(69995));
    // Reading at the end or far beyond it succeeds with a count of 0 rather than failing.
    EXPECT_EQ(read(70000, 10), "");
    EXPECT_EQ(read(1u << 20, 10), "");
    EXPECT_TRUE(platform.CloseHandle(file));

    struct Refused {
        std::string path;
        long error;
    };
    fixture.MakeFolder(folder + sep + "baseoa");
    fixture.HoldOpen(folder + sep + "held.pk3");
    // A missing file in an existing folder gives 2, while a missing folder on the way gives 3, so
    // the two must stay distinct.
    for (const Refused& refused :
         {Refused{folder + sep + "missing.pk3", 2},
          Refused{folder + sep + "missing" + sep + "pak0.pk3", 3},
          Refused{folder + sep + "baseoa", 5}, Refused{folder + sep + "held.pk3", 32}}) {
        // Reset on each pass so that a number left by the previous case cannot satisfy this one.
        error = -1;
        EXPECT_EQ(platform.OpenFileForReading(refused.path, error), 0u) << refused.path;
        EXPECT_EQ(error, refused.error) << refused.path;
    }

    // The build log, open for writing, can be read while it is written.
    const std::string log = folder + sep + "mymap.log";
    const Handle writer = platform.CreateFileA(log, error);
    ASSERT_NE(writer, 0u);
    const std::string line = "Bsp: ok\r\n";
    EXPECT_EQ(platform.WriteFile(writer,
                                 {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}),
              0);
    // Opened before the writer is closed, so both opens must permit sharing, and the size must
    // already include the line just written.
    const Handle reader = platform.OpenFileForReading(log, error);
    ASSERT_NE(reader, 0u);
    EXPECT_EQ(platform.GetFileSizeEx(reader), line.size());
    EXPECT_TRUE(platform.CloseHandle(reader));
    EXPECT_TRUE(platform.CloseHandle(writer));
}

void CheckTheShellRefusesAMissingFile(FileFixture& fixture) {
    const std::string sep = fixture.Separator();
    EXPECT_EQ(fixture.platform().ShellExecuteA("open", fixture.Folder() + sep + "missing.log"), 2);
}

void CheckTheLastWriteTimeChangesOnlyWithAWrite(FileFixture& fixture) {
    const std::string sep = fixture.Separator();
    Platform& platform = fixture.platform();
    const std::string folder = fixture.Folder();
    const std::string trace = folder + sep + "mymap.lin";
    EXPECT_EQ(platform.LastWriteTime(trace), std::nullopt);
    // A folder has no write time here, just like a missing file, so a value always means that a
    // file exists.
    EXPECT_EQ(platform.LastWriteTime(folder), std::nullopt);

    platform.WriteBinaryFile(trace, "an earlier leak");
    // Ageing moves the time back, so the next write gives a different one even if the clock is too
    // coarse to separate two quick writes.
    fixture.AgeFile(trace);
    const std::optional<std::uint64_t> earlier = platform.LastWriteTime(trace);
    ASSERT_TRUE(earlier.has_value());
    EXPECT_EQ(platform.LastWriteTime(trace), earlier);
    platform.WriteBinaryFile(trace, "this build's leak");
    EXPECT_NE(platform.LastWriteTime(trace), earlier);

    // Aged again so that writing through a handle is tested separately from the whole-file write
    // above.
    fixture.AgeFile(trace);
    const std::optional<std::uint64_t> aged = platform.LastWriteTime(trace);
    long error = -1;
    const Handle file = platform.CreateFileA(trace, error);
    ASSERT_NE(file, 0u);
    const std::string text = "(0 0 0)\r\n";
    EXPECT_EQ(
        platform.WriteFile(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
        0);
    EXPECT_TRUE(platform.CloseHandle(file));
    EXPECT_NE(platform.LastWriteTime(trace), aged);
}

void CheckAFoldersEntriesAreListedByKind(FileFixture& fixture) {
    const std::string sep = fixture.Separator();
    Platform& platform = fixture.platform();
    const std::string game = fixture.Folder() + sep + "game";
    // The parent folders do not exist yet, so MakeFolder must create the whole chain.
    fixture.MakeFolder(game + sep + "baseq3" + sep + "maps");
    fixture.MakeFolder(game + sep + "My Mod");
    fixture.MakeFolder(game + sep + "empty");
    platform.WriteBinaryFile(game + sep + "quake3.exe", "x");
    platform.WriteBinaryFile(game + sep + "pak0.pk3", "x");
    // Lies two levels below the listed folder, so a listing that descended would show it or "maps"
    // and fail.
    platform.WriteBinaryFile(game + sep + "baseq3" + sep + "maps" + sep + "deeper.map", "x");

    // Listing order is not part of the contract. Sorting is by byte value, which puts "My Mod"
    // before "baseq3", and an absent list passes through unchanged.
    auto sorted = [](std::optional<std::vector<std::string>> names) {
        if (names) std::sort(names->begin(), names->end());
        return names;
    };
    using Names = std::optional<std::vector<std::string>>;
    for (const std::string& folder : {game, game + sep}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(sorted(platform.FolderSubfolders(folder)), Names({"My Mod", "baseq3", "empty"}));
        EXPECT_EQ(sorted(platform.FolderFiles(folder)), Names({"pak0.pk3", "quake3.exe"}));
    }
    // An empty folder gives a present but empty list, whereas a missing path or a plain file gives
    // no list at all.
    EXPECT_EQ(platform.FolderSubfolders(game + sep + "empty"), Names(std::vector<std::string>{}));
    EXPECT_EQ(platform.FolderFiles(game + sep + "empty"), Names(std::vector<std::string>{}));
    for (const std::string& unlisted : {game + sep + "missing", game + sep + "pak0.pk3"}) {
        SCOPED_TRACE(unlisted);
        EXPECT_EQ(platform.FolderSubfolders(unlisted), std::nullopt);
        EXPECT_EQ(platform.FolderFiles(unlisted), std::nullopt);
    }
}

// Ties the pure path functions to real files: a path they build must be one the platform can
// create, find and list.
void CheckThePathRulesReachTheFiles(FileFixture& fixture) {
    Platform& platform = fixture.platform();
    const PathStyle style = platform.Paths();
    const std::string program =
        ChildPath(ChildPath(fixture.Folder(), "a game", style), "q3", style);
    // FolderOf keeps the ending separator. With "/" and a folder "/t", program is "/t/a game/q3",
    // game is "/t/a game/" and maps is "/t/a game/baseq3/maps/", which is why "m.map" can be
    // appended directly below.
    const std::string game = FolderOf(program, style);
    const std::string maps = MapsFolderIn(game, "baseq3", style);
    // Must come before the writes, as it also creates the "a game" folder that holds program.
    fixture.MakeFolder(FolderWithoutEnd(maps, style));
    platform.WriteBinaryFile(program, "x");
    platform.WriteBinaryFile(maps + "m.map", "x");
    using Names = std::optional<std::vector<std::string>>;
    EXPECT_TRUE(platform.FileExists(program));
    EXPECT_EQ(platform.FolderSubfolders(game), Names({"baseq3"}));
    EXPECT_EQ(platform.FolderFiles(game), Names({"q3"}));
    EXPECT_EQ(platform.FolderSubfolders(ChildPath(game, "baseq3", style)), Names({"maps"}));
    EXPECT_EQ(platform.FolderFiles(maps), Names({"m.map"}));
    EXPECT_EQ(FolderOf(maps + "m.map", style), maps);
}

}  // namespace zarnith::contract
