#include "runner/build_log.h"

#include <algorithm>
#include <cstring>

#include "runner/stage_time.h"

namespace zarnith {
namespace {

constexpr std::string_view kLeakMark = "* leaked *";
// While output flows, the pipe is read again at once; while it is quiet, this often, so
// that a program never waits long on a full pipe.
constexpr std::uint32_t kQuietSliceMs = 5;
// A tool quiet for long is looked at less often, so that waiting costs no CPU to speak of;
// at this the pipe's buffer still holds far more than any tool writes in the time.
constexpr std::uint32_t kLongQuietSliceMs = 50;
constexpr std::size_t kReadSize = 1 << 16;

std::string MapFileName(const std::string& mapName, const char* extension) {
    return mapName + extension;
}

}  // namespace

void LeakWatch::Feed(const char* bytes, std::size_t size) {
    if (seen_) return;
    const std::size_t keep = kLeakMark.size() - 1;
    const std::string joint = tail_ + std::string(bytes, std::min(size, keep));
    if (joint.find(kLeakMark) != std::string::npos ||
        std::string_view(bytes, size).find(kLeakMark) != std::string_view::npos) {
        seen_ = true;
        return;
    }
    // The last few bytes, in case the mark is split between this piece and the next.
    tail_.append(bytes + size - std::min(size, keep), std::min(size, keep));
    if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
}

std::string BuildReport(const std::vector<StageOutcome>& outcomes, const std::string& mapName,
                        const std::string& logPath, const std::string& logProblem) {
    std::string failed;
    for (const StageOutcome& o : outcomes) {
        std::string line;
        if (o.leaked) {
            line = "the map leaked";
            if (*o.stage->leakTrace)
                line += "; the leak's trace is in " + MapFileName(mapName, o.stage->leakTrace);
        } else if (o.exitCode && *o.exitCode != 0) {
            line = "ended with exit status " + std::to_string(*o.exitCode);
        } else {
            continue;
        }
        failed += std::string(o.stage->name) + ": " + line + "\r\n";
    }
    std::string text;
    if (!failed.empty()) {
        text = "The build went on, but these stages failed:\r\n" + failed;
        if (!logPath.empty() && logProblem.empty())
            text += "\r\nWhat they wrote is in the build log " + logPath + ".";
    }
    if (!logProblem.empty()) text += (text.empty() ? "" : "\r\n") + logProblem;
    while (text.ends_with("\r\n")) text.resize(text.size() - 2);
    return text;
}

BuildLog::BuildLog(Platform& platform, bool capture, std::string logPath)
    : platform_(platform), capture_(capture), logPath_(std::move(logPath)) {
    if (!capture_) return;
    long error = 0;
    file_ = platform_.CreateFileA(logPath_, error);
    if (!file_) Fail("could not be made", error);
    buffer_.resize(kReadSize);
}

BuildLog::~BuildLog() {
    if (pipe_) platform_.CloseHandle(pipe_);
    if (file_) platform_.CloseHandle(file_);
}

void BuildLog::Fail(const char* what, long error) {
    if (problem_.empty())
        problem_ = "The build log " + logPath_ + " " + what + " (" +
                   platform_.FormatMessageA(error) + "), so " +
                   (file_ ? "it is incomplete" : "this build has no log") +
                   ". Check that the maps folder can be written to and that its disk has room.";
    if (file_) platform_.CloseHandle(file_);
    file_ = 0;
}

void BuildLog::Write(const char* bytes, std::size_t size) {
    if (!size) return;
    lastWasLineEnd_ = bytes[size - 1] == '\n';
    if (!file_) return;
    if (long error =
            platform_.WriteFile(file_, {reinterpret_cast<const std::uint8_t*>(bytes), size}))
        Fail("could not be written", error);
}

void BuildLog::WriteLine(const std::string& text) {
    // Zarnith's own lines begin a line of their own, after output without a final break.
    std::string line = (lastWasLineEnd_ ? "" : "\r\n") + platform_.ToAnsi(text) + "\r\n";
    Write(line.data(), line.size());
}

bool BuildLog::Start(const StageRow& stage, const std::string& command, std::uint16_t show,
                     ProcessInformation& pi) {
    leak_ = LeakWatch();
    if (!capture_) return platform_.CreateProcessA(command, show, "c:\\windows", pi);
    Handle write = 0;
    if (!platform_.CreatePipe(pipe_, write)) {
        pipe_ = 0;
        return platform_.CreateProcessA(command, show, "c:\\windows", pi);
    }
    const bool started = platform_.CreateProcessA(command, show, "c:\\windows", write, pi);
    // Only the program holds the write end now, so the pipe breaks when it lets go.
    platform_.CloseHandle(write);
    if (started)
        WriteLine(std::string(stage.name) + ": " + command);
    else
        platform_.CloseHandle(pipe_), pipe_ = 0;
    return started;
}

bool BuildLog::Drain() {
    bool any = false;
    std::uint32_t available = 0;
    while (pipe_ && platform_.PeekNamedPipe(pipe_, available) && available) {
        std::uint32_t read = 0;
        const std::uint32_t want = std::min<std::uint32_t>(available, kReadSize);
        if (!platform_.ReadFile(pipe_, {buffer_.data(), want}, read) || !read) break;
        const char* bytes = reinterpret_cast<const char*>(buffer_.data());
        leak_.Feed(bytes, read);
        Write(bytes, read);
        any = true;
    }
    return any;
}

bool BuildLog::Wait(Handle process, std::uint32_t ms) {
    if (!pipe_) return platform_.WaitForSingleObject(process, ms) == kWaitObject0;
    const std::uint32_t start = platform_.GetTickCount();
    for (;;) {
        const bool came = Drain();
        quietSliceMs_ = came ? kQuietSliceMs : std::min(quietSliceMs_ * 2, kLongQuietSliceMs);
        const std::uint32_t spent = platform_.GetTickCount() - start;
        const std::uint32_t slice = came || spent >= ms ? 0 : std::min(quietSliceMs_, ms - spent);
        // The process's end decides, never the pipe's: a child may hold the pipe open.
        if (platform_.WaitForSingleObject(process, slice) == kWaitObject0) {
            Drain();
            return true;
        }
        if (spent >= ms) return false;
    }
}

void BuildLog::Finished(const StageRow& stage, Handle process, std::uint32_t elapsedMs) {
    StageOutcome outcome{&stage, std::nullopt, false};
    std::uint32_t code = 0;
    if (platform_.GetExitCodeProcess(process, code)) outcome.exitCode = code;
    if (pipe_) {
        outcome.leaked = leak_.Seen();
        EndStage(std::string(stage.name) + ": exit status " +
                 (outcome.exitCode ? std::to_string(*outcome.exitCode) : "unknown") + ", " +
                 StageTimeCaption("", elapsedMs));
    }
    outcomes_.push_back(outcome);
}

void BuildLog::Cancelled(const StageRow& stage, std::uint32_t elapsedMs) {
    if (pipe_)
        EndStage(std::string(stage.name) + ": cancelled, " + StageTimeCaption("", elapsedMs));
}

void BuildLog::EndStage(const std::string& line) {
    Drain();
    WriteLine(line);
    platform_.CloseHandle(pipe_);
    pipe_ = 0;
}

}  // namespace zarnith
