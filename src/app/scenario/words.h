// The words of the scenario language: lines into words, numbers, hex bytes, registry types
// and control names, read the same way by every driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarnith::scenario {

using Words = std::vector<std::string>;

// A step that cannot run: malformed, unknown, an answer missing, or a driver failing at it.
struct StepError {
    std::string reason;
};

// A step that a driver cannot play ("not fit: " and the reason).
struct NotFit {
    std::string reason;
};

// Blanks separate words; a word that begins with a double quote runs to the next one. A
// blank line or a comment (first non-blank "#") has no words. An unclosed quote is a
// StepError.
Words SplitWords(const std::string& line);
std::string Joined(const Words& words, std::size_t from = 0);

// A whole decimal word, or StepError "not a number: W".
long long Number(const std::string& word);
// A 32-bit count (a tick count, an exit status): a decimal word up to 4294967295.
std::uint32_t Count32(const std::string& word);
// Two hex digits a byte.
std::vector<std::uint8_t> HexBytes(const std::string& hex);

// REG_SZ and the others by name, or a type's number.
std::uint32_t RegType(const std::string& word);
std::string RegTypeName(std::uint32_t type);

// "chkBsp(18)" is {"chkBsp", 18}; "lstMap" is {"lstMap", -1}.
struct ControlName {
    std::string name;
    int index = -1;
};
ControlName ParseControl(const std::string& word);

}  // namespace zarnith::scenario
