#include "shared/command_line.h"

namespace zarnith {

CommandLine CommandLine::FromText(std::string text) {
    CommandLine line;
    if (!text.empty()) line.parts.push_back({CommandPart::Form::Typed, std::move(text)});
    return line;
}

CommandLine& CommandLine::Bare(std::string word) {
    parts.push_back({CommandPart::Form::Bare, std::move(word)});
    return *this;
}

CommandLine& CommandLine::Quoted(std::string word) {
    parts.push_back({CommandPart::Form::Quoted, std::move(word)});
    return *this;
}

CommandLine& CommandLine::Typed(std::string text) {
    if (!CommandWords(text).empty()) parts.push_back({CommandPart::Form::Typed, std::move(text)});
    return *this;
}

namespace {

// The C run time's quoting: a run of backslashes is literal unless a quote follows it,
// so it is doubled before an escaped quote and before the closing one.
std::string QuotedWord(const std::string& word) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

}  // namespace

std::string WindowsCommandLine(const CommandLine& line) {
    std::string text;
    for (const CommandPart& part : line.parts) {
        if (&part != &line.parts.front()) text += ' ';
        text += part.form == CommandPart::Form::Quoted ? QuotedWord(part.text) : part.text;
    }
    return text;
}

bool EngineSplits(const std::string& word) {
    for (char c : word)
        if (static_cast<unsigned char>(c) <= ' ' || c == ';' || c == '+') return true;
    return word.find("//") != std::string::npos || word.find("/*") != std::string::npos;
}

std::vector<std::string> CommandWords(const CommandLine& line) {
    std::vector<std::string> words;
    for (const CommandPart& part : line.parts) {
        if (part.form == CommandPart::Form::Typed) {
            for (std::string& word : CommandWords(part.text)) words.push_back(std::move(word));
        } else if (part.form == CommandPart::Form::Quoted && line.joinedByEngine &&
                   &part != &line.parts.front() && EngineSplits(part.text) &&
                   part.text.find(' ') == std::string::npos) {
            // The engine quotes a word with a blank itself; its program is not joined.
            words.push_back('"' + part.text + '"');
        } else {
            words.push_back(part.text);
        }
    }
    return words;
}

std::vector<std::string> CommandWords(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '\\') {
            // Backslashes are literal unless a quote follows them: then each pair is one, and
            // an odd one makes the quote literal.
            std::size_t end = commandLine.find_first_not_of('\\', i);
            if (end == std::string::npos) end = commandLine.size();
            const std::size_t run = end - i;
            const bool beforeQuote = end < commandLine.size() && commandLine[end] == '"';
            word.append(beforeQuote ? run / 2 : run, '\\');
            inWord = true;
            if (beforeQuote && run % 2) word += '"';
            if (beforeQuote && run % 2 == 0) quoted = !quoted;
            // On past the backslashes, and past the quote they came before.
            i = beforeQuote ? end : end - 1;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace zarnith
