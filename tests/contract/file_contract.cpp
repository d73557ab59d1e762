#include "contract/file_contract.h"

#include <gtest/gtest.h>

namespace zarnith::contract {

FileFixture::~FileFixture() = default;

void CheckFilesThatCannotBeReplacedAreRefused(FileFixture& fixture) {
    Platform& platform = fixture.platform();
    const std::string folder = fixture.Folder();
    long error = -1;

    const std::string fresh = folder + "\\fresh.log";
    const Handle file = platform.CreateFileA(fresh, error);
    ASSERT_NE(file, 0u);
    EXPECT_EQ(error, 0);
    const std::string text = "Bsp: ok\r\n";
    EXPECT_EQ(
        platform.WriteFile(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
        0);
    EXPECT_TRUE(platform.CloseHandle(file));
    EXPECT_TRUE(platform.FileExists(fresh));

    const std::string asFolder = folder + "\\mymap.log";
    fixture.MakeFolder(asFolder);
    EXPECT_EQ(platform.CreateFileA(asFolder, error), 0u);
    EXPECT_EQ(error, 5);
    EXPECT_THROW(platform.WriteBinaryFile(asFolder, "x"), RuntimeError);

    const std::string held = folder + "\\held.log";
    fixture.HoldOpen(held);
    EXPECT_EQ(platform.CreateFileA(held, error), 0u);
    EXPECT_EQ(error, 32);
    try {
        platform.WriteBinaryFile(held, "x");
        ADD_FAILURE() << "a file held open was replaced";
    } catch (const RuntimeError& refusal) {
        EXPECT_EQ(refusal.number(), 75);
        EXPECT_STREQ(refusal.what(), "another program has it open");
    }
}

void CheckTheCurrentFolderChangesOnlyWhenAsked(FileFixture& fixture) {
    Platform& platform = fixture.platform();
    const std::string folder = fixture.Folder();
    platform.WriteBinaryFile(folder + "\\here.txt", "x");
    platform.ChDir(folder);
    EXPECT_TRUE(platform.FileExists("here.txt"));
    EXPECT_NO_THROW(platform.ChDrive(""));
    EXPECT_TRUE(platform.FileExists("here.txt"));
    try {
        platform.ChDir(folder + "\\missing");
        ADD_FAILURE() << "a missing folder was made current";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), 76);
    }
    EXPECT_TRUE(platform.FileExists("here.txt"));
}

void CheckTheLastWriteTimeChangesOnlyWithAWrite(FileFixture& fixture) {
    Platform& platform = fixture.platform();
    const std::string folder = fixture.Folder();
    const std::string trace = folder + "\\mymap.lin";
    EXPECT_EQ(platform.LastWriteTime(trace), std::nullopt);
    EXPECT_EQ(platform.LastWriteTime(folder), std::nullopt);

    platform.WriteBinaryFile(trace, "an earlier leak");
    fixture.AgeFile(trace);
    const std::optional<std::uint64_t> earlier = platform.LastWriteTime(trace);
    ASSERT_TRUE(earlier.has_value());
    EXPECT_EQ(platform.LastWriteTime(trace), earlier);
    platform.WriteBinaryFile(trace, "this build's leak");
    EXPECT_NE(platform.LastWriteTime(trace), earlier);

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

}  // namespace zarnith::contract
