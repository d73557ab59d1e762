// How a window program under the start-up benchmark says its window is shown: at its first
// paint it writes "s" and its number of child widgets once every one is made (made by
// `makeAll`, for a window that makes some late), one line, to the descriptor the benchmark
// names in ZARNITH_BENCH_FD, and quits.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace zarnith::bench {

class TellShown : public QObject {
  public:
    explicit TellShown(QWidget& window, std::function<void()> makeAll = {})
        : window_(window), makeAll_(std::move(makeAll)) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint && !told_) {
            told_ = true;
            // The first byte stops the clock; the count, which takes a while, comes after it.
            const char* fd = std::getenv("ZARNITH_BENCH_FD");
            const int out = fd ? std::atoi(fd) : -1;
            if (out >= 0 && ::write(out, "s", 1) < 0) std::_Exit(1);
            if (makeAll_) makeAll_();
            const std::string count =
                std::to_string(window_.findChildren<QWidget*>().size()) + "\n";
            if (out >= 0 && ::write(out, count.data(), count.size()) < 0) std::_Exit(1);
            QCoreApplication::quit();
        }
        return false;
    }

  private:
    QWidget& window_;
    std::function<void()> makeAll_;
    bool told_ = false;
};

}  // namespace zarnith::bench
