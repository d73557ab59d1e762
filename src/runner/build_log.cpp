#include "runner/build_log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "runner/stage_time.h"

namespace zarnith {
namespace {

// While output flows, the pipe is read again at once; while it is quiet, this often, so
// that a program never waits long on a full pipe.
constexpr std::uint32_t kQuietSliceMs = 5;
// A tool quiet for long is looked at less often, so that waiting costs no CPU to speak of;
// at this the pipe's buffer still holds far more than any tool writes in the time.
constexpr std::uint32_t kLongQuietSliceMs = 50;
// One read, bounded, so that a wait ends within its time however fast a tool writes; the
// window gets its events between the runner's waits.
constexpr std::size_t kReadSize = 1 << 16;
// What an ended stage can have left in its pipe (its buffer is 1 MiB), with room to spare; a
// writer that outlived the stage cannot keep Zarnith reading.
constexpr std::uint64_t kRestLimit = std::uint64_t{2} << 20;
// No leak line is longer; a longer line is not looked at.
constexpr std::size_t kLongestLeakLine = 80;
// The table's lines are short but for a path they may quote: a longer line is none of them.
constexpr std::size_t kLongestMessageLine = 300;

// "q3map2" for /usr/local/bin/q3map2, "q3map" for C:\Games\Quake3\q3map.exe.
std::string ProgramName(const std::string& path) {
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    std::string extension = name.substr(name.size() - std::min<std::size_t>(name.size(), 4));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 4 && extension == ".exe") name.resize(name.size() - 4);
    return name;
}

std::string MapFileName(const std::string& mapName, const char* extension) {
    return mapName + extension;
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1 << 20;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + " bytes";
}

void LeakWatch::EndLine() {
    if (!tooLong_ && IsLeakLine(line_)) seen_ = true;
    line_.clear();
    tooLong_ = false;
}

void LeakWatch::Feed(const char* bytes, std::size_t size) {
    if (seen_) return;
    const char* const end = bytes + size;
    while (bytes < end) {
        const char* lf = static_cast<const char*>(std::memchr(bytes, '\n', end - bytes));
        const char* stop = lf ? lf : end;
        if (!tooLong_) {
            const std::size_t room = kLongestLeakLine + 1 - line_.size();
            const std::size_t take = std::min<std::size_t>(room, stop - bytes);
            line_.append(bytes, take);
            tooLong_ = line_.size() > kLongestLeakLine;
        }
        if (!lf) return;
        EndLine();
        if (seen_) return;
        bytes = lf + 1;
    }
}

bool LeakWatch::Seen() const {
    return seen_ || (!tooLong_ && IsLeakLine(line_));
}

void MessageWatch::Note(std::string_view line, Seen& seen) {
    if (line.size() > kLongestMessageLine) return;
    const std::optional<MessageMatch> match = MatchToolMessage(line);
    if (!match) return;
    const ToolMessage& row = *match->row;
    if (row.id == "shader-count") {
        // The last count is the one that holds.
        seen.data.noShaders = match->subject.find_first_not_of('0') == std::string_view::npos;
    } else if (row.id == "no-image") {
        if (seen.data.missingImages++ == 0) seen.data.firstMissingImage = match->subject;
    }
    if (row.effect == MessageEffect::Fails && !seen.failure.row) {
        LastWords quoted;
        quoted.Feed(line.data(), line.size());
        seen.failure = {&row, quoted.Line()};
    }
    if (row.effect == MessageEffect::Warns && !row.counted.empty()) {
        auto same =
            std::find_if(seen.warnings.begin(), seen.warnings.end(),
                         [&](const CountedWarning& w) { return w.row->counted == row.counted; });
        if (same == seen.warnings.end()) same = seen.warnings.insert(same, {&row, 0});
        ++same->count;
    }
}

void MessageWatch::Feed(const char* bytes, std::size_t size) {
    const char* const end = bytes + size;
    while (bytes < end) {
        const char* lf = static_cast<const char*>(std::memchr(bytes, '\n', end - bytes));
        const char* stop = lf ? lf : end;
        // One character past the longest, to tell a longer line.
        const std::size_t room =
            kLongestMessageLine + 1 - std::min(line_.size(), kLongestMessageLine + 1);
        line_.append(bytes, std::min<std::size_t>(room, stop - bytes));
        if (!lf) return;
        Note(line_, seen_);
        line_.clear();
        bytes = lf + 1;
    }
}

MessageWatch::Seen MessageWatch::Final() const {
    Seen seen = seen_;
    Note(line_, seen);
    return seen;
}

DataNotes MessageWatch::Notes() const {
    return Final().data;
}

FailureLine MessageWatch::Failure() const {
    return Final().failure;
}

std::vector<CountedWarning> MessageWatch::Warnings() const {
    return Final().warnings;
}

void LastWords::Feed(const char* bytes, std::size_t size) {
    for (const char* end = bytes + size; bytes < end; ++bytes) {
        if (line_.size() >= kLongest) {
            // The rest of a long line cannot show: on to its end.
            bytes = static_cast<const char*>(std::memchr(bytes, '\n', end - bytes));
            if (!bytes) return;
        }
        const auto c = static_cast<unsigned char>(*bytes);
        if (c == '\n') {
            if (!Trimmed(line_).empty()) last_ = std::string(Trimmed(line_));
            line_.clear();
        } else if (line_.size() < kLongest) {
            line_ += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
        }
    }
}

std::string LastWords::Line() const {
    const std::string_view open = Trimmed(line_);
    return open.empty() ? last_ : std::string(open);
}

// Keeps the byte before the last kBytes too, to tell whether they begin a line.
void OutputTail::Feed(const char* bytes, std::size_t size) {
    constexpr std::size_t kKeep = kBytes + 1;
    fed_ += size;
    if (size >= 2 * kKeep) {
        kept_.assign(bytes + size - kKeep, kKeep);
        return;
    }
    kept_.append(bytes, size);
    // Dropped many bytes at a time, so that each byte is moved a bounded number of times.
    if (kept_.size() > 2 * kKeep) kept_.erase(0, kept_.size() - kKeep);
}

std::string OutputTail::Text() const {
    std::string_view shown(kept_);
    if (shown.size() > kBytes) shown.remove_prefix(shown.size() - kBytes);
    // A line whose start was dropped is left out, unless it is all there is.
    const bool cut = kept_.size() > shown.size() && kept_[kept_.size() - shown.size() - 1] != '\n';
    if (const std::size_t lf = shown.find('\n'); cut && lf != std::string_view::npos)
        shown.remove_prefix(lf + 1);
    // From the start of the kLines-th line from the end.
    for (std::size_t i = shown.size(), starts = 0; i-- > 1;) {
        if (shown[i - 1] == '\n' && ++starts == kLines) {
            shown.remove_prefix(i);
            break;
        }
    }
    std::string text;
    text.reserve(shown.size() + shown.size() / 32);
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        if (c == '\r') {
            // The CRs that end a line with its LF (q3map writes CR CR LF) are the line's end;
            // after a lone CR the text written goes over the line, as bspc counts its progress
            // on one line. The CRs last come may yet be a line's end.
            const std::size_t next = shown.find_first_not_of('\r', i);
            if (next == std::string_view::npos) break;
            if (shown[next] != '\n') text.resize(lineStart);
            i = next - 1;
            continue;
        }
        if (c == '\n') {
            text += "\r\n";
            lineStart = text.size();
        } else {
            text += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
        }
    }
    // A box shows no empty line after the last.
    if (text.ends_with("\r\n")) text.resize(text.size() - 2);
    return text;
}

std::string ExitStatusText(std::uint32_t code) {
    if (code <= 0x7FFFFFFF) return std::to_string(code);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

namespace {

// What went wrong in the stage, or empty when nothing did.
std::string FailureText(const StageOutcome& o, const std::string& mapName) {
    std::string line;
    if (o.leaked) {
        line = "the map leaked";
        if (*o.stage->leakTrace)
            line += "; the leak's trace is in " + MapFileName(mapName, o.stage->leakTrace);
    }
    const bool badStatus = o.exitCode && *o.exitCode != 0;
    if (badStatus)
        line += (line.empty() ? "" : "; ") + std::string("ended with exit status ") +
                ExitStatusText(*o.exitCode);
    else if (o.failure.row)
        line += (line.empty() ? "" : "; ") + std::string("did not do its work");
    if (badStatus || o.failure.row) {
        // The tool's own words are what the user needs first: the line that says what failed,
        // else its last; not the leak that the line already tells.
        const std::string& words = o.failure.row ? o.failure.line : o.lastWords;
        if (!words.empty() && !(o.leaked && IsLeakLine(words))) line += ": " + words;
    }
    return line;
}

// What the table says of the stage's failure, under its line.
std::string ExplainedText(const StageOutcome& o) {
    const ToolMessage* row = o.failure.row ? o.failure.row : o.leaked ? &LeakMessage() : nullptr;
    if (!row) return {};
    return "    Why: " + std::string(row->cause) + "\r\n    What to do: " + std::string(row->fix) +
           "\r\n";
}

// Why a stage was not run.
std::string SkipText(const StageOutcome& o) {
    const std::string after = o.after ? o.after->name : "the stage before";
    switch (o.skipped) {
        case Skip::NoMap:
            return "not run: " + after + " failed, so there is no new map for it to work on";
        case Skip::NoPortals:
            return "not run: the map leaked, so " + after + " made no portal file for it";
        case Skip::Stopped:
            return "not run: the build stops at a failed stage or a leak (Settings page)";
        case Skip::None:
            break;
    }
    return {};
}

// What the stage's tool missed of the game's data, or empty when it found all it looked for.
std::string DataText(const StageOutcome& o) {
    const DataNotes& d = o.data;
    if (!d.Any()) return {};
    const std::string tool = o.tool.empty() ? "the compiler" : o.tool;
    const std::string images = d.missingImages == 1
                                   ? "the image of " + d.firstMissingImage
                                   : "the images of " + std::to_string(d.missingImages) +
                                         " shaders, " + d.firstMissingImage + " first";
    if (!d.noShaders) return tool + " could not find " + images;
    return tool + " found no shaders" + (d.missingImages ? ", nor " + images : "");
}

// "Vis", "Vis and Bspc", "Vis, Light and Bspc".
std::string NamesText(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

}  // namespace

bool Failed(const StageOutcome& o) {
    return o.skipped == Skip::None && !FailureText(o, "").empty();
}

bool AnyFailed(const std::vector<StageOutcome>& outcomes) {
    return std::any_of(outcomes.begin(), outcomes.end(),
                       [](const StageOutcome& o) { return Failed(o); });
}

std::string BuildReport(const std::vector<StageOutcome>& outcomes, const std::string& mapName,
                        const std::string& logPath, const std::string& logProblem,
                        const std::vector<std::string>& cutStages, bool gameFolderIsASetting,
                        bool consolesShowed) {
    std::string failed;
    // The stages that failed after the map was found to leak: they had no sound map to work on.
    bool leaked = false, stopped = false;
    std::vector<std::string> afterLeak;
    for (const StageOutcome& o : outcomes) {
        if (o.skipped != Skip::None) {
            stopped = stopped || o.skipped == Skip::Stopped;
            failed += std::string(o.stage->name) + ": " + SkipText(o) + "\r\n";
            continue;
        }
        const std::string line = FailureText(o, mapName);
        if (line.empty()) continue;
        failed += std::string(o.stage->name) + ": " + line + "\r\n" + ExplainedText(o);
        if (leaked) afterLeak.push_back(o.stage->name);
        leaked = leaked || o.leaked;
    }
    std::string text;
    if (!failed.empty()) {
        text = (stopped ? "The build stopped, as a stage failed:\r\n"
                        : "The build went on, but these stages failed:\r\n") +
               failed;
        if (!afterLeak.empty())
            text +=
                "\r\n" + NamesText(afterLeak) +
                " failed because the map leaked: a map that leaks gets no portal file, which Vis "
                "needs, and Bspc stops at the leak. Seal the leak, then build again.\r\n";
    }
    std::string missed;
    for (const StageOutcome& o : outcomes) {
        const std::string line = DataText(o);
        if (!line.empty()) missed += std::string(o.stage->name) + ": " + line + "\r\n";
    }
    if (!missed.empty()) {
        // Not a failure: the map is built, and the game draws its own textures; what suffers
        // is what the compiler takes from the shaders and images.
        text += (text.empty() ? "" : "\r\n") +
                std::string("The map was built, but without all of the game's data:\r\n") + missed +
                "\r\nWithout its shaders a map has no sky, water, clip or glowing surfaces, and a "
                "surface without its image is lit with a plain colour. Check the " +
                (gameFolderIsASetting ? "base path" : "game's path") +
                " and the game data folder on the Settings page.\r\n";
    }
    std::string warned;
    for (const StageOutcome& o : outcomes)
        for (const CountedWarning& w : o.warnings)
            warned += std::string(o.stage->name) + ": " + std::to_string(w.count) + " " +
                      std::string(w.count == 1 ? w.row->countedOne : w.row->counted) + "\r\n";
    if (!warned.empty())
        text += (text.empty() ? "" : "\r\n") +
                std::string("The tools warned (their lines are in the log):\r\n") + warned;
    const bool told = !failed.empty() || !missed.empty() || !warned.empty();
    if (told && !logPath.empty() && logProblem.empty())
        text += "\r\nWhat they wrote is in the build log:\r\n" + logPath;
    else if (told && consolesShowed)
        text += std::string(
            "\r\nWhat they wrote showed in the compile windows and was not kept. "
            "To keep a build log, choose \"Hide compile window\" on the "
            "Settings page.");
    if (!cutStages.empty()) {
        text += (text.empty() ? "" : "\r\n") + std::string("The build log keeps only the first ") +
                SizeText(kStageLogLimit) + " of what " + NamesText(cutStages) +
                " wrote; the rest was left out, so that the disk does not fill:\r\n" + logPath;
    }
    if (!logProblem.empty()) text += (text.empty() ? "" : "\r\n") + logProblem;
    while (text.ends_with("\r\n")) text.resize(text.size() - 2);
    return text;
}

BuildLog::BuildLog(Platform& platform, bool capture, std::string logPath, std::uint64_t stageLimit)
    : platform_(platform),
      capture_(capture),
      logPath_(std::move(logPath)),
      stageLimit_(stageLimit),
      file_(platform, 0) {
    if (!capture_) return;
    long error = 0;
    file_.reset(platform_.CreateFileA(logPath_, error));
    if (!file_.get()) Fail("could not be made", error);
    buffer_.resize(kReadSize);
}

BuildLog::~BuildLog() = default;

void BuildLog::Fail(const char* what, long error) {
    constexpr long kSharingViolation = 32, kLockViolation = 33;
    const bool held = error == kSharingViolation || error == kLockViolation;
    if (problem_.empty())
        problem_ = "The build log " + std::string(what) + " (" + platform_.FormatMessageA(error) +
                   "), so " + (file_.get() ? "it is incomplete" : "this build has no log") +
                   ":\r\n" + logPath_ + "\r\n" +
                   (held ? "Close the program that has it open, then build again."
                         : "Check that the maps folder can be written to and that its disk "
                           "has room.");
    file_.reset();
}

void BuildLog::Write(const char* bytes, std::size_t size) {
    if (!size) return;
    lastWasLineEnd_ = bytes[size - 1] == '\n';
    if (!file_.get()) return;
    if (long error =
            platform_.WriteFile(file_.get(), {reinterpret_cast<const std::uint8_t*>(bytes), size}))
        Fail("could not be written", error);
}

void BuildLog::WriteLine(const std::string& text) {
    // Zarnith's own lines begin a line of their own, after output without a final break.
    std::string line = (lastWasLineEnd_ ? "" : "\r\n") + platform_.ToAnsi(text) + "\r\n";
    if (keepTail_) tail_.Feed(line.data(), line.size());
    Write(line.data(), line.size());
}

// The tool's bytes, into the log up to the stage's share; beyond it they are still read, so
// that the tool does not wait on a full pipe, and still watched for the leak.
void BuildLog::Keep(const char* bytes, std::size_t size) {
    leak_.Feed(bytes, size);
    messages_.Feed(bytes, size);
    lastWords_.Feed(bytes, size);
    progress_.Feed(bytes, size);
    if (keepTail_) tail_.Feed(bytes, size);
    const std::uint64_t before = stageBytes_;
    stageBytes_ += size;
    if (before < stageLimit_)
        Write(bytes, static_cast<std::size_t>(std::min<std::uint64_t>(size, stageLimit_ - before)));
    if (stageBytes_ > stageLimit_ && before <= stageLimit_ && file_.get()) {
        cut_.push_back(stageName_);
        WriteLine(stageName_ + ": the rest of its output is left out of this log (more than " +
                  SizeText(stageLimit_) + ")");
    }
}

void BuildLog::Started(const StageRow& stage, const CommandLine& command, StageProcess& process) {
    leak_ = LeakWatch();
    messages_ = MessageWatch();
    lastWords_ = LastWords();
    stageBytes_ = 0;
    stageName_ = stage.name;
    const std::vector<std::string> words = CommandWords(command);
    stageTool_ = words.empty() ? std::string() : ProgramName(words.front());
    progress_ = StageProgress(PlanProgress(stage.name, words));
    reading_ = process.Captured() ? &process : nullptr;
    if (reading_) WriteLine(std::string(stage.name) + ": " + WindowsCommandLine(command));
}

std::size_t BuildLog::ReadPiece() {
    if (!reading_) return 0;
    const std::size_t read = reading_->Read({buffer_.data(), kReadSize});
    if (read) Keep(reinterpret_cast<const char*>(buffer_.data()), read);
    return read;
}

void BuildLog::DrainRest() {
    std::uint64_t read = 0;
    std::uint64_t before = stageBytes_;
    while (read < kRestLimit && ReadPiece()) read = stageBytes_ - before;
}

bool BuildLog::Wait(StageProcess& process, std::uint32_t ms) {
    if (!reading_) return process.Wait(ms);
    const std::uint32_t start = platform_.GetTickCount();
    for (;;) {
        const std::size_t got = ReadPiece();
        quietSliceMs_ = got ? kQuietSliceMs : std::min(quietSliceMs_ * 2, kLongQuietSliceMs);
        const std::uint32_t spent = platform_.GetTickCount() - start;
        // A full piece: more waits, read on at once. A part: the pipe was emptied, and it holds
        // far more than a tool writes in a quiet slice, so reading it again at once would only
        // take time from the tool.
        const std::uint32_t slice =
            got == kReadSize || spent >= ms ? 0 : std::min(quietSliceMs_, ms - spent);
        // The process's end decides, never the pipe's: a child may hold the pipe open.
        if (process.Wait(slice)) return true;
        if (spent >= ms) return false;
    }
}

void BuildLog::Finished(const StageRow& stage, StageProcess& process, std::uint32_t elapsedMs,
                        bool leaked) {
    StageOutcome outcome{&stage, std::nullopt, leaked};
    outcome.tool = stageTool_;
    outcome.exitCode = process.ExitStatus();
    if (reading_) {
        DrainRest();
        outcome.leaked = leaked || leak_.Seen();
        outcome.data = messages_.Notes();
        outcome.failure = messages_.Failure();
        outcome.warnings = messages_.Warnings();
        outcome.lastWords = platform_.FromAnsi(lastWords_.Line());
        EndStage(std::string(stage.name) + ": exit status " +
                 (outcome.exitCode ? ExitStatusText(*outcome.exitCode) : "unknown") + ", " +
                 StageTimeCaption("", elapsedMs));
    }
    outcomes_.push_back(outcome);
}

void BuildLog::Cancelled(const StageRow& stage, std::uint32_t elapsedMs, bool ended) {
    if (!reading_) return;
    DrainRest();
    EndStage(std::string(stage.name) +
             (ended ? ": cancelled, " : ": cancelled, but its program could not be ended, ") +
             StageTimeCaption("", elapsedMs));
}

void BuildLog::Skipped(const StageRow& stage, Skip why, const StageRow& after) {
    StageOutcome outcome{&stage, std::nullopt};
    outcome.skipped = why;
    outcome.after = &after;
    WriteLine(std::string(stage.name) + ": " + SkipText(outcome));
    outcomes_.push_back(outcome);
}

void BuildLog::EndStage(const std::string& line) {
    WriteLine(line);
    reading_ = nullptr;
}

}  // namespace zarnith
