// A command as composed: the program and its arguments, each part with how a Windows
// command line writes it. Windows starts the text (the tools split it with their C run
// time); POSIX starts the words as argv, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace zarnith {

struct CommandPart {
    // Bare: one word, written as it is (it needs no quotes). Quoted: one word, always
    // written in quotes, as paths and map names always have been. Typed: text the user
    // typed, written as typed, its words as the C run time splits it on every platform, so
    // that the same text means the same words on Linux as under Windows.
    enum class Form { Bare, Quoted, Typed };
    Form form;
    std::string text;
    bool operator==(const CommandPart&) const = default;
};

struct CommandLine {
    std::vector<CommandPart> parts;  // the program's path first; none: nothing runs
    // The game engine's POSIX builds join their words into one line again, quoting only a
    // word with a blank, and read that line as their console does (EngineSplits): on POSIX
    // such a line's words carry their own quotes where the engine would cut them.
    bool joinedByEngine = false;
    // A line known only as its text (a command kept from before): written as it is, its
    // words the C run time's; empty text is no line.
    static CommandLine FromText(std::string text);
    bool empty() const { return parts.empty(); }
    CommandLine& Bare(std::string word);
    CommandLine& Quoted(std::string word);
    // Text that holds no word adds nothing.
    CommandLine& Typed(std::string text);
    bool operator==(const CommandLine&) const = default;
};

// The line as Windows starts it: the parts one blank apart, a quoted word with the C run
// time's escapes (backslashes before a quote doubled, the quote escaped), so that its
// parsing gives the word back.
std::string WindowsCommandLine(const CommandLine& line);

// The words the started program receives, its own path first. A quoted word of a line
// joined by the engine that it would cut, and that it does not quote itself, is given in
// quotes, so that the engine's join reads it as the Windows line writes it.
std::vector<std::string> CommandWords(const CommandLine& line);

// Whether the game engine, reading the word outside quotes, would not take it as one word:
// a blank or control character ends a word, ';' and '+' a command, "//" and "/*" begin a
// comment.
bool EngineSplits(const std::string& word);

// A command line's words as the tools' own argument parsing (the C run time's) splits it:
// blanks separate, double quotes group and are dropped, backslashes before a quote escape.
std::vector<std::string> CommandWords(const std::string& commandLine);

}  // namespace zarnith
