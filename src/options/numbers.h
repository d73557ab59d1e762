// Which texts of an argument box go on a command line.
#pragma once

#include <string>
#include <vector>

#include "shared/stage_table.h"

namespace zarnith {

// The most threads the tools take: q3map's, q3map2's and bspc's tables hold MAX_THREADS
// (64) and a larger count overruns them.
constexpr int kMostThreads = 64;

// Blanks around the text ignored, a number that the tool reading it takes as meant: a
// thread count is digits alone (a `+` may lead), from 1 to kMostThreads, as atoi reads it; a scale
// factor or volume is a decimal number (optional sign and fraction, nothing else) above 0; a count
// is digits alone from 1, as a thread count without its ceiling but the int's. A switch
// whose box holds no such number stays off the command line, for the tool would take the next word
// as its number.
bool CountsAsNumber(NumberKind kind, const std::string& text);

// Why the box's text is not taken, as a message names it ("\"abc\" is not a number above
// 0"), or empty when it is.
std::string NumberProblem(NumberKind kind, const std::string& text);

struct StagePageValue;
// One line for each live switch of a stage that runs whose number is left out of its
// command line: "-micro: \"abc\" is not a number above 0", in ascending Index.
std::vector<std::string> DroppedNumbers(const StagePageValue& page);

}  // namespace zarnith
