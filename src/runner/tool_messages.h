// The compile tools' messages that mappers meet most, one row each, with what they mean and
// what to do: the one table the report explains a stage's output by.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarnith {

enum class MessageEffect {
    // The tool did not do its work: the stage failed, whatever its exit status.
    Fails,
    // The work is done, but not as the mapper meant it: counted in the report.
    Warns,
    // Worth knowing when reading the log, nothing more.
    Tells,
};

// What stands between the row's start and end, when something does.
enum class MessageSubject {
    None,    // the line is the start (and end) and anything between
    Number,  // digits only
    Name,    // one word: a shader's or a file's name, at most a game path long
};

struct ToolMessage {
    std::string_view id;     // the row's key, as the fixture names it
    std::string_view tools;  // the programs that write it, as the Settings page knows them
    // The line, its blanks trimmed: it begins with `begins`, holds `holds` after that and
    // ends with `ends`; `leakLine`: after `begins` come stars, " leaked ", stars.
    std::string_view begins, holds = {}, ends = {};
    MessageSubject subject = MessageSubject::None;
    bool leakLine = false;
    MessageEffect effect = MessageEffect::Fails;
    std::string_view cause = {}, fix = {};
    // A warning the report counts: "switches the tool does not know were left out" after a
    // count of 2 or more, the singular after 1.
    std::string_view counted = {}, countedOne = {};
};

std::span<const ToolMessage> ToolMessages();

// The row of the leak line that q3map and q3map2 write, to explain a leak known from its
// trace alone.
const ToolMessage& LeakMessage();

struct MessageMatch {
    const ToolMessage* row;
    std::string_view subject;  // what stands between its start and end
};

// The first row the line is, its blanks at either end left out; none for a line of its own.
std::optional<MessageMatch> MatchToolMessage(std::string_view line);

// Asterisks, " leaked ", asterisks; after "ERROR: " as bspc writes it.
bool IsLeakLine(std::string_view line);

}  // namespace zarnith
