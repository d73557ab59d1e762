/*
 * Turns one scenario line into words, and single words into numbers, bytes, registry types and
 * control names. A caller splits the line first and then hands each word to the parser its step
 * needs. Nothing is kept between calls; the registry functions share one constant table. Input
 * that cannot be read is thrown as a StepError, so a caller never gets a partial result.
 */
#include "app/scenario/words.h"

#include <charconv>
#include <iterator>
#include <utility>

namespace zarnith::scenario {
namespace {

// Read in both directions, by RegType and RegTypeName, so a row added here serves parsing and
// printing together.
const std::pair<const char*, std::uint32_t> kRegTypes[] = {
    {"REG_NONE", 0},   {"REG_SZ", 1},    {"REG_EXPAND_SZ", 2},
    {"REG_BINARY", 3}, {"REG_DWORD", 4}, {"REG_MULTI_SZ", 7}};

}  // namespace

Words SplitWords(const std::string& line) {
    Words words;
    std::size_t i = line.find_first_not_of(" \t\r");
    // Only a "#" that opens the line makes a comment; further on it is an ordinary character.
    if (i == std::string::npos || line[i] == '#') return words;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A quote counts only where a word starts: ab"c d" gives ab"c and d". An empty pair of
        // quotes gives an empty word, the one way to write one.
        if (line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos) throw StepError{"unclosed quote"};
            words.push_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        std::size_t end = line.find_first_of(" \t\r", i);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string Joined(const Words& words, std::size_t from) {
    std::string joined;
    // Words come back with one blank between them, so the line's quotes and wider gaps are lost. A
    // start past the last word gives an empty string.
    for (std::size_t i = from; i < words.size(); ++i) joined += (i > from ? " " : "") + words[i];
    return joined;
}

long long Number(const std::string& word) {
    long long value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end check refuses "12x", which from_chars would read as 12. An empty word, a leading "+"
    // and a value out of range fail too, with the same text.
    if (error != std::errc() || end != word.data() + word.size())
        throw StepError{"not a number: " + word};
    return value;
}

std::uint32_t Count32(const std::string& word) {
    // The unsigned type makes from_chars refuse a minus sign instead of wrapping it.
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        throw StepError{"not a number: " + word};
    return value;
}

std::vector<std::uint8_t> HexBytes(const std::string& hex) {
    if (hex.size() % 2) throw StepError{"odd number of hex digits: " + hex};
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // "4g" parses as 4 but stops after one character, so the end must be checked for each
        // pair. "0aFF" gives 10 and 255.
        if (error != std::errc() || end != hex.data() + i + 2) throw StepError{"not hex: " + hex};
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::uint32_t RegType(const std::string& word) {
    for (auto [name, type] : kRegTypes)
        if (word == name) return type;
    return static_cast<std::uint32_t>(Number(word));
}

std::string RegTypeName(std::uint32_t type) {
    for (auto [name, t] : kRegTypes)
        if (t == type) return name;
    // A type without a name prints as its number, which RegType reads back to the same type.
    return std::to_string(type);
}

ControlName ParseControl(const std::string& word) {
    std::size_t open = word.find('(');
    if (open == std::string::npos) return {word, -1};
    if (word.back() != ')') throw StepError{"malformed control: " + word};
    // For "chkBsp(18)" open is 6 and the size 10, so two characters from position 7 are read: 18.
    // Empty brackets fail in Number.
    return {word.substr(0, open),
            static_cast<int>(Number(word.substr(open + 1, word.size() - open - 2)))};
}

}  // namespace zarnith::scenario
