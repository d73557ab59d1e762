// Which texts of an argument box go on a command line.
#pragma once

#include <string>

#include "shared/stage_table.h"

namespace zarnith {

// Blanks around the text ignored, a decimal number (optional sign and fraction, nothing
// else) that the tool reading it takes as meant: a thread count rounds, half to even, to
// at least 1; a scale factor or volume is above 0. A switch whose box holds no such number
// stays off the command line, for the tool would take the next word as its number.
bool CountsAsNumber(NumberKind kind, const std::string& text);

}  // namespace zarnith
