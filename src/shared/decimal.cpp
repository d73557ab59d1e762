/*
 * Checks text by hand against a strict decimal grammar before strtod converts it, and trims spaces
 * and tabs.
 */
#include "shared/decimal.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace zarnith {

std::optional<double> DecimalValue(std::string_view text) {
    auto digit = [&](std::size_t i) {
        return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
    };
    std::size_t i = 0, digits = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (digit(i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass but "." and "-"
    // fail; a leftover character, as in "1e3", fails too.
    if (digits == 0 || i != text.size()) return std::nullopt;
    return std::strtod(std::string(text).c_str(), nullptr);
}

std::string TrimBlanks(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return std::string(text.substr(begin, text.find_last_not_of(" \t") + 1 - begin));
}

}  // namespace zarnith
