// How a window program under the start-up benchmark says its window is shown: at its first
// paint it writes "s" and its number of child widgets, one line, to the descriptor the benchmark
// names in ZARNITH_BENCH_FD, and quits.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zarnith::bench {

class TellShown : public QObject {
  public:
    explicit TellShown(QWidget& window) : window_(window) { window.installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint && !told_) {
            told_ = true;
            // The first byte stops the clock; the count, which takes a while, comes after it.
            const std::string line =
                "s" + std::to_string(window_.findChildren<QWidget*>().size()) + "\n";
            if (const char* fd = std::getenv("ZARNITH_BENCH_FD")) {
                const int out = std::atoi(fd);
                if (::write(out, line.data(), 1) < 0 ||
                    ::write(out, line.data() + 1, line.size() - 1) < 0)
                    std::_Exit(1);
            }
            QCoreApplication::quit();
        }
        return false;
    }

  private:
    QWidget& window_;
    bool told_ = false;
};

}  // namespace zarnith::bench
