/*
 * Explains a line of compile tool output by looking it up in a fixed table of known messages.
 * MatchToolMessage trims the line and tries Subject on one row after another; the first row that
 * fits is the answer, together with the text between the row's start and end. IsLeakLine answers
 * the narrower question without the table, but shares the star test StarsLeaked with it, so the
 * two agree on what a leak line looks like. Results point into the table, which lasts as long as
 * the program, and into the caller's text, which must outlive them.
 */
#include "runner/tool_messages.h"

#include <array>

namespace zarnith {
namespace {

using E = MessageEffect;
using S = MessageSubject;

// Shared by the rows "leak" and "bspc-leak", so that a leak is explained in the same words
// whichever tool meets it.
constexpr std::string_view kLeakCause =
    "The map is open to the void somewhere: an entity can be reached from outside through a "
    "gap, so the tool cannot tell the inside from the outside.";
// Also the advice of the "leaktest" row, whose cause differs but whose cure is the same gap.
constexpr std::string_view kLeakFix =
    "Load the map's .lin file in the editor as its pointfile: its line runs from an entity out "
    "through the gap. Close the gap with structural brushes, then build again.";
// The row "q3map-too-many-entities" repeats this advice in its own text, after the choice of the
// other compiler; a change here has to be made there too.
constexpr std::string_view kTooManyEntities =
    "Use fewer entities: merge them, and remove info_null and info_notnull.";
// Both rows for switches q3map2 passes over, "unknown-option" and "unknown-argument", use this
// pair of texts, so the report words them alike.
constexpr std::string_view kUnknownSwitch = "switches the tool does not know were left out";
constexpr std::string_view kUnknownSwitchOne = "switch the tool does not know was left out";

// Earlier rows win: a line that two rows take is the more particular one's. Every row is
// held to a line a tool really wrote, by the fixture of the tests.
constexpr std::array kRows = std::to_array<ToolMessage>({
    {.id = "leak",
     .tools = "q3map2, q3map",
     .begins = "",
     .leakLine = true,
     .effect = E::Tells,
     .cause = kLeakCause,
     .fix = kLeakFix},
    {.id = "entity-leaked",
     .tools = "q3map2",
     .begins = "Entity ",
     .ends = ": Entity leaked",
     .effect = E::Tells,
     .cause = "This is the entity the tool reached from the void: it stands in the room that "
              "is open, or outside the map.",
     .fix = "Look for the gap round that entity first, or move it inside."},
    {.id = "leaktest",
     .tools = "q3map2, q3map",
     .begins = "--- MAP LEAKED, ABORTING LEAKTEST ---",
     .cause = "The map leaks, and -leaktest makes Bsp stop there without writing the .bsp.",
     .fix = kLeakFix},
    {.id = "no-portal-file",
     .tools = "q3map2, q3map",
     .begins = "LoadPortals: couldn't read ",
     .ends = ".prt",
     .cause = "Vis has no portal file: Bsp writes one only for a map without a leak, and a "
              "Vis before this one may have used it up.",
     .fix = "Seal the map's leak, and run Bsp before every Vis (or give Vis -saveprt)."},
    {.id = "no-quake-folder",
     .tools = "q3map",
     .begins = "SetQdirFromPath: no 'quake' in ",
     .cause = "The 1999 q3map finds the game's data through the map's own path, and takes only "
              "a path with a folder whose name holds \"quake\".",
     .fix = "Choose q3map2 as the map compiler on the Settings page: it has no such rule. Or "
            "keep the map below a folder named like quake (Quake3/baseq3/maps)."},
    {.id = "no-shaderlist",
     .tools = "q3map",
     .begins = "Error opening ",
     .holds = "shaderlist.txt",
     .ends = ": No such file or directory",
     .cause = "The 1999 q3map reads its list of shader scripts only as a loose file, "
              "scripts/shaderlist.txt in the game's folder, never from a pk3.",
     .fix = "Put a shaderlist.txt (it may be empty) in the game's baseq3/scripts folder."},
    {.id = "no-image",
     .tools = "q3map2, q3map",
     .begins = "WARNING: Couldn't find image for shader ",
     .subject = S::Name,
     .effect = E::Warns,
     .cause = "Neither a texture nor a shader of that name is in the data the tool searched.",
     .fix = "Check the game's path and the game data folder on the Settings page; the map builds "
            "anyway, those surfaces with a default size and colour."},
    {.id = "shader-count",
     .tools = "q3map2, q3map",
     .begins = "",
     .ends = " shaderInfo",
     .subject = S::Number,
     .effect = E::Tells,
     .cause = "How many shaders the tool read; none means it found none of the game's.",
     .fix = "Check the game's path on the Settings page."},
    {.id = "no-map",
     .tools = "q3map2",
     .begins = "Error opening ",
     .ends = ".map: No such file or directory",
     .cause = "The map file is not where the command says.",
     .fix = "Check the map's name and its folder."},
    {.id = "no-bsp",
     .tools = "q3map2",
     .begins = "Error opening ",
     .ends = ".bsp: No such file or directory",
     .cause = "There is no .bsp to work on: Bsp has not made it, or its name is wrong.",
     .fix = "Run Bsp first."},
    {.id = "no-srf",
     .tools = "q3map2",
     .begins = "Error opening ",
     .ends = ".srf: No such file or directory",
     .cause = "q3map2's Light needs the .srf file that q3map2's Bsp writes beside the .bsp; a "
              ".bsp of the 1999 q3map has none.",
     .fix = "Build Bsp with q3map2 too, and keep the .srf file."},
    {.id = "unknown-option",
     .tools = "q3map2",
     .begins = "WARNING: Unknown option \"",
     .ends = "\"",
     .effect = E::Warns,
     .cause = "q3map2 does not know the switch (one of the 1999 q3map's, a typo, or a path with "
              "a blank that was not quoted) and went on without it.",
     .fix = "Remove it from the stage's switches.",
     .counted = kUnknownSwitch,
     .countedOne = kUnknownSwitchOne},
    {.id = "unknown-argument",
     .tools = "q3map2",
     .begins = "WARNING: Unknown argument \"",
     .ends = "\"",
     .effect = E::Warns,
     .cause = "q3map2's Light does not know the switch and went on without it (it says so of "
              "the numbers after some switches too).",
     .fix = "Remove it from the stage's switches.",
     .counted = kUnknownSwitch,
     .countedOne = kUnknownSwitchOne},
    {.id = "q3map-unknown-option",
     .tools = "q3map",
     .begins = "Unknown option \"",
     .ends = "\"",
     .cause = "The 1999 q3map does not know the switch (one of q3map2's, or a typo), and stops.",
     .fix = "Remove the switch, or choose q3map2 as the map compiler."},
    {.id = "q3map-light-usage",
     .tools = "q3map",
     .begins = "usage: q3map -light ",
     .cause = "The 1999 q3map's Light does not know one of its switches: it wrote its usage and "
              "lit nothing.",
     .fix = "Remove the switch it does not know (as q3map2's -fast), or choose q3map2."},
    {.id = "q3map2-usage",
     .tools = "q3map2",
     .begins = "Usage: ",
     .ends = "[general options] [options] mapfile",
     .cause = "q3map2 was given no map to work on.",
     .fix = "Check the stage's switches: the map must come last."},
    {.id = "q3map-usage",
     .tools = "q3map",
     .begins = "usage: q3map [options] mapfile",
     .cause = "The 1999 q3map was given no map to work on.",
     .fix = "Check the stage's switches: the map must come last."},
    {.id = "too-many-entities",
     .tools = "q3map2",
     .begins = "numEntities == MAX_MAP_ENTITIES",
     .cause = "The map has more entities than the format holds: 4096 for q3map2.",
     .fix = kTooManyEntities},
    {.id = "q3map-too-many-entities",
     .tools = "q3map",
     .begins = "num_entities == MAX_MAP_ENTITIES",
     .cause = "The map has more entities than the 1999 q3map holds: 2048.",
     .fix = "Choose q3map2, which holds twice as many. Or use fewer entities: merge them, and "
            "remove info_null and info_notnull."},
    {.id = "format-limit",
     .tools = "q3map2, q3map",
     .begins = "",
     .holds = "MAX_MAP_",
     .cause = "One of the BSP format's fixed tables is full: surfaces, planes, brushes, "
              "shaders, fogs, visibility or lightmaps.",
     .fix = "Simplify the map: make decoration detail, use fewer fogs and shaders, give Bsp "
            "-meta. q3map2's tables are larger than the 1999 q3map's."},
    {.id = "too-many-shaders",
     .tools = "q3map2",
     .begins = "MAX_SHADER_",
     .cause = "The tool found more shaders or shader scripts than it can hold.",
     .fix = "Point it at fewer pk3 files, or shorten scripts/shaderlist.txt."},
    {.id = "duplicate-plane",
     .tools = "q3map2, q3map",
     .begins = "Entity ",
     .ends = ": duplicate plane",
     .effect = E::Warns,
     .cause = "A brush has two faces on the same plane; the tool leaves one out.",
     .fix = "Make the brush again.",
     .counted = "brushes have two faces on one plane",
     .countedOne = "brush has two faces on one plane"},
    {.id = "mixed-contents",
     .tools = "q3map",
     .begins = "Entity ",
     .ends = ": mixed face contents",
     .effect = E::Warns,
     .cause = "The faces of one brush carry different contents (one of them detail, say); "
              "q3map2 takes the first face's for the whole brush without a word.",
     .fix = "Give every face of the brush the same contents.",
     .counted = "brushes have faces of different contents",
     .countedOne = "brush has faces of different contents"},
    {.id = "mixed-detail",
     .tools = "q3map2",
     .begins = "Entity ",
     .ends = ": Mixed detail and structural (defaulting to structural)",
     .effect = E::Warns,
     .cause = "A brush's shaders make it both detail and structural; it was built structural.",
     .fix = "Fix the shader or the brush.",
     .counted = "brushes are both detail and structural",
     .countedOne = "brush is both detail and structural"},
    {.id = "bspc-no-inside",
     .tools = "bspc",
     .begins = "WARNING: no entities inside",
     .cause = "bspc saw no brush side, and so no inside: the .bsp was made by q3map2 with -meta, "
              "whose surfaces bspc cannot use.",
     .fix = "Add -forcesidesvisible to the Bspc stage's switches."},
    {.id = "bspc-leak",
     .tools = "bspc",
     .begins = "ERROR: ",
     .leakLine = true,
     .cause = kLeakCause,
     .fix = kLeakFix},
    {.id = "bspc-no-files",
     .tools = "bspc",
     .begins = "no files found",
     .cause = "bspc found no .bsp of that name, and made nothing.",
     .fix = "Run Bsp first, and check the map's name."},
    {.id = "bspc-unknown-switch",
     .tools = "bspc",
     .begins = "unknown parameter ",
     .cause = "bspc does not know the switch: it wrote its usage and made no .aas.",
     .fix = "Remove the switch from the Bspc stage."},
    {.id = "mostly-structural",
     .tools = "q3map2",
     .begins = "WARNING: Over 90 percent structural map detected.",
     .effect = E::Tells,
     .cause = "Nearly every brush of the map is structural.",
     .fix = "Make decoration detail: the map builds and draws faster."},
    {.id = "lightmap-size",
     .tools = "q3map2",
     .begins = "WARNING: Lightmap size must be a power of 2",
     .effect = E::Warns,
     .cause = "-lightmapsize was given a number that is no power of two; 128 was used.",
     .fix = "Give 128, 256, 512 or another power of two.",
     .counted = "lightmap sizes were no power of 2, so 128 was used",
     .countedOne = "lightmap size was no power of 2, so 128 was used"},
    {.id = "no-portals",
     .tools = "q3map2",
     .begins = "No portals means no vis, exiting.",
     .effect = E::Tells,
     .cause = "The map has no portals, so there is nothing for Vis to do.",
     .fix = "Nothing: the map works without."},
    {.id = "no-base-path",
     .tools = "q3map2",
     .begins = "Failed to find a valid base path.",
     .cause = "q3map2 found no game data: no -fs_basepath, and no folder named like quake on "
              "the map's path.",
     .fix = "Set the game's path on the Settings page, then build again."},
});

// Cuts blanks, tabs and carriage returns from both ends without copying: the result is a view into
// the same text. For "  ab\r" the first kept character is at 2 and the last at 3, so the length is
// 3 - 2 + 1 = 2.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    // A text of blanks only has no first character to keep; going on with npos would make substr
    // throw. Past this test the search from the end is sure to find something too.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Takes the whole text, not a part of it: one or more stars, " leaked ", one or more stars. "****
// leaked ****" passes; the same with a word before or after it does not. The numbers of stars need
// not be equal.
bool StarsLeaked(std::string_view line) {
    const std::size_t stars = line.find_first_not_of('*');
    // 0 means the text does not begin with a star; npos means it is empty or holds nothing but
    // stars.
    if (stars == 0 || stars == std::string_view::npos) return false;
    line.remove_prefix(stars);
    if (!line.starts_with(" leaked ")) return false;
    // 8 is the length of " leaked " with both its blanks, and has to change with that text.
    line.remove_prefix(8);
    // The search gives npos for an empty rest as well, so the first test is what demands at least
    // one closing star.
    return !line.empty() && line.find_first_not_of('*') == std::string_view::npos;
}

// The longest a game path is (MAX_QPATH): a longer word is no shader's name.
constexpr std::size_t kLongestName = 64;

// Tests one row against one trimmed line. None means the row does not fit; an empty view means it
// fits with nothing in between, so callers must test the optional and not the length of the text.
std::optional<std::string_view> Subject(const ToolMessage& row, std::string_view line) {
    // The length comes first because start and end may not share characters. The line WARNING:
    // Unknown option " has 25 characters and both begins and ends as the row "unknown-option"
    // asks, by the same quote; the row needs 26. Without the test the subtraction below would wrap
    // round to a huge length.
    if (line.size() < row.begins.size() + row.ends.size() || !line.starts_with(row.begins) ||
        !line.ends_with(row.ends))
        return std::nullopt;
    const std::string_view between =
        line.substr(row.begins.size(), line.size() - row.begins.size() - row.ends.size());
    // A leak row is settled here, so `holds` and `subject` have no effect on a row that sets
    // `leakLine`. For "bspc-leak" the text tested is what follows "ERROR: ".
    if (row.leakLine) return StarsLeaked(between) ? std::optional(between) : std::nullopt;
    // The word is looked for only between start and end, so a row's own start or end can never
    // satisfy it. In "no-shaderlist" it parts a missing shaderlist.txt from the other files the
    // tool could not open.
    if (!row.holds.empty() && between.find(row.holds) == std::string_view::npos)
        return std::nullopt;
    switch (row.subject) {
        case S::None:
            return between;
        case S::Number:
            // "312 shaderInfo" gives "312". The digits keep the row "shader-count", which has an
            // empty start, from taking any line that merely ends in " shaderInfo". The empty test
            // is needed because the search finds no wrong character in an empty text.
            if (between.empty() || between.find_first_not_of("0123456789") != between.npos)
                return std::nullopt;
            return between;
        case S::Name:
            // A blank inside means a sentence, not a name. A word of exactly 64 characters still
            // passes; one of 65 does not.
            if (between.empty() || between.size() > kLongestName ||
                between.find_first_of(" \t") != between.npos)
                return std::nullopt;
            return between;
    }
    // Each subject kind returns inside the switch; this line serves only a value outside the enum.
    // A new kind needs its own case there, or its rows will match nothing.
    return std::nullopt;
}

}  // namespace

// The span covers the rows in table order, the order in which MatchToolMessage tries them, and
// stays valid for the whole run.
std::span<const ToolMessage> ToolMessages() {
    return kRows;
}

// Found by position, not by id: the row "leak" has to stay first in the table, or a leak known
// from its trace will be explained by another row's text.
const ToolMessage& LeakMessage() {
    return kRows[0];
}

// The search stops at the first fit, so a particular row must stand above a general one.
// "numEntities == MAX_MAP_ENTITIES" also holds "MAX_MAP_", and would get the advice of
// "format-limit" if that row came before "too-many-entities". A row's `tools` are not compared
// here: the line alone decides. The subject is a view into the line given, so the caller must keep
// that text as long as it uses the match.
std::optional<MessageMatch> MatchToolMessage(std::string_view line) {
    line = Trimmed(line);
    // Several rows have an empty start, so this keeps a blank line out of the table whatever rows
    // are added later.
    if (line.empty()) return std::nullopt;
    for (const ToolMessage& row : kRows)
        if (const std::optional<std::string_view> subject = Subject(row, line))
            return MessageMatch{&row, *subject};
    return std::nullopt;
}

// Takes the forms of the rows "leak" and "bspc-leak" in one test: "**** leaked ****" is a leak
// line with or without "ERROR: " before it. A line that only speaks of a leak, such as the one of
// "leaktest", is not.
bool IsLeakLine(std::string_view line) {
    line = Trimmed(line);
    // 7 is the length of "ERROR: " with its blank. The stars must follow at once, as StarsLeaked
    // skips no blanks.
    if (line.starts_with("ERROR: ")) line.remove_prefix(7);
    return StarsLeaked(line);
}

}  // namespace zarnith
