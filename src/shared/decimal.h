// The one reading of a decimal number in text, and the one trimming of blanks, shared by
// the argument boxes and the stored settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarnith {

// An optional sign, digits with an optional fraction, at least one digit, nothing else
// (no blanks, exponent or hex): its value, else nullopt.
std::optional<double> DecimalValue(std::string_view text);

// The text without the spaces and tabs around it.
std::string TrimBlanks(std::string_view text);

}  // namespace zarnith
