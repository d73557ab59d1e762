#include "runner/stage_progress.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string_view>

#include "options/stage_command.h"

namespace zarnith {
namespace {

// Enough of a line for the lines that matter: bspc's count, q3map2's end of radiosity.
constexpr std::size_t kKeptLine = 64;

// The phase that lights the lightmaps takes most of a Light stage, a bounce's far more than
// the first (measured: 1 s of 3 without bounces, 24 s of 25 in a bounce); vis's flow most of
// a full Vis. The rest are counted as one each.
constexpr unsigned kIlluminate = 8;
constexpr unsigned kBounceIlluminate = 16;
constexpr unsigned kFlow = 8;

bool Has(const std::vector<std::string>& words, std::string_view word) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].size() != word.size()) continue;
        if (std::equal(word.begin(), word.end(), words[i].begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
    }
    return false;
}

// The number after the switch, as q3map2 reads it (atoi): 0 when there is none.
int NumberAfter(const std::vector<std::string>& words, std::string_view word) {
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
        if (words[i] == word) return std::atoi(words[i + 1].c_str());
    return 0;
}

std::vector<unsigned> VisPhases(const std::vector<std::string>& words) {
    // A fast vis is the portal flood alone; -nopassage's flow has no passages to make.
    if (Has(words, "-fast")) return {1};
    if (Has(words, "-nopassage")) return {1, kFlow};
    return {1, 1, kFlow};
}

std::vector<unsigned> Q3Map2LightPhases(const std::vector<std::string>& words) {
    std::vector<unsigned> phases;
    if (Has(words, "-shade") || Has(words, "-shadeangle")) phases.push_back(1);
    if (!Has(words, "-nogrid")) phases.push_back(1);
    phases.push_back(1);  // MapRawLightmap
    if (Has(words, "-dirty")) phases.push_back(1);
    if (Has(words, "-floodlight")) phases.push_back(1);
    phases.insert(phases.end(), {kIlluminate, 1});
    const bool grid = Has(words, "-bouncegrid");
    for (int bounce = NumberAfter(words, "-bounce"); bounce > 0; --bounce) {
        phases.push_back(1);
        if (grid) phases.push_back(1);
        phases.insert(phases.end(), {kBounceIlluminate, 1});
    }
    return phases;
}

bool IsSeconds(std::string_view text) {
    // " (S)": the phase's end, S its whole seconds.
    if (text.size() < 4 || text.substr(0, 2) != " (" || text.back() != ')') return false;
    const std::string_view digits = text.substr(2, text.size() - 3);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "  43.2" as bspc counts its reachability: tenths of a percent; -1 for another text.
int ReachabilityCount(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return -1;
    text.remove_prefix(start);
    const std::size_t dot = text.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 2 != text.size() || dot > 3) return -1;
    int value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == dot) continue;
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

ProgressPlan PlanProgress(const std::string& stage, const std::vector<std::string>& words) {
    if (words.empty()) return {};
    if (stage == "Bspc") return {ProgressPlan::Kind::Bspc};
    const bool q3map2 = IsQ3Map2(words.front());
    if (stage == "Vis") return {ProgressPlan::Kind::Pacifier, VisPhases(words)};
    if (stage == "Light") {
        if (q3map2) return {ProgressPlan::Kind::Pacifier, Q3Map2LightPhases(words)};
        // The 1999 Light: the grid, then the lightmaps.
        if (Has(words, "-nogrid")) return {ProgressPlan::Kind::Pacifier, {kIlluminate}};
        return {ProgressPlan::Kind::Pacifier, {1, kIlluminate}};
    }
    // Bsp prints its pacifiers only with -v, and then not as phases one can count ahead.
    return {};
}

void StageProgress::EndLine() {
    if (plan_.kind == ProgressPlan::Kind::Bspc) {
        const std::string_view line(line_);
        if (!reachability_) {
            reachability_ = line.starts_with("calculating reachability");
        } else if (const int count = ReachabilityCount(line); count >= 0 && !reachDone_) {
            reach_ = std::min(count, 1000);
            told_ = true;
        }
    } else if (plan_.kind == ProgressPlan::Kind::Pacifier) {
        // A pacifier line, or a phase with no work: " (S)" alone.
        if ((tenths_ >= 0 && closing_) || (lineBytes_ <= kKeptLine && IsSeconds(line_))) {
            ++phasesDone_;
            told_ = true;
        } else if (line_.starts_with("No diffuse light to calculate, ending radiosity.")) {
            phasesDone_ = plan_.weights.size();
        }
    }
    line_.clear();
    lineBytes_ = 0;
    tenths_ = -1;
    digits_ = -1;
    dots_ = 0;
    closing_ = false;
    dead_ = false;
}

void StageProgress::Feed(const char* bytes, std::size_t size) {
    if (plan_.kind == ProgressPlan::Kind::None) return;
    const bool pacifier = plan_.kind == ProgressPlan::Kind::Pacifier;
    const char* const end = bytes + size;
    while (bytes < end) {
        // A line at a time: most lines are no pacifier, and are only passed over.
        const char* lf = static_cast<const char*>(std::memchr(bytes, '\n', end - bytes));
        const char* cr =
            static_cast<const char*>(std::memchr(bytes, '\r', (lf ? lf : end) - bytes));
        const char* stop = cr ? cr : lf ? lf : end;
        const std::size_t length = stop - bytes;
        if (lineBytes_ < kKeptLine) line_.append(bytes, std::min(length, kKeptLine - lineBytes_));
        lineBytes_ += length;
        if (pacifier) Scan(bytes, stop);
        if (stop == end) return;
        // bspc's count ends its phase with a line break.
        if (!pacifier && *stop == '\n' && reachability_ && ReachabilityCount(line_) >= 0)
            reachDone_ = told_ = true;
        EndLine();
        bytes = stop + 1;
    }
}

// "N..." again and again, N the tenths done; then " (S)".
void StageProgress::Scan(const char* bytes, const char* end) {
    for (; bytes < end && !dead_ && !closing_; ++bytes) {
        const char c = *bytes;
        if (c >= '0' && c <= '9' && dots_ == 0) {
            digits_ = (digits_ < 0 ? 0 : digits_ * 10) + (c - '0');
            dead_ = digits_ > 10 || (tenths_ < 0 && digits_ != 0);
        } else if (c == '.' && digits_ >= 0 && ++dots_ == 3) {
            tenths_ = digits_;
            told_ = true;
            digits_ = -1;
            dots_ = 0;
        } else if (c == ' ' && digits_ < 0 && dots_ == 0) {
            closing_ = true;
        } else if (c != '.') {
            dead_ = true;
        }
    }
}

std::optional<int> StageProgress::Percent() const {
    if (!told_) return std::nullopt;
    if (plan_.kind == ProgressPlan::Kind::Bspc) return reachDone_ ? 100 : reach_ / 10;
    const std::vector<unsigned>& w = plan_.weights;
    const unsigned total = std::accumulate(w.begin(), w.end(), 0u);
    if (phasesDone_ >= w.size() || total == 0) return 100;
    const unsigned done = std::accumulate(w.begin(), w.begin() + phasesDone_, 0u);
    const int tenths = dead_ || tenths_ < 0 ? 0 : std::min(tenths_, 10);
    return static_cast<int>((done * 10 + w[phasesDone_] * tenths) * 100 / (total * 10));
}

std::optional<int> EstimatedPercent(std::uint32_t elapsedMs, std::optional<std::uint32_t> lastMs) {
    if (!lastMs) return std::nullopt;
    if (*lastMs == 0) return 99;
    return static_cast<int>(std::min<std::uint64_t>(99, std::uint64_t{elapsedMs} * 100 / *lastMs));
}

}  // namespace zarnith
