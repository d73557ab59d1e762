/*
 * Measures command lines and folders against limits the caller passes in, and words the message
 * shown when one is too long. The two message functions return nullopt when all fits, so a value
 * means refusal. Text is UTF-8 throughout, but commands are compared by the length they arrive
 * with, while folders are counted here in UTF-16 units through the character splitter.
 */
#include "runner/build_checks.h"

#include "shared/paths.h"

namespace zarnith {

std::string QuotedCommand(const std::string& command) {
    if (command.size() <= kQuotedCommandLength) return command;
    std::size_t cut = kQuotedCommandLength;
    // Never inside a character.
    while (cut > 0 && (static_cast<unsigned char>(command[cut]) & 0xC0) == 0x80) --cut;
    // With a three-byte character at bytes 299 to 301, cut steps back from 300 to 299. The
    // ellipsis adds three bytes, so the result can reach 303.
    return command.substr(0, cut) + "\xE2\x80\xA6";
}

bool HasDriveLetter(const std::string& folder) {
    // The size test comes first so that an empty or one-character folder is never indexed past its
    // end.
    return folder.size() >= 2 && folder[1] == ':' &&
           ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
}

std::vector<std::string> Utf8Characters(const std::string& text) {
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        // Takes at least one byte, so even a stray continuation byte moves the loop on, and the
        // pieces joined give the text back.
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        characters.push_back(text.substr(i, next - i));
        i = next;
    }
    return characters;
}

std::optional<std::string> TooLongMessage(const std::vector<BuildLine>& lines, std::size_t limit,
                                          const std::string& limitOf) {
    for (const BuildLine& line : lines) {
        // A line exactly at the limit passes.
        if (line.length <= limit) continue;
        const std::string what =
            line.stage.empty() ? "The game's command" : "The " + line.stage + " command";
        const std::string shorten =
            line.stage.empty() ? "Shorten the game's path or choose fewer bots"
                               : "Shorten what the boxes of the " + line.stage + " page hold";
        return what + " is " + std::to_string(line.length) + " characters long, more than " +
               limitOf + " (" + std::to_string(limit) + "), so nothing was run.\r\n" + shorten +
               ", then build again.";
    }
    return std::nullopt;
}

std::size_t CurrentFolderLength(const std::string& folder) {
    std::size_t units = 0;
    // A four-byte character lies above U+FFFF and takes a surrogate pair; any shorter one is a
    // single unit, so "é" counts 1, not 2.
    for (const std::string& c : Utf8Characters(FolderWithoutEnd(folder, kWindowsPaths)))
        units += c.size() == 4 ? 2 : 1;
    return units;
}

std::optional<std::string> LongFolderMessage(const std::string& what, const std::string& folder,
                                             std::size_t limit, const std::string& shorten) {
    const std::size_t length = CurrentFolderLength(folder);
    if (length <= limit) return std::nullopt;
    // Quotes the folder as it was counted, without its end, so that the path shown matches the
    // length given.
    return "The " + what + " " + FolderWithoutEnd(folder, kWindowsPaths) + " is " +
           std::to_string(length) +
           " characters long, more than Windows takes for a current folder (" +
           std::to_string(limit) + "), so nothing was run.\r\n" + shorten + ", then build again.";
}

}  // namespace zarnith
