// What the settings store must do on any platform: one table of cases run through
// RegWriteString/RegReadString against a platform's registry. Each platform's test
// program supplies a fixture and runs every case.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "settings/registry_access.h"

namespace zarnith::contract {

struct RegistryFixture {
    virtual ~RegistryFixture();
    virtual zarnith::Platform& platform() = 0;
    // The key (below HKEY_CURRENT_USER) exists and may be read (kKeyRead) but not written:
    // the program's kKeyAccess is refused. A fixture that cannot arrange this calls
    // GTEST_SKIP() with its reason; the case then stops.
    virtual void DenyWrite(const std::string& keyPath) = 0;
    // The machine's ANSI code page is UTF-8 (Linux's), which has every letter.
    virtual bool AnsiIsUtf8() const { return false; }
};

// One thing done to the registry before the read. Keys are relative to the case's key
// ("" is the case's key itself).
struct RegistryStep {
    // Ansi: UTF-8 text written through the A call in ANSI, name and all, as older versions
    // of the store wrote it.
    enum class Kind { Write, Add, Raw, Deny, Ansi } kind;
    std::string key;
    std::string valueName;
    std::string data;  // UTF-8 text for Write and Ansi, bytes for Raw
    std::uint32_t type = kRegSz;
    bool writeSucceeds = true;
};

struct RegistryCase {
    std::string name;
    std::vector<RegistryStep> steps;
    std::string readKey;
    std::string readValueName;
    std::string expected;
    std::vector<std::string> createdKeys = {};  // missing before the steps, openable after
    modRegistryAccess::ReadOutcome outcome = modRegistryAccess::ReadOutcome::Read;
    modRegistryAccess::ReadSize read = modRegistryAccess::ReadSize::Fixed;
    // What a machine whose ANSI code page is UTF-8 reads instead, where that differs.
    std::optional<std::string> expectedInUtf8 = std::nullopt;
    std::optional<modRegistryAccess::ReadOutcome> outcomeInUtf8 = std::nullopt;
    // What an older version, reading through RegQueryValueExA, takes the value for (in
    // UTF-8), where the case asks; on a machine whose ANSI is UTF-8, the text read.
    std::optional<std::string> olderRead = std::nullopt;
};

const std::vector<RegistryCase>& RegistryCases();

// RegQueryValueExA itself, as a read at the size the registry reports relies on it, and
// RegQueryValueExW as the store reads with it.
struct RegistryQueryCase {
    std::string name;
    std::uint32_t type;
    std::string data;                   // the stored bytes
    std::optional<std::size_t> buffer;  // its size; none: the size alone is asked for
    long expectedResult;
    // With 0 the buffer, when there is one, holds the data and the size is exactly theirs;
    // otherwise the size is at least theirs.
    bool wide = false;  // set and read through the wide-character calls, text in UTF-8
};

const std::vector<RegistryQueryCase>& RegistryQueryCases();

// "Software\ZarnithTest\<random>", the same for the whole test program.
const std::string& RegistryTestRoot();

void RunRegistryCase(RegistryFixture& fixture, const RegistryCase& testCase);

void RunRegistryQueryCase(RegistryFixture& fixture, const RegistryQueryCase& testCase);

void PrintTo(const RegistryCase& testCase, std::ostream* out);
void PrintTo(const RegistryQueryCase& testCase, std::ostream* out);

}  // namespace zarnith::contract
