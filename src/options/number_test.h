#pragma once

#include <string>

namespace zarnith {

// Whether an argument box's text goes on the command line: blanks around it ignored, a
// decimal number (optional sign and fraction) that rounds, half to even, to at least 1.
bool CountsAsNumber(const std::string& text);

}  // namespace zarnith
