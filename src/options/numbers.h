// Which texts of an argument box go on a command line.
#pragma once

#include <string>

namespace zarnith {

// Blanks around the text ignored, a decimal number (optional sign and fraction) that
// rounds, half to even, to at least 1.
bool CountsAsNumber(const std::string& text);

}  // namespace zarnith
