#include "launch/bot_roster.h"

#include <algorithm>
#include <iterator>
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
    std::optional<ZipEntry> entry;  // in the archive at path, else the loose file at path
    std::string path;
    std::string label;  // for the problems
};

// A file of scripts/ that the engine reads bots from: bots.txt and *.bot, any case.
bool BotsFileName(std::string_view name) {
    return SameIgnoringCase(name, "bots.txt") || EndsWithIgnoringCase(name, ".bot");
}

// An archive's entry the engine reads bots from: scripts/bots.txt or scripts/*.bot.
bool BotsEntry(std::string_view path) {
    if (path.size() <= 8 || !SameIgnoringCase(path.substr(0, 8), "scripts/")) return false;
    const std::string_view file = path.substr(8);
    return file.find('/') == std::string_view::npos && BotsFileName(file);
}

std::string TooLarge(std::uint64_t size) {
    return std::to_string(size) + " bytes: the game reads no bots file of " +
           std::to_string(kMaxBotsFileSize + 1) + " bytes or more";
}

// The files read, one held open at a time: an archive is opened again for its entries,
// which come one after another in the order read when they share it.
class Reader {
  public:
    explicit Reader(GameData& data) : data_(data) {}

    std::optional<std::string> Read(const Source& source, std::string& error) {
        if (source.entry) {
            if (source.entry->size > kMaxBotsFileSize) {
                error = TooLarge(source.entry->size);
                return std::nullopt;
            }
            if (!held_ || heldPath_ != source.path) {
                held_.reset();
                held_ = data_.Open(source.path);
                heldPath_ = source.path;
            }
            if (!held_) {
                error = "cannot be opened";
                return std::nullopt;
            }
            return ZipArchive::ReadEntry(*held_, *source.entry, kMaxBotsFileSize, error);
        }
        held_.reset();
        std::unique_ptr<RandomAccessFile> file = data_.Open(source.path);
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

  private:
    GameData& data_;
    std::unique_ptr<RandomAccessFile> held_;
    std::string heldPath_;
};

}  // namespace

BotRosterResult BotRoster(GameData& data, const std::vector<std::string>& folders,
                          const std::vector<std::string>& defaults) {
    BotRosterResult roster;
    // The engine reads scripts/bots.txt first, then the .bot files (in the order the file
    // system lists them; here by path). A later source replaces an earlier of the same
    // path, in lower case as the engine matches paths.
    std::optional<Source> botsTxt;
    std::map<std::string, Source> botFiles;
    bool tooManyFiles = false;
    // Whether a file of this path is still kept; when so, its place is made.
    auto keep = [&](const std::string& lower) {
        if (lower == "scripts/bots.txt") return true;
        // The first kMaxBotsFiles by path; any later one could not be read before them.
        if (botFiles.size() < kMaxBotsFiles || botFiles.count(lower)) return true;
        tooManyFiles = true;
        if (lower > botFiles.rbegin()->first) return false;
        botFiles.erase(std::prev(botFiles.end()));
        return true;
    };
    auto add = [&](std::string lower, Source source) {
        if (lower == "scripts/bots.txt")
            botsTxt = std::move(source);
        else
            botFiles.insert_or_assign(std::move(lower), std::move(source));
    };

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
            // Only the bots files' entries are kept, and the archive is let go at once:
            // a thousand archives never hold a thousand files open.
            const std::unique_ptr<ZipArchive> archive =
                ZipArchive::Open(data.Open(path), error, BotsEntry);
            if (!archive) {
                roster.problems.push_back(path + ": " + error);
                continue;
            }
            for (const ZipEntry& entry : archive->Entries()) {
                std::string lower = LowerCase(entry.path);
                if (keep(lower)) add(std::move(lower), {entry, path, path + ": " + entry.path});
            }
        }
        const std::string scripts = data.Child(folder, "scripts");
        for (const std::string& name : data.Files(scripts)) {
            if (!BotsFileName(name)) continue;
            const std::string path = data.Child(scripts, name);
            std::string lower = "scripts/" + LowerCase(name);
            if (keep(lower)) add(std::move(lower), {std::nullopt, path, path});
        }
    }
    if (tooManyFiles)
        roster.problems.push_back("more than " + std::to_string(kMaxBotsFiles) +
                                  " bots files: those after " + botFiles.rbegin()->first +
                                  " are not read, as the game lists no more of a folder");

    std::vector<const Source*> order;
    if (botsTxt) order.push_back(&*botsTxt);
    for (const auto& [path, source] : botFiles) order.push_back(&source);

    Reader reader(data);
    std::unordered_set<std::string> listed;
    int blocks = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Source& source = *order[i];
        if (blocks == kMaxBots) {
            // The engine reads no further: neither does the roster.
            const std::size_t after = order.size() - i - 1;
            roster.problems.push_back(
                source.label + ": more than " + std::to_string(kMaxBots) + " bots: not read" +
                (after ? ", nor the " + std::to_string(after) + " bots files after it" : "") +
                ", as the game does not read them");
            break;
        }
        std::string error;
        const std::optional<std::string> text = reader.Read(source, error);
        if (!text) {
            roster.problems.push_back(source.label + ": " + error);
            continue;
        }
        BotsFileNames file = ParseBotsFile(*text, kMaxBots - blocks);
        blocks += file.blocks;
        for (const std::string& problem : file.problems)
            roster.problems.push_back(source.label + ": " + problem);
        // The engine finds a bot by its name ignoring case, the first one defined.
        for (std::string& name : file.names)
            if (listed.insert(LowerCase(name)).second) roster.names.push_back(std::move(name));
    }

    roster.fromData = !roster.names.empty();
    if (!roster.fromData) roster.names = defaults;
    return roster;
}

}  // namespace zarnith
