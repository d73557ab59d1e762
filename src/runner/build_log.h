// What a direct build keeps of its stages: each program's output, read through a pipe into
// the build log while it runs, and how each stage ended, for the report after the build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runner/stage_progress.h"
#include "runner/tool_messages.h"
#include "shared/stage_table.h"

namespace zarnith {

// What a compile tool's output says of the game's data it found.
struct DataNotes {
    bool noShaders = false;  // it counted 0 shaders
    std::uint32_t missingImages = 0;
    std::string firstMissingImage = {};  // the first shader it named without an image
    bool Any() const { return noShaders || missingImages; }
};

// The first line of a stage's output that says the tool did not do its work, and its row.
struct FailureLine {
    const ToolMessage* row = nullptr;
    std::string line = {};
};

// A warning of the tool's that the report counts, as often as it came.
struct CountedWarning {
    const ToolMessage* row;  // the first row of its kind; rows that count alike add up
    std::uint32_t count = 0;
};

// Why a stage was not run.
enum class Skip {
    None,
    NoMap,      // the stage before it that was to make the map did not
    NoPortals,  // the map leaked, so Bsp made no portal file
    Stopped,    // "Stop the build at a failed stage or a leak"
};

// How one stage that ran to its end ended, or that it was not run.
struct StageOutcome {
    const StageRow* stage;
    std::optional<std::uint32_t> exitCode;      // none when it could not be read
    bool leaked = false;                        // its output says the map leaked
    std::string lastWords = {};                 // its last non-blank line, when captured
    std::string tool = {};                      // its program's name, as a message names it
    DataNotes data = {};                        // when captured
    FailureLine failure = {};                   // when captured
    std::vector<CountedWarning> warnings = {};  // when captured
    Skip skipped = Skip::None;
    const StageRow* after = nullptr;  // skipped: the stage it followed
};

// The stage did not do its work: a leak, an exit status other than 0, or a line that says so.
bool Failed(const StageOutcome& outcome);

// Finds the tools' leak line, a line of its own ("******* leaked *******" from q3map,
// "ERROR: **** leaked ****" from bspc), in output that comes in pieces. Text that merely
// holds the words (an entity's key, say) is not a leak.
class LeakWatch {
  public:
    void Feed(const char* bytes, std::size_t size);
    // Also the last line, when the output did not end it.
    bool Seen() const;

  private:
    void EndLine();

    std::string line_;  // the line so far, while it can still be a leak line
    bool tooLong_ = false;
    bool seen_ = false;
};

// Finds the compile tools' lines of the message table in output that comes in pieces: the
// first that says the tool failed, the warnings the report counts, and those about the game's
// data, the count of shaders read ("    0 shaderInfo", written only with -v) and each shader
// whose image was not found. Each also looks at the last line, when the output did not end it.
class MessageWatch {
  public:
    void Feed(const char* bytes, std::size_t size);
    DataNotes Notes() const;
    FailureLine Failure() const;
    std::vector<CountedWarning> Warnings() const;

  private:
    struct Seen {
        DataNotes data;
        FailureLine failure;
        std::vector<CountedWarning> warnings;
    };
    static void Note(std::string_view line, Seen& seen);
    Seen Final() const;

    std::string line_;  // the line so far, as long as it can be such a line
    Seen seen_;
};

// The last line of output that is not blank, as a message can quote it: at most 200
// characters, control characters shown as blanks, blanks trimmed.
class LastWords {
  public:
    static constexpr std::size_t kLongest = 200;
    void Feed(const char* bytes, std::size_t size);
    std::string Line() const;
    // The last complete line that was not blank, trimmed.
    const std::string& LastComplete() const { return last_; }

  private:
    std::string line_;  // the line so far, its first kLongest characters
    std::string last_;  // the last complete line that was not blank
};

// The last lines of a build's output, as a pane shows them while it runs: however much
// comes, it keeps at most kBytes of it, at a cost that does not grow with the output.
class OutputTail {
  public:
    static constexpr std::size_t kBytes = 16384;
    static constexpr std::size_t kLines = 200;
    void Feed(const char* bytes, std::size_t size);
    // At most the last kLines lines within the last kBytes, without a line cut at their
    // start: "\r\n" between them, a line written over after a lone CR as a console shows it
    // (its text since the CR), other control characters shown as blanks.
    std::string Text() const;
    // How many bytes have come, to tell whether anything did since it was last read.
    std::uint64_t Fed() const { return fed_; }

  private:
    std::string kept_;  // the last bytes, at most twice kBytes of them
    std::uint64_t fed_ = 0;
};

// An exit status as Windows tools write it: a number, or in hexadecimal when it is a status
// of the system's (above 0x7FFFFFFF, as 0xC0000005 for a crash).
std::string ExitStatusText(std::uint32_t code);

// The report box's text: a line for each stage that failed, and after a leak that the
// later failures follow from it; a line for each stage that missed the game's shaders or
// images, and where to look; the stages whose output was cut from the log, then where the
// log is or why there is none, each path on a line of its own so that a box wraps none. Under
// each failure the cause and the fix its table row gives; the stages skipped, and why; the
// warnings counted. Empty when there is nothing to say. gameFolderIsASetting tells which
// setting the advice names (Linux's base path); consolesShowed: the output was shown, not kept, so
// the advice says how to keep a log.
std::string BuildReport(const std::vector<StageOutcome>& outcomes, const std::string& mapName,
                        const std::string& logPath, const std::string& logProblem,
                        const std::vector<std::string>& cutStages = {},
                        bool gameFolderIsASetting = false, bool consolesShowed = false);

// Some stage ended with a failure: a leak, an exit status other than 0, a line that says so.
bool AnyFailed(const std::vector<StageOutcome>& outcomes);

// "256 MiB", or bytes when not a whole number of MiB.
std::string SizeText(std::uint64_t bytes);

// A stage's share of the log: far above what any compile writes, so that only a runaway tool
// meets it, and the disk never fills with one.
inline constexpr std::uint64_t kStageLogLimit = std::uint64_t{256} << 20;

class BuildLog {
  public:
    // With capture, the log at logPath is made anew now; a failure to make it is kept for
    // the report, and the build goes on without a log (the output is still read).
    BuildLog(Platform& platform, bool capture, std::string logPath,
             std::uint64_t stageLimit = kStageLogLimit);
    ~BuildLog();
    BuildLog(const BuildLog&) = delete;
    BuildLog& operator=(const BuildLog&) = delete;

    bool Capturing() const { return capture_; }
    const std::string& LogPath() const { return logPath_; }
    // Why there is no full log, or empty.
    const std::string& Problem() const { return problem_; }
    const std::vector<StageOutcome>& Outcomes() const { return outcomes_; }
    // The stages whose output went beyond their share of the log.
    const std::vector<std::string>& CutStages() const { return cut_; }
    // The running stage's last complete line of output that was not blank, in the ANSI
    // code page; empty when there is none, or its output is not read.
    const std::string& LatestLine() const { return lastWords_.LastComplete(); }
    // The build's last lines, its programs' output and Zarnith's own lines as the log has
    // them (also beyond a stage's share), in the ANSI code page; kept only once asked for,
    // and only while capturing.
    void KeepTail() { keepTail_ = true; }
    const OutputTail& Tail() const { return tail_; }
    // How far the running stage has got, as its output tells.
    const StageProgress& Progress() const { return progress_; }

    // A stage's program was started: its output, when captured, goes into the log from now
    // on, after the stage's command.
    void Started(const StageRow& stage, const CommandLine& command, StageProcess& process);
    // Waits up to about ms for the process to end, reading its output meanwhile, a bounded
    // piece at a time however fast it comes; true once ended.
    bool Wait(StageProcess& process, std::uint32_t ms);
    // After the stage's programs have ended: what they left in the pipe, and the stage's line.
    // leaked: the stage left the trace a leak leaves, whatever its output said.
    void Finished(const StageRow& stage, StageProcess& process, std::uint32_t elapsedMs,
                  bool leaked = false);
    // ended: its program is gone; else Cancel could not end it.
    void Cancelled(const StageRow& stage, std::uint32_t elapsedMs, bool ended = true);
    // The stage is not run, and why; `after` is the stage whose end decided it.
    void Skipped(const StageRow& stage, Skip why, const StageRow& after);

  private:
    // Reads at most one piece of what waits in the pipe; how many bytes came.
    std::size_t ReadPiece();
    // Reads what the ended stage left, no more than the pipe can hold.
    void DrainRest();
    void Keep(const char* bytes, std::size_t size);
    void Write(const char* bytes, std::size_t size);
    void WriteLine(const std::string& text);
    void EndStage(const std::string& line);
    void Fail(const char* what, long error);

    Platform& platform_;
    bool capture_;
    std::string logPath_;
    std::uint64_t stageLimit_;
    std::uint64_t stageBytes_ = 0;  // of the running stage's output, kept or not
    std::string stageName_;
    std::string stageTool_;
    std::vector<std::string> cut_;
    OwnedHandle file_;
    StageProcess* reading_ = nullptr;  // the running stage, while its output is read
    bool lastWasLineEnd_ = true;
    std::uint32_t quietSliceMs_ = 5;  // the next wait while nothing comes
    LeakWatch leak_;
    MessageWatch messages_;
    LastWords lastWords_;
    OutputTail tail_;
    StageProgress progress_;
    bool keepTail_ = false;
    std::string problem_;
    std::vector<StageOutcome> outcomes_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace zarnith
