// What a direct build keeps of its stages: each program's output, read through a pipe into
// the build log while it runs, and how each stage ended, for the report after the build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/stage_table.h"

namespace zarnith {

// How one stage that ran to its end ended.
struct StageOutcome {
    const StageRow* stage;
    std::optional<std::uint32_t> exitCode;  // none when it could not be read
    bool leaked = false;                    // its output says the map leaked
};

// Finds the tools' leak line ("******* leaked *******", "ERROR: **** leaked ****") in
// output that comes in pieces.
class LeakWatch {
  public:
    void Feed(const char* bytes, std::size_t size);
    bool Seen() const { return seen_; }

  private:
    std::string tail_;  // the end of what came before, for a line split between pieces
    bool seen_ = false;
};

// The report box's text: a line for each stage that failed, then where the log is or why
// there is none. Empty when there is nothing to say.
std::string BuildReport(const std::vector<StageOutcome>& outcomes, const std::string& mapName,
                        const std::string& logPath, const std::string& logProblem);

class BuildLog {
  public:
    // With capture, the log at logPath is made anew now; a failure to make it is kept for
    // the report, and the build goes on without a log (the output is still read).
    BuildLog(Platform& platform, bool capture, std::string logPath);
    ~BuildLog();
    BuildLog(const BuildLog&) = delete;
    BuildLog& operator=(const BuildLog&) = delete;

    bool Capturing() const { return capture_; }
    const std::string& LogPath() const { return logPath_; }
    // Why there is no full log, or empty.
    const std::string& Problem() const { return problem_; }
    const std::vector<StageOutcome>& Outcomes() const { return outcomes_; }

    // Starts a stage's program, its output into the log when capturing.
    bool Start(const StageRow& stage, const std::string& command, std::uint16_t show,
               ProcessInformation& pi);
    // Waits up to ms for the process to end, reading its output meanwhile; true once ended.
    bool Wait(Handle process, std::uint32_t ms);
    void Finished(const StageRow& stage, Handle process, std::uint32_t elapsedMs);
    void Cancelled(const StageRow& stage, std::uint32_t elapsedMs);

  private:
    // Reads everything that waits in the pipe now; true when anything came.
    bool Drain();
    void Write(const char* bytes, std::size_t size);
    void WriteLine(const std::string& text);
    void EndStage(const std::string& line);
    void Fail(const char* what, long error);

    Platform& platform_;
    bool capture_;
    std::string logPath_;
    Handle file_ = 0;
    Handle pipe_ = 0;  // the read end of the running stage's output
    bool lastWasLineEnd_ = true;
    std::uint32_t quietSliceMs_ = 5;  // the next wait while nothing comes
    LeakWatch leak_;
    std::string problem_;
    std::vector<StageOutcome> outcomes_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace zarnith
