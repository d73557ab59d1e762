// Text in the two 8-bit code pages of a western Windows system, for the machines that have
// no system of their own to ask.
#pragma once

#include <string>

namespace zarnith {

enum class AnsiPage { Cp1252, Cp437 };

// UTF-8 text in the page's bytes; what the page lacks (and broken UTF-8) becomes '?' and
// sets usedDefaultChar.
std::string Utf8ToCodePage(const std::string& utf8, AnsiPage page, bool& usedDefaultChar);

// Windows-1252 bytes as UTF-8; the bytes the page leaves undefined as their control
// characters, as Windows does.
std::string Cp1252ToUtf8(const std::string& ansi);

}  // namespace zarnith
