// How far a running stage has got, as its tool's own output tells it: q3map2's and q3map's
// pacifier lines ("0...1...2...3...4...5...6...7...8...9... (S)", one a phase) and bspc's
// reachability count ("\r  43.2"); and, where a tool tells nothing, as the last build's time
// of the same stage suggests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarnith {

// What the output of a stage's command will tell of its progress.
struct ProgressPlan {
    enum class Kind { None, Pacifier, Bspc };
    Kind kind = Kind::None;
    // Pacifier: the phases the command line makes the tool run, in order, each the share of
    // the stage's time it is counted for.
    std::vector<unsigned> weights = {};
};

// From the stage's name ("Bsp", "Vis", "Light", "Bspc") and its command's words, the program
// first.
ProgressPlan PlanProgress(const std::string& stage, const std::vector<std::string>& words);

// Fed the stage's output as it comes, in pieces of any size.
class StageProgress {
  public:
    StageProgress() = default;
    explicit StageProgress(ProgressPlan plan) : plan_(std::move(plan)) {}
    void Feed(const char* bytes, std::size_t size);
    // 0 to 100; none until the output has told any progress, or where it tells none.
    std::optional<int> Percent() const;

  private:
    void Scan(const char* bytes, const char* end);
    void EndLine();

    ProgressPlan plan_;
    bool told_ = false;
    std::size_t phasesDone_ = 0;
    // Of the line so far: its first bytes, enough to know the few lines that matter.
    std::string line_;
    std::size_t lineBytes_ = 0;
    // Pacifier: the line has been "0...1...", the tenths of the phase done so far, up to
    // where it stops being one; -1 when it is no pacifier line.
    int tenths_ = -1;
    int digits_ = -1;       // the number being read, -1 for none
    int dots_ = 0;          // dots after it
    bool closing_ = false;  // " (S)" has begun
    bool dead_ = false;     // the line is no pacifier line
    // Bspc: after "calculating reachability...", its count in tenths of a percent.
    bool reachability_ = false;
    int reach_ = 0;  // the last count read
    bool reachDone_ = false;
};

// The running stage's share of the time the same stage took at the map's last finished
// build: below 100 while it runs; none without such a time.
std::optional<int> EstimatedPercent(std::uint32_t elapsedMs, std::optional<std::uint32_t> lastMs);

}  // namespace zarnith
