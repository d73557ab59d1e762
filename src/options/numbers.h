// Which texts of an argument box go on a command line.
#pragma once

#include <string>
#include <vector>

#include "shared/stage_table.h"

namespace zarnith {

// Blanks around the text ignored, a decimal number (optional sign and fraction, nothing
// else) that the tool reading it takes as meant: a thread count rounds, half to even, to
// at least 1; a scale factor or volume is above 0. A switch whose box holds no such number
// stays off the command line, for the tool would take the next word as its number.
bool CountsAsNumber(NumberKind kind, const std::string& text);

// Why the box's text is not taken, as a message names it ("\"abc\" is not a number above
// 0"), or empty when it is.
std::string NumberProblem(NumberKind kind, const std::string& text);

struct StagePageValue;
// One line for each live switch of a stage that runs whose number is left out of its
// command line: "-micro: \"abc\" is not a number above 0", in ascending Index.
std::vector<std::string> DroppedNumbers(const StagePageValue& page);

}  // namespace zarnith
