// The zip reader against archives made here (whole, damaged, lying) and the real ones
// Debian's OpenArena packages ship.
#include "shared/zip_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game_data_fixtures.h"

namespace zarnith {
namespace {

using fixtures::FixtureEntry;
using fixtures::FixtureZip;
using fixtures::MakeZip;
using fixtures::StringFile;

// The archive takes ownership of its source, so each call wraps the bytes in a new StringFile. A
// refusal comes back as a null pointer with the reason in error.
std::unique_ptr<ZipArchive> OpenBytes(const std::string& bytes, std::string& error) {
    return ZipArchive::Open(std::make_unique<StringFile>(bytes), error);
}

std::string Text(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
    text.resize(size);
    return text;
}

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesPastACommentWithAFalseEndRecord) {
    const std::string big = Text(200000);
    // A comment that holds an end record of its own, whose comment would also fit.
    FixtureZip decoy = MakeZip({{"decoy", "x", false}});
    // The decoy's end record up to its comment length, then a length of 1 in little-endian order;
    // the explicit 2 keeps the zero byte in the string. With "tail" after it, the fake's comment
    // ends three bytes before the end of the file, while the true record's 26-byte comment ends
    // exactly there. A backward search that takes the first record whose comment fits would open
    // the decoy's directory.
    const std::string fake = decoy.bytes.substr(decoy.endOffset, 20) + std::string("\x01\x00", 2);
    // The last comment is the longest a 16-bit length can state, which puts the end record 65,557
    // bytes before the end of the file, the farthest a search of the tail has to reach.
    for (const std::string& comment : {std::string(), fake + "tail", std::string(0xFFFF, 'c')}) {
        SCOPED_TRACE(comment.size());
        FixtureZip zip = MakeZip({{"scripts/bots.txt", "{ name A }", false},
                                  {"maps/big.txt", big, true},
                                  {"empty", "", false}},
                                 comment);
        std::string error;
        auto archive = OpenBytes(zip.bytes, error);
        ASSERT_TRUE(archive) << error;
        ASSERT_EQ(archive->Entries().size(), 3u);
        EXPECT_EQ(archive->Entries()[1].path, "maps/big.txt");
        // Method 8 is deflate.
        EXPECT_EQ(archive->Entries()[1].method, 8);
        EXPECT_EQ(archive->Read(archive->Entries()[0], 100, error), "{ name A }") << error;
        // The limit is inclusive: an entry of exactly that many bytes is read, as is the empty one
        // with a limit of 0. A refused read holds no string, so it fails the comparison as well.
        EXPECT_EQ(archive->Read(archive->Entries()[1], big.size(), error), big) << error;
        EXPECT_EQ(archive->Read(archive->Entries()[2], 0, error), "") << error;
    }
}

TEST(ZipArchive, FindsTheEndRecordOfAnArchiveWithBytesAppended) {
    FixtureZip zip = MakeZip({{"a.txt", "alpha", true}});
    std::string error;
    // The comment now ends 21 bytes short of the end of the file, so a reader may prefer a record
    // that reaches the end but cannot demand one. Offsets count from the start of the file and
    // stay right.
    auto archive = OpenBytes(zip.bytes + "appended by some tool", error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->Read(archive->Entries()[0], 100, error), "alpha") << error;
}

TEST(ZipArchive, RefusesADirectoryItCannotRead) {
    const FixtureZip zip = MakeZip({{"scripts/bots.txt", "{ name A }"}, {"b", "bee"}});
    // The cases poke fields at fixed distances from these two: in the end record the disk number
    // at 4, the entry counts at 8 and 10, the directory's size at 12 and offset at 16, the comment
    // length at 20; in the first directory header the size at 24 and the name length at 28.
    const std::size_t end = zip.endOffset, dir = zip.directoryOffset;
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        // A part of the message, enough to show that the archive was refused for this case's
        // reason and not for another.
        const char* error;
    };
    // Each case damages its own copy of the good archive, so no edit carries over to the next. The
    // inner lambda captures by value because it runs after this call, and its edit parameter, have
    // ended.
    auto edited = [&](std::function<void(std::string&)> edit) {
        return [=] {
            std::string bytes = zip.bytes;
            edit(bytes);
            return bytes;
        };
    };
    const std::vector<Case> cases = {
        {"empty file", [] { return std::string(); }, "not a zip archive"},
        {"21 bytes", [] { return std::string(21, 'P'); }, "not a zip archive"},
        {"no archive at all", [] { return Text(100000); }, "not a zip archive"},
        {"cut in half", [&] { return zip.bytes.substr(0, zip.bytes.size() / 2); },
         "not a zip archive"},
        {"comment longer than the file",
         edited([&](std::string& b) { fixtures::Poke16(b, end + 20, 500); }), "not a zip archive"},
        {"directory beyond its end record",
         edited([&](std::string& b) { fixtures::Poke32(b, end + 16, end - 10); }), "beyond"},
        {"directory size beyond its end record",
         edited([&](std::string& b) { fixtures::Poke32(b, end + 12, 0x7FFFFFFF); }), "beyond"},
        {"more entries than headers", edited([&](std::string& b) {
             // Both counts, for this disk and in total, change together, so the only thing wrong
             // is that no third header follows the two.
             fixtures::Poke16(b, end + 8, 3);
             fixtures::Poke16(b, end + 10, 3);
         }),
         "entry 3 of 3"},
        {"a header without its signature", edited([&](std::string& b) { b[dir + 1] = 'X'; }),
         "entry 1 of 2"},
        {"a name running past the directory",
         edited([&](std::string& b) { fixtures::Poke16(b, dir + 28, 0xFFFF); }), "entry 1 of 2"},
        {"split over disks", edited([&](std::string& b) { fixtures::Poke16(b, end + 4, 1); }),
         "disks"},
        {"64-bit end record with its locator", edited([&](std::string& b) {
             // The counts are poked before the locator goes in: inserting its 20 bytes at end
             // moves the end record, and end + 8 would then fall inside the locator.
             fixtures::Poke16(b, end + 8, 0xFFFF);
             fixtures::Poke16(b, end + 10, 0xFFFF);
             std::string locator;
             fixtures::Put32(locator, 0x07064b50);
             fixtures::Put32(locator, 0);
             fixtures::Put32(locator, 0);
             fixtures::Put32(locator, 0);
             fixtures::Put32(locator, 1);
             b.insert(end, locator);
         }),
         "64-bit"},
        {"65,535 entries said, two there, no 64-bit locator", edited([&](std::string& b) {
             // The same counts without a locator are taken literally: two headers are read and the
             // third is reported as the bad one.
             fixtures::Poke16(b, end + 8, 0xFFFF);
             fixtures::Poke16(b, end + 10, 0xFFFF);
         }),
         "entry 3 of 65535"},
        {"64-bit entry", edited([&](std::string& b) { fixtures::Poke32(b, dir + 24, 0xFFFFFFFF); }),
         "64-bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(OpenBytes(c.bytes(), error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    // A null source is an ordinary refusal with a message of its own, compared whole here.
    EXPECT_FALSE(ZipArchive::Open(nullptr, error));
    EXPECT_EQ(error, "cannot be opened");
}

// A file in memory that counts its reads.
class CountingFile : public StringFile {
  public:
    // The archive owns the file, so the count lives with the caller, by reference, and must
    // outlive the archive.
    CountingFile(std::string bytes, int& reads) : StringFile(std::move(bytes)), reads_(reads) {}
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
        ++reads_;
        return StringFile::ReadAt(offset, buffer, size);
    }

  private:
    int& reads_;
};

TEST(ZipArchive, ReadsTheLargestDirectoryInPiecesKeepingTheEntriesAsked) {
    // The end record's count at its largest is a count, not the 64-bit format; a directory
    // of several pieces, one header of the longest name cut by a piece's end.
    struct Case {
        std::size_t count;
        std::size_t longNameAt;  // the entry of a 65,535-character name
    };
    // 65,535 is also the value that marks a 64-bit archive, and 65,534 is the last count below it.
    // The long name comes deep in the directory or, at entry 20, near its start, so a piece's end
    // cuts it at different places.
    for (const Case& c : {Case{65534, 14000}, Case{65535, 13000}, Case{65535, 20}}) {
        SCOPED_TRACE(std::to_string(c.count) + " entries, a long name at " +
                     std::to_string(c.longNameAt));
        std::vector<FixtureEntry> entries;
        for (std::size_t i = 0; i < c.count; ++i) {
            std::string path = "maps/" + std::to_string(i) + ".txt";
            // Exactly 65,535 characters with the ending, the most a 16-bit name length can state,
            // and an ending that the filter below keeps.
            if (i == c.longNameAt) path = std::string(0xFFFF - 4, 'n') + ".bot";
            // Six entries in each case, 9999 to 59999; 69999 would lie past the count. None of the
            // long name's positions is among them, so this never overwrites it.
            if (i % 10000 == 9999) path = "scripts/" + std::to_string(i) + ".bot";
            entries.push_back(
                {path, i % 10000 == 9999 ? "{ name B" + std::to_string(i) + " }" : "", false});
        }
        const std::string bytes = MakeZip(entries).bytes;
        int reads = 0;
        std::string error;
        auto archive = ZipArchive::Open(
            std::make_unique<CountingFile>(bytes, reads), error, [](std::string_view path) {
                // The size test comes first because size() - 4 would wrap round for a shorter name
                // and substr would throw.
                return path.size() > 4 && path.substr(path.size() - 4) == ".bot";
            });
        ASSERT_TRUE(archive) << error;
        std::vector<std::string> kept;
        for (const ZipEntry& entry : archive->Entries()) kept.push_back(entry.path);
        std::vector<std::string> expected;
        // Built in directory order, so the comparison also proves that filtering keeps the order:
        // entry 14000 stands between 9999 and 19999, entry 20 before them all.
        for (std::size_t i = 0; i < c.count; ++i) {
            if (i == c.longNameAt) expected.push_back(entries[i].path);
            if (i % 10000 == 9999) expected.push_back(entries[i].path);
        }
        EXPECT_EQ(kept, expected);
        // The tail, the end record, and the directory's pieces: never an entry at a time.
        EXPECT_LT(reads, 16);
        // An entry read from the archive opened again.
        StringFile again(bytes);
        // A reference into the archive's own list, so the archive must stay alive, though the
        // bytes come from the second file. The entry alone tells ReadEntry where to look.
        const ZipEntry& last = archive->Entries().back();
        EXPECT_EQ(ZipArchive::ReadEntry(again, last, 100, error), "{ name B59999 }") << error;
    }
}

TEST(ZipArchive, RefusesADamagedOrUnknownEntryAndReadsTheOthers) {
    const std::string text = Text(5000);
    struct Case {
        const char* what;
        // After the path, the data and whether to deflate come, in order, an edit of the packed
        // bytes, the size stated, the checksum, the flags and the method; nullptr and nullopt pass
        // over a field.
        FixtureEntry entry;
        // 10000 leaves room for the 5000 bytes, so only the case with 4999, one byte too few,
        // fails on the limit.
        std::uint64_t maxSize;
        const char* error;
    };
    // The corrupt stream begins with 0xFF, whose low bits name block type 3, which deflate
    // reserves, so inflating fails at the first block.
    const std::vector<Case> cases = {
        {"truncated deflate stream",
         {"e", text, true, [](std::string& p) { p.resize(p.size() / 2); }},
         10000,
         "truncated: its deflate stream ends early"},
        {"no deflate stream",
         {"e", text, true, [](std::string& p) { p.clear(); }},
         10000,
         "truncated"},
        {"corrupt deflate stream",
         {"e", text, true, [](std::string& p) { p[0] = '\xff'; }},
         10000,
         "damaged"},
        {"inflates to more than it says",
         {"e", text, true, nullptr, 4000},
         10000,
         "inflates to more than the 4000 bytes"},
        {"inflates to less than it says",
         {"e", text, true, nullptr, 6000},
         10000,
         "inflates to 5000 bytes, its directory says 6000"},
        {"wrong checksum, deflated",
         {"e", text, true, nullptr, std::nullopt, 1234},
         10000,
         "checksum"},
        {"wrong checksum, stored",
         {"e", text, false, nullptr, std::nullopt, 1234},
         10000,
         "checksum"},
        {"stored, sizes differ", {"e", text, false, nullptr, 4000}, 10000, "sizes differ"},
        {"over the size asked for", {"e", text, true}, 4999, "5000 bytes, over 4999"},
        {"encrypted",
         {"e", text, true, nullptr, std::nullopt, std::nullopt, 1},
         10000,
         "encrypted"},
        {"another method",
         {"e", text, true, nullptr, std::nullopt, std::nullopt, 0, 12},
         10000,
         "method 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureZip zip = MakeZip({{"before", "first", true}, c.entry, {"after", "last", false}});
        std::string error;
        auto archive = OpenBytes(zip.bytes, error);
        // Opening succeeds even with the bad entry, as the damage shows only when that entry is
        // read.
        ASSERT_TRUE(archive) << error;
        // The bad entry is read first, so the two good reads after it show that a failure leaves
        // nothing behind in the archive.
        EXPECT_FALSE(archive->Read(archive->Entries()[1], c.maxSize, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(archive->Read(archive->Entries()[0], 100, error), "first") << error;
        EXPECT_EQ(archive->Read(archive->Entries()[2], 100, error), "last") << error;
    }
}

TEST(ZipArchive, RefusesAnEntryWhoseDataAreNotWhereTheDirectorySays) {
    FixtureZip zip = MakeZip({{"a", "alpha", true}, {"b", "bravo", true}});
    std::string error;
    auto archive = OpenBytes(zip.bytes, error);
    ASSERT_TRUE(archive) << error;
    ZipEntry moved = archive->Entries()[1];
    // Three bytes on, the reader lands inside the local header, where its signature does not
    // match.
    moved.localHeaderOffset += 3;
    EXPECT_FALSE(archive->Read(moved, 100, error));
    EXPECT_NE(error.find("no local header"), std::string::npos) << error;
    moved = archive->Entries()[1];
    moved.localHeaderOffset = zip.bytes.size() + 100;
    EXPECT_FALSE(archive->Read(moved, 100, error));
    EXPECT_NE(error.find("no local header"), std::string::npos) << error;
    ZipEntry longer = archive->Entries()[1];
    // The data start after a local header, so a length equal to the whole file must run past its
    // end from there.
    longer.compressedSize = zip.bytes.size();
    EXPECT_FALSE(archive->Read(longer, 100, error));
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
}

TEST(ZipArchive, ReadsOpenArenasBotsFileFromItsRealArchive) {
    const std::filesystem::path pk3 =
        std::filesystem::path(fixtures::kOpenArenaBase) / "pak6-misc.pk3";
    if (!std::filesystem::exists(pk3)) GTEST_SKIP() << "no " << pk3 << " (openarena-data)";
    std::uint64_t bytesRead = 0;
    std::string error;
    auto archive = ZipArchive::Open(std::make_unique<fixtures::DiskFile>(pk3, &bytesRead), error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->Entries().size(), 229u);
    // Points into the archive's entries, so it is good only while the archive lives.
    const ZipEntry* bots = nullptr;
    for (const ZipEntry& entry : archive->Entries())
        if (entry.path == "scripts/bots.txt") bots = &entry;
    ASSERT_TRUE(bots);
    EXPECT_EQ(bots->method, 8);
    const std::optional<std::string> text = archive->Read(*bots, 8191, error);
    // The checks below dereference the text, so a refused read has to stop the test here.
    ASSERT_TRUE(text) << error;
    EXPECT_EQ(text->size(), 1562u);
    // These 21 characters include the CR LF pairs, so the entry is returned without any
    // translation of line ends.
    EXPECT_EQ(text->substr(0, 21), "\r\n{\r\nname\t\tGargoyle\r\n");
    // The tail and the directory of a 26 MB archive, and the entry.
    EXPECT_LT(bytesRead, 200000u);
}

}  // namespace
}  // namespace zarnith
