#include "launch/bot_roster.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

namespace zarnith {

namespace {

// The engine's info-string size, its terminator included. (It also cuts a token at 1023
// characters; a name that long is over this either way.)
constexpr std::size_t kMaxInfoString = 1024;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = Lower(c);
    return lower;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() > end.size() && SameIgnoringCase(text.substr(text.size() - end.size()), end);
}

// The engine's tokens. Its characters are signed, so every byte from 128 up is a blank to
// it, as is everything up to the space: "Zoë" is read as "Zo".
class Tokens {
  public:
    // The engine reads the file as a C string.
    explicit Tokens(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

    bool AtEnd() const { return at_ >= text_.size(); }

    // The next token, empty at the end (and for ""); without line breaks allowed, also
    // when the next token is on a later line.
    std::string Next(bool allowLineBreaks) {
        bool newLine = false;
        for (;;) {
            while (!AtEnd() && Blank(text_[at_])) newLine |= text_[at_++] == '\n';
            if (AtEnd() || (newLine && !allowLineBreaks)) return {};
            if (text_.substr(at_, 2) == "//") {
                at_ = std::min(text_.find('\n', at_), text_.size());
            } else if (text_.substr(at_, 2) == "/*") {
                const std::size_t close = text_.find("*/", at_ + 2);
                at_ = close == std::string_view::npos ? text_.size() : close + 2;
            } else {
                break;
            }
        }
        const std::size_t start = at_;
        if (text_[at_] == '"') {
            const std::size_t close = std::min(text_.find('"', at_ + 1), text_.size());
            at_ = std::min(close + 1, text_.size());
            return std::string(text_.substr(start + 1, close - start - 1));
        }
        while (!AtEnd() && !Blank(text_[at_])) ++at_;
        return std::string(text_.substr(start, at_ - start));
    }

  private:
    static bool Blank(char c) { return static_cast<signed char>(c) <= ' '; }

    std::string_view text_;
    std::size_t at_ = 0;
};

// A block's keys as the engine keeps them in an info string: a key set again replaces the
// one of the same spelling and goes first; a lookup takes the first whose spelling matches
// ignoring case. So the last name set wins.
class InfoString {
  public:
    // False when the engine refuses the pair.
    bool Set(const std::string& key, const std::string& value) {
        if ((key + value).find_first_of("\\;\"") != std::string::npos) return false;
        auto same = std::find_if(pairs_.begin(), pairs_.end(),
                                 [&](const auto& pair) { return pair.first == key; });
        if (same != pairs_.end()) {
            length_ -= 2 + same->first.size() + same->second.size();
            pairs_.erase(same);
        }
        const std::size_t added = 2 + key.size() + value.size();
        if (length_ + added >= kMaxInfoString) return false;
        pairs_.insert(pairs_.begin(), {key, value});
        length_ += added;
        return true;
    }

    std::optional<std::string> Value(std::string_view key) const {
        for (const auto& [k, v] : pairs_)
            if (SameIgnoringCase(k, key)) return v;
        return std::nullopt;
    }

  private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::size_t length_ = 0;
};

// The engine's value for a key with nothing after it on its line.
constexpr const char* kNoValue = "<NULL>";

}  // namespace

BotsFileNames ParseBotsFile(std::string_view text, int maxBlocks) {
    BotsFileNames file;
    Tokens tokens(text);
    for (;;) {
        std::string token = tokens.Next(true);
        if (token.empty()) break;
        if (token != "{") {
            file.problems.push_back("\"" + token.substr(0, 40) +
                                    "\" outside a block: the rest is not read, as the game "
                                    "does not read it");
            break;
        }
        if (file.blocks == maxBlocks) {
            file.problems.push_back("more than " + std::to_string(kMaxBots) +
                                    " bots: the rest is not read, as the game does not read it");
            break;
        }
        InfoString info;
        for (;;) {
            token = tokens.Next(true);
            if (token.empty()) {
                file.problems.push_back(
                    tokens.AtEnd()
                        ? "the last block is not closed: what it holds counts, as the game "
                          "counts it"
                        : "an empty \"\" key ends a block early, as the game reads it");
                break;
            }
            if (token == "}") break;
            std::string value = tokens.Next(false);
            if (value.empty()) value = kNoValue;
            if (!info.Set(token, value) && SameIgnoringCase(token, "name"))
                file.problems.push_back("a name the game refuses (\\ ; \" or too long): \"" +
                                        value.substr(0, 40) + "\"");
        }
        ++file.blocks;
        const std::optional<std::string> name = info.Value("name");
        if (!name) {
            file.problems.push_back("a block without a name");
        } else if (*name == kNoValue) {
            file.problems.push_back("a block whose name has no value on its line");
        } else if (std::any_of(name->begin(), name->end(),
                               [](char c) { return static_cast<unsigned char>(c) < ' '; })) {
            // Only a quoted value can hold one; no command line can name it.
            file.problems.push_back("a name with a tab or line break in it");
        } else {
            file.names.push_back(*name);
        }
    }
    return file;
}

namespace {

// Where the engine would read one bots file: an archive's entry, or a loose file.
struct Source {
    const ZipEntry* entry = nullptr;
    ZipArchive* archive = nullptr;
    std::string path;   // the loose file's, else the archive's
    std::string label;  // for the problems
};

// A file of scripts/ that the engine reads bots from: bots.txt and *.bot, any case.
bool BotsFileName(std::string_view name) {
    return SameIgnoringCase(name, "bots.txt") || EndsWithIgnoringCase(name, ".bot");
}

std::string TooLarge(std::uint64_t size) {
    return std::to_string(size) + " bytes: the game reads no bots file of " +
           std::to_string(kMaxBotsFileSize + 1) + " bytes or more";
}

std::optional<std::string> ReadSource(GameData& data, const Source& source, std::string& error) {
    if (source.archive) {
        if (source.entry->size > kMaxBotsFileSize) {
            error = TooLarge(source.entry->size);
            return std::nullopt;
        }
        return source.archive->Read(*source.entry, kMaxBotsFileSize, error);
    }
    std::unique_ptr<RandomAccessFile> file = data.Open(source.path);
    if (!file) {
        error = "cannot be opened";
        return std::nullopt;
    }
    const std::uint64_t size = file->Size();
    if (size > kMaxBotsFileSize) {
        error = TooLarge(size);
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!file->ReadAt(0, text.data(), text.size())) {
        error = "cannot be read";
        return std::nullopt;
    }
    return text;
}

}  // namespace

BotRosterResult BotRoster(GameData& data, const std::vector<std::string>& folders,
                          const std::vector<std::string>& defaults) {
    BotRosterResult roster;
    std::vector<std::unique_ptr<ZipArchive>> archives;
    // By path in lower case, as the engine matches paths; a later source replaces an earlier.
    std::map<std::string, Source> sources;

    for (const std::string& folder : folders) {
        std::vector<std::string> pk3s;
        for (std::string& name : data.Files(folder))
            if (EndsWithIgnoringCase(name, ".pk3")) pk3s.push_back(std::move(name));
        // Measured: the engine takes Zz.pk3 after aa.pk3.
        std::sort(pk3s.begin(), pk3s.end(), [](const std::string& a, const std::string& b) {
            const std::string la = LowerCase(a), lb = LowerCase(b);
            return la != lb ? la < lb : a < b;
        });
        for (const std::string& name : pk3s) {
            const std::string path = data.Child(folder, name);
            std::string error;
            std::unique_ptr<ZipArchive> archive = ZipArchive::Open(data.Open(path), error);
            if (!archive) {
                roster.problems.push_back(path + ": " + error);
                continue;
            }
            for (const ZipEntry& entry : archive->Entries()) {
                const std::string lower = LowerCase(entry.path);
                if (lower.rfind("scripts/", 0) != 0) continue;
                const std::string_view file = std::string_view(lower).substr(8);
                if (file.find('/') != std::string_view::npos || !BotsFileName(file)) continue;
                sources[lower] = {&entry, archive.get(), path, path + ": " + entry.path};
            }
            archives.push_back(std::move(archive));
        }
        const std::string scripts = data.Child(folder, "scripts");
        for (const std::string& name : data.Files(scripts)) {
            if (!BotsFileName(name)) continue;
            const std::string path = data.Child(scripts, name);
            sources["scripts/" + LowerCase(name)] = {nullptr, nullptr, path, path};
        }
    }

    // The engine reads scripts/bots.txt first, then the .bot files (in the order the file
    // system lists them; here by path).
    std::vector<const Source*> order;
    if (auto bots = sources.find("scripts/bots.txt"); bots != sources.end())
        order.push_back(&bots->second);
    for (const auto& [path, source] : sources)
        if (path != "scripts/bots.txt") order.push_back(&source);

    std::unordered_set<std::string> listed;
    int blocks = 0;
    for (const Source* source : order) {
        std::string error;
        const std::optional<std::string> text = ReadSource(data, *source, error);
        if (!text) {
            roster.problems.push_back(source->label + ": " + error);
            continue;
        }
        BotsFileNames file = ParseBotsFile(*text, kMaxBots - blocks);
        blocks += file.blocks;
        for (const std::string& problem : file.problems)
            roster.problems.push_back(source->label + ": " + problem);
        // The engine finds a bot by its name ignoring case, the first one defined.
        for (std::string& name : file.names)
            if (listed.insert(LowerCase(name)).second) roster.names.push_back(std::move(name));
    }

    roster.fromData = !roster.names.empty();
    if (!roster.fromData) roster.names = defaults;
    return roster;
}

}  // namespace zarnith
