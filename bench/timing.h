// The clock, the middle of a run's measures, and a ratio of two sides measured in turn, the
// same for every benchmark.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace zarnith::bench {

// Seconds on the steady clock.
inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The value below which a share q of the measures lie, between neighbours.
inline double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, v.size() - 1);
    return v[below] + (v[above] - v[below]) * (at - static_cast<double>(below));
}

// One side against its yardstick, one pair a round: the ratio of each round, its median and
// the range of the middle half. A verdict is settled when that range is no wider than the
// margin between the median and the target; a target of 0 judges nothing.
class Ratio {
  public:
    explicit Ratio(double target = 0) : target_(target) {}

    void Add(double side, double yardstick) {
        sides_.push_back(side);
        yardsticks_.push_back(yardstick);
        ratios_.push_back(side / yardstick);
    }
    int Rounds() const { return static_cast<int>(ratios_.size()); }
    double Side() const { return bench::Median(sides_); }
    double Yardstick() const { return bench::Median(yardsticks_); }
    double Median() const { return bench::Median(ratios_); }
    double Low() const { return Quantile(ratios_, 0.25); }
    double High() const { return Quantile(ratios_, 0.75); }
    double Spread() const { return High() - Low(); }
    double Margin() const { return std::abs(Median() - target_); }
    bool Settled() const { return target_ == 0 || Spread() <= Margin(); }

    // "ratio 1.23 (target <= 1.3; middle half 1.20-1.27 over 15 rounds)", and a warning when
    // the spread is larger than the margin it judges.
    std::string Text() const {
        char text[256];
        std::string target = "no target";
        if (target_ != 0) {
            std::snprintf(text, sizeof text, "target <= %g", target_);
            target = text;
        }
        std::snprintf(text, sizeof text, "ratio %.2f (%s; middle half %.2f-%.2f over %d rounds)",
                      Median(), target.c_str(), Low(), High(), Rounds());
        std::string line = text;
        if (!Settled()) {
            std::snprintf(text, sizeof text,
                          "\n  ! its spread %.3f is larger than the margin %.3f it judges: not "
                          "settled on this machine now",
                          Spread(), Margin());
            line += text;
        }
        return line;
    }

  private:
    double target_;
    std::vector<double> sides_, yardsticks_, ratios_;
};

// Runs round(yardstickFirst) at least `least` times and on, up to `most`, until every ratio's
// verdict is settled. The two sides take turns at going first, so that neither always meets a
// machine the other has just warmed or loaded.
template <class Round>
void Alternate(int least, int most, std::initializer_list<const Ratio*> ratios, Round round) {
    for (int i = 0; i < most; ++i) {
        round(i % 2 == 1);
        if (i + 1 < least) continue;
        bool settled = true;
        for (const Ratio* ratio : ratios) settled = settled && ratio->Settled();
        if (settled) break;
    }
}

}  // namespace zarnith::bench
