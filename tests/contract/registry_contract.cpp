/*
 * Holds two tables of registry cases and the functions that run them against a fixture's platform,
 * in keys under the current user. RunRegistryCase carries out a case's steps in order, reads one
 * value back through modRegistryAccess and compares text and outcome. RunRegistryQueryCase goes
 * below that layer and checks the result codes, types and sizes of the platform's own query calls.
 * Every case works in a key named after itself under RegistryTestRoot, so cases do not see each
 * other's values as long as their names differ.
 */
#include "contract/registry_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "settings/registry_access.h"

namespace zarnith::contract {

RegistryFixture::~RegistryFixture() = default;

namespace {

using Kind = RegistryStep::Kind;
using Outcome = modRegistryAccess::ReadOutcome;
using Size = modRegistryAccess::ReadSize;

// Built from a range, so zero bytes are kept; a string made from a plain literal would end at the
// first one.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Text whose every position differs from its neighbours, so a cut or a shift shows.
std::string Pattern(std::size_t length) {
    std::string text;
    // The alphabet starts again at position 26, so Pattern(28) ends in "zab".
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// The key is relative to the case's own key, and empty means that key itself. With succeeds false
// the write must be refused, as after a Deny step.
RegistryStep Write(std::string key, std::string name, std::string text, bool succeeds = true) {
    return {Kind::Write, std::move(key), std::move(name), std::move(text), kRegSz, succeeds};
}

// Written only where no value is stored yet.
RegistryStep Add(std::string name, std::string text, bool succeeds = true) {
    return {Kind::Add, "", std::move(name), std::move(text), kRegSz, succeeds};
}

// Stores exactly these bytes under "v" and adds no terminator, so a case can hold text without a
// NUL, or data that is not text.
RegistryStep Raw(std::uint32_t type, std::string bytes) {
    return {Kind::Raw, "", "v", std::move(bytes), type, true};
}

// The text is given in UTF-8; the runner converts it and the name to ANSI and adds the NUL, so the
// value is stored as an ANSI-only program would store it.
RegistryStep Ansi(std::string name, std::string text) {
    return {Kind::Ansi, "", std::move(name), std::move(text), kRegSz, true};
}

// Only the key counts here; the other fields are fillers.
RegistryStep Deny(std::string key) {
    return {Kind::Deny, std::move(key), "", "", kRegSz, true};
}

// Counts copies, not bytes: 600 copies of a two-byte letter make 1,200 bytes.
std::string Repeat(const std::string& text, std::size_t times) {
    std::string repeated;
    for (std::size_t i = 0; i < times; ++i) repeated += text;
    return repeated;
}

std::string Join(const std::string& caseKey, const std::string& relative) {
    // An empty relative path must not leave a trailing backslash on the case's key.
    return relative.empty() ? caseKey : caseKey + "\\" + relative;
}

// Opens without creating, so asking does not bring the key into being. Any error counts as not
// there.
bool KeyOpens(Platform& platform, const std::string& keyPath) {
    Handle key = 0;
    if (platform.RegOpenKeyExA(kHkeyCurrentUser, platform.ToAnsi(keyPath), kKeyAccess, key) != 0)
        return false;
    platform.RegCloseKey(key);
    return true;
}

// The text as a version that knew only RegQueryValueExA read it.
std::string OlderRead(Platform& platform, const std::string& keyPath, const std::string& name) {
    Handle key = 0;
    if (platform.RegOpenKeyExA(kHkeyCurrentUser, platform.ToAnsi(keyPath), kKeyAccess, key) != 0)
        return "(no key)";
    const OwnedKey owned(platform, key);
    const std::string ansiName = platform.ToAnsi(name);
    std::uint32_t type = 0, size = 0;
    // With no buffer this call only learns the size; the second one fetches the data.
    if (platform.RegQueryValueExA(key, ansiName, type, {}, size) != 0) return "(no value)";
    std::vector<std::uint8_t> data(size, 0);
    if (platform.RegQueryValueExA(key, ansiName, type, data, size) != 0) return "(unreadable)";
    // The second call sets size again, so the text is taken from what it reports rather than from
    // the room allotted.
    const std::string bytes(data.begin(), data.begin() + size);
    // Without a NUL, find gives npos and substr keeps the whole text.
    return platform.FromAnsi(bytes.substr(0, bytes.find('\0')));
}

}  // namespace

// After the name come the steps, the key and value name to read, and the expected text. The
// optional rest, in order, is the keys the steps must create, the outcome, the read size, the text
// and outcome where ANSI is UTF-8, and what an ANSI-only reader gets. A new case needs a name of
// its own, since the name is also its registry key.
const std::vector<RegistryCase>& RegistryCases() {
    // The fixed read has room for 1,024 bytes, the NUL included if stored: 1,023 letters and a NUL
    // just fit, 1,024 and a NUL do not, and 1,024 raw bytes without one do. The 600 accented
    // letters take 601 bytes in Windows-1252 but 1,201 in UTF-8, hence that case's second
    // expectation. A DWORD is stored low byte first, so 2B 1A 00 00 reads as &h1A2B. Binary data
    // gives empty text but still counts as read, unlike a missing or unreadable value.
    static const std::vector<RegistryCase> cases = {
        {"EmptyTextIsStoredAsOneSpace", {Write("", "v", "")}, "", "v", " "},
        {"SpacesAroundTextAreKept", {Write("", "v", "  a b  ")}, "", "v", "  a b  "},
        {"MissingKeyReadsEmpty", {}, "Missing\\Deeper", "v", "", {}, Outcome::Missing},
        {"MissingValueReadsEmpty", {Write("", "other", "x")}, "", "v", "", {}, Outcome::Missing},
        {"Text1023BytesReadsWhole", {Write("", "v", Pattern(1023))}, "", "v", Pattern(1023)},
        {"Text1024BytesWithNulIsTooLongAndReadsEmpty",
         {Write("", "v", Pattern(1024))},
         "",
         "v",
         "",
         {},
         Outcome::Unreadable},
        {"Raw1024BytesWithoutNulReadWhole", {Raw(kRegSz, Pattern(1024))}, "", "v", Pattern(1024)},
        {"NulInsideTextEndsIt",
         {Raw(kRegSz, Bytes({'a', 'b', 'c', 0, 'd', 'e', 'f', 0}))},
         "",
         "v",
         "abc"},
        {"ExpandSzReadsUnexpanded",
         {Raw(kRegExpandSz, std::string("%PATH%x", 8))},
         "",
         "v",
         "%PATH%x"},
        {"BinaryReadsEmpty", {Raw(kRegBinary, Bytes({'a', 'b', 'c', 0}))}, "", "v", ""},
        {"MultiSzReadsEmpty", {Raw(kRegMultiSz, Bytes({'a', 0, 'b', 0, 0}))}, "", "v", ""},
        {"DwordReadsAsHex", {Raw(kRegDword, Bytes({0x2B, 0x1A, 0, 0}))}, "", "v", "&h1A2B"},
        {"DwordZeroReadsAsH0", {Raw(kRegDword, Bytes({0, 0, 0, 0}))}, "", "v", "&h0"},
        {"DefaultValueWritesAndReads",
         {Write("", "", "default text"), Write("", "v", "named text")},
         "",
         "",
         "default text"},
        {"WriteCreatesMissingParentKeys",
         {Write("A\\B\\C", "v", "deep")},
         "A\\B\\C",
         "v",
         "deep",
         {"A", "A\\B"}},
        // A read asks for reading alone: a key that refuses writing is still read.
        {"KeyReadableButNotWritableIsReadAndRefusesWrites",
         {Write("", "v", "before"), Deny(""), Write("", "v", "after", false)},
         "",
         "v",
         "before"},
        {"Windows1252TextSurvives",
         {Write("", "v", "caf\xC3\xA9 \xE2\x82\xAC")},
         "",
         "v",
         "caf\xC3\xA9 \xE2\x82\xAC"},
        // Omega and a CJK letter are outside Windows-1252: the registry keeps them all the same.
        {"TextOutsideTheCodePageIsKeptWhole",
         {Write("", "v",
                "a\xCE\xA9 \xE4\xB8\xAD"
                "b")},
         "",
         "v",
         "a\xCE\xA9 \xE4\xB8\xAD"
         "b"},
        // An older version reads it in ANSI, a '?' where the code page has no letter.
        {"OlderVersionsReadTextOutsideTheCodePageInAnsi",
         {Write("", "v", "-samples 2 \xD0\x96\xC3\xA9")},
         "",
         "v",
         "-samples 2 \xD0\x96\xC3\xA9",
         {},
         Outcome::Read,
         Size::Reported,
         std::nullopt,
         std::nullopt,
         "-samples 2 ?\xC3\xA9"},
        // Once both were "?a", one value.
        {"NamesOutsideTheCodePageAreKeptApart",
         {Write("",
                "\xD0\x96"
                "a",
                "first"),
          Write("",
                "\xCE\xA9"
                "a",
                "second")},
         "",
         "\xD0\x96"
         "a",
         "first"},
        {"OlderVersionsTextLoadsAsBefore",
         {Ansi("v", "caf\xC3\xA9 \xE2\x82\xAC")},
         "",
         "v",
         "caf\xC3\xA9 \xE2\x82\xAC"},
        {"OlderVersionsValueNameIsFound", {Ansi("caf\xC3\xA9", "old")}, "", "caf\xC3\xA9", "old"},
        // The fixed read took 1,024 bytes of ANSI: 600 letters of two UTF-8 bytes each still
        // read, where ANSI has one byte for each.
        {"FixedReadTakesWhatTheAnsiBufferTook",
         {Ansi("v", Repeat("\xC3\xA9", 600))},
         "",
         "v",
         Repeat("\xC3\xA9", 600),
         {},
         Outcome::Read,
         Size::Fixed,
         "",
         Outcome::Unreadable},
        {"FixedReadRefusesWhatTheAnsiBufferRefused",
         {Write("", "v", Repeat("\xC3\xA9", 1024))},
         "",
         "v",
         "",
         {},
         Outcome::Unreadable},
        // At the size the registry reports, any length reads whole, by the same type rules.
        {"ReportedSizeReadsA1099ByteTextWhole",
         {Write("", "v", Pattern(1099))},
         "",
         "v",
         Pattern(1099),
         {},
         Outcome::Read,
         Size::Reported},
        {"ReportedSizeReadsA100000ByteTextWhole",
         {Write("", "v", Pattern(100000))},
         "",
         "v",
         Pattern(100000),
         {},
         Outcome::Read,
         Size::Reported},
        {"ReportedSizeReadsShortTextAndEmptyWrites",
         {Write("", "v", ""), Write("", "w", "ab")},
         "",
         "w",
         "ab",
         {},
         Outcome::Read,
         Size::Reported},
        {"ReportedSizeReadsLongDataWithoutNulWhole",
         {Raw(kRegSz, Pattern(1500))},
         "",
         "v",
         Pattern(1500),
         {},
         Outcome::Read,
         Size::Reported},
        {"ReportedSizeNulInsideLongTextEndsIt",
         {Raw(kRegSz, Pattern(1500) + std::string(1, '\0') + Pattern(600))},
         "",
         "v",
         Pattern(1500),
         {},
         Outcome::Read,
         Size::Reported},
        {"ReportedSizeDwordReadsAsHex",
         {Raw(kRegDword, Bytes({0x2B, 0x1A, 0, 0}))},
         "",
         "v",
         "&h1A2B",
         {},
         Outcome::Read,
         Size::Reported},
        {"ReportedSizeLongBinaryReadsEmpty",
         {Raw(kRegBinary, Pattern(3000))},
         "",
         "v",
         "",
         {},
         Outcome::Read,
         Size::Reported},
        {"ReportedSizeMissingValueReadsEmpty",
         {Write("", "other", Pattern(2000))},
         "",
         "v",
         "",
         {},
         Outcome::Missing,
         Size::Reported},
        // Adding leaves any stored value as it is, even one that no read gets.
        {"AddWritesAMissingValue", {Write("", "other", "x"), Add("v", "")}, "", "v", " "},
        {"AddLeavesAStoredValue", {Write("", "v", "before"), Add("v", "after")}, "", "v", "before"},
        {"AddLeavesAValueTooLongForTheFixedRead",
         {Write("", "v", Pattern(2000)), Add("v", "after")},
         "",
         "v",
         Pattern(2000),
         {},
         Outcome::Read,
         Size::Reported},
        {"AddLeavesBinaryData", {Raw(kRegBinary, Pattern(10)), Add("v", "after")}, "", "v", ""},
        {"AddToAKeyReadableButNotWritableFails",
         {Deny(""), Add("v", "after", false)},
         "",
         "v",
         "",
         {},
         Outcome::Missing},
        {"ReportedSizeKeyReadableButNotWritableReadsWhole",
         {Write("", "v", Pattern(2000)), Deny(""), Write("", "v", "after", false)},
         "",
         "v",
         Pattern(2000),
         {},
         Outcome::Read,
         Size::Reported},
    };
    return cases;
}

// Each case gives the type, the stored data, the buffer's size (none to ask for the size alone)
// and the expected code: 0 for success, 234 for more data than room, 2 for no such value. The last
// flag picks the wide calls.
const std::vector<RegistryQueryCase>& RegistryQueryCases() {
    // 1,099 letters and a NUL make 1,100 bytes: buffers of 1,024 and 1,099 are too small, while
    // 1,100 and 4,096 take it whole.
    static const std::string text = Pattern(1099) + std::string(1, '\0');
    static const std::string binary = Pattern(3000);
    // The wide calls are handed text as UTF-8 and count sizes in its bytes. This text takes 20
    // with its NUL, so room for 19 must give 234.
    static const std::string wideText =
        "-samples 2 \xD0\x96\xC3\xA9 \xE4\xB8\xAD" + std::string(1, '\0');
    // Each copy is one two-byte letter and seven of one byte, so the whole is 3,601 bytes with the
    // NUL but fewer characters; a size counted in characters would show.
    static const std::string longWide = Repeat("\xD0\x96" + Pattern(7), 400) + std::string(1, '\0');
    static const std::vector<RegistryQueryCase> cases = {
        {"SizeAloneOfALongText", kRegSz, text, std::nullopt, 0},
        {"BufferOfTheFixedReadGivesMoreDataAndTheSize", kRegSz, text, 1024, 234},
        {"BufferOneByteShortGivesMoreData", kRegSz, text, text.size() - 1, 234},
        {"BufferOfTheReportedSizeReadsWhole", kRegSz, text, text.size(), 0},
        {"LargerBufferReadsWholeWithTheDataSize", kRegSz, text, 4096, 0},
        {"SizeAloneOfBinaryData", kRegBinary, binary, std::nullopt, 0},
        {"BinaryDataTooLargeGivesMoreData", kRegBinary, binary, 1024, 234},
        {"MissingValueIsNotFound", kRegSz, "", std::nullopt, 2},
        {"WideSizeAloneOfTextOutsideTheCodePage", kRegSz, wideText, std::nullopt, 0, true},
        {"WideBufferOneByteShortGivesMoreData", kRegSz, wideText, wideText.size() - 1, 234, true},
        {"WideBufferOfTheSizeReadsTheLettersWhole", kRegSz, wideText, wideText.size(), 0, true},
        {"WideLongTextReadsWhole", kRegExpandSz, longWide, longWide.size(), 0, true},
        {"WideBinaryDataAreTheirBytes", kRegBinary, Bytes({0xD0, 0x96, 0, 0xE9, 0xFF}), 5, 0, true},
        {"WideMissingValueIsNotFound", kRegSz, "", std::nullopt, 2, true},
    };
    return cases;
}

void RunRegistryQueryCase(RegistryFixture& fixture, const RegistryQueryCase& testCase) {
    Platform& platform = fixture.platform();
    // The prefix keeps these keys apart from those of RunRegistryCase, even for a case of the same
    // name.
    const std::string caseKey = RegistryTestRoot() + "\\Query" + testCase.name;
    // The key is still created for a missing value, so the 2 comes from the value and not from the
    // key.
    const bool missing = testCase.expectedResult == 2;
    Handle key = 0;
    ASSERT_EQ(platform.RegCreateKeyExA(kHkeyCurrentUser, caseKey, kKeyAccess, key), 0);
    std::vector<std::uint8_t> stored(testCase.data.begin(), testCase.data.end());
    if (!missing) {
        ASSERT_EQ(testCase.wide ? platform.RegSetValueExW(key, "v", testCase.type, stored)
                                : platform.RegSetValueExA(key, "v", testCase.type, stored),
                  0);
    }

    // A size alone is asked with no room at all, though the memory behind it is there.
    std::vector<std::uint8_t> memory(testCase.buffer.value_or(16), 0xEE);
    // The memory is filled with 0xEE, which the stored data do not contain, so a buffer left
    // unwritten cannot pass for the data.
    std::span<std::uint8_t> buffer(memory.data(), testCase.buffer.value_or(0));
    // Goes in as the room available and comes back as the size of the data.
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    std::uint32_t type = 0xBAD;
    const long result = testCase.wide ? platform.RegQueryValueExW(key, "v", type, buffer, size)
                                      : platform.RegQueryValueExA(key, "v", type, buffer, size);
    // Closed before the checks, because a failing ASSERT returns at once and would leave the key
    // open.
    platform.RegCloseKey(key);

    ASSERT_EQ(result, testCase.expectedResult);
    if (missing) return;
    if (result == 0) {
        EXPECT_EQ(type, testCase.type);
    }
    // The size must be that of the data, not of the buffer: 1,100 even where 4,096 were offered.
    if (result == 0 && testCase.buffer) {
        EXPECT_EQ(size, stored.size());
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), memory.begin()))
            << "the buffer does not hold the data";
    } else {
        // A reported size may be larger than the data but never smaller, since a caller makes its
        // buffer from it.
        EXPECT_GE(size, stored.size()) << "too small a size to read the value with";
    }
}

const std::string& RegistryTestRoot() {
    // Drawn once, at the first call, so all cases of a run share one root, while another run at
    // the same time, or keys left by an earlier one, will hardly have the same number. The clock
    // is mixed in because random_device may give the same sequence in every run on some systems.
    static const std::string root = [] {
        std::random_device device;
        std::mt19937_64 random(device() ^
                               static_cast<std::uint64_t>(
                                   std::chrono::steady_clock::now().time_since_epoch().count()));
        return "Software\\ZarnithTest\\" + std::to_string(random() % 1000000000000ULL);
    }();
    return root;
}

void RunRegistryCase(RegistryFixture& fixture, const RegistryCase& testCase) {
    Platform& platform = fixture.platform();
    const std::string caseKey = RegistryTestRoot() + "\\" + testCase.name;

    // If one of these keys were there already, finding it at the end would not show that the steps
    // made it.
    for (const std::string& key : testCase.createdKeys)
        ASSERT_FALSE(KeyOpens(platform, Join(caseKey, key))) << key << " exists beforehand";

    for (const RegistryStep& step : testCase.steps) {
        const std::string key = Join(caseKey, step.key);
        switch (step.kind) {
            case Kind::Write:
                EXPECT_EQ(modRegistryAccess::RegWriteString(platform, kHkeyCurrentUser, key,
                                                            step.valueName, step.data),
                          step.writeSucceeds)
                    << "writing \"" << step.data << "\" to " << key;
                break;
            case Kind::Add:
                // A result of 0 also covers a value that was already stored and left alone; only
                // the read afterwards tells whether the text was added.
                EXPECT_EQ(modRegistryAccess::RegAddStringResult(platform, kHkeyCurrentUser, key,
                                                                step.valueName, step.data) == 0,
                          step.writeSucceeds)
                    << "adding \"" << step.data << "\" to " << key;
                break;
            case Kind::Raw: {
                Handle handle = 0;
                // Creates the key if it is missing and opens it otherwise, so a raw value can be a
                // case's first step.
                ASSERT_EQ(platform.RegCreateKeyExA(kHkeyCurrentUser, key, kKeyAccess, handle), 0);
                std::vector<std::uint8_t> bytes(step.data.begin(), step.data.end());
                EXPECT_EQ(platform.RegSetValueExA(handle, step.valueName, step.type, bytes), 0);
                platform.RegCloseKey(handle);
                break;
            }
            case Kind::Ansi: {
                Handle handle = 0;
                ASSERT_EQ(platform.RegCreateKeyExA(kHkeyCurrentUser, key, kKeyAccess, handle), 0);
                // The NUL is added as a one-character string, because appending the literal "\0"
                // would add nothing.
                const std::string ansi = platform.ToAnsi(step.data) + std::string(1, '\0');
                std::vector<std::uint8_t> bytes(ansi.begin(), ansi.end());
                EXPECT_EQ(platform.RegSetValueExA(handle, platform.ToAnsi(step.valueName),
                                                  step.type, bytes),
                          0);
                platform.RegCloseKey(handle);
                break;
            }
            case Kind::Deny:
                fixture.DenyWrite(key);
                // A skip or a fatal failure inside DenyWrite returns only from DenyWrite. Without
                // this check the later steps would run on a key that may still be writable and
                // report misleading failures.
                if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
                break;
        }
    }

    const std::string readKey = Join(caseKey, testCase.readKey);
    const modRegistryAccess::StoredRead read = modRegistryAccess::RegReadValue(
        platform, kHkeyCurrentUser, readKey, testCase.readValueName, testCase.read);
    // Where ANSI is UTF-8 a letter may take more bytes than in Windows-1252, so a case can expect
    // another text there; a case that names none expects the same on both.
    const std::string& expected = fixture.AnsiIsUtf8() && testCase.expectedInUtf8
                                      ? *testCase.expectedInUtf8
                                      : testCase.expected;
    const Outcome outcome =
        fixture.AnsiIsUtf8() && testCase.outcomeInUtf8 ? *testCase.outcomeInUtf8 : testCase.outcome;
    EXPECT_EQ(read.text, expected);
    EXPECT_EQ(read.outcome, outcome);
    // An ANSI reader sees '?' for a letter that Windows-1252 lacks, but where ANSI is UTF-8 no
    // letter is lost and it must get the full text.
    if (testCase.olderRead) {
        EXPECT_EQ(OlderRead(platform, readKey, testCase.readValueName),
                  fixture.AnsiIsUtf8() ? expected : *testCase.olderRead);
    }
    // RegReadString takes no size, so it is compared only in cases of the fixed read, whose text
    // it must match.
    if (testCase.read == Size::Fixed) {
        EXPECT_EQ(modRegistryAccess::RegReadString(platform, kHkeyCurrentUser, readKey,
                                                   testCase.readValueName),
                  expected);
    }

    // The steps name only the deepest key, so this shows that its parents were created on the way.
    for (const std::string& key : testCase.createdKeys)
        EXPECT_TRUE(KeyOpens(platform, Join(caseKey, key))) << key << " was not created";
}

// GoogleTest finds this through the argument's namespace, so it has to stay in zarnith::contract;
// otherwise a failing case could be shown as raw bytes instead of its name.
void PrintTo(const RegistryCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

void PrintTo(const RegistryQueryCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

}  // namespace zarnith::contract
