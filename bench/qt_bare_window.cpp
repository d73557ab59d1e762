// The yardstick for the Linux window's start-up and memory: a Qt window with a given number
// of child widgets (labels, so that fonts are loaded as the real window loads them), shown.
// Usage: qt_bare_window CHILDREN
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdlib>

#include "qt_shown.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int children = argc > 1 ? std::atoi(argv[1]) : 0;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(396, 350);
    for (int i = 0; i < children; ++i) {
        auto* label = new QLabel(QStringLiteral("Label %1").arg(i), &window);
        label->move(4 + (i % 6) * 64, 4 + (i / 6 % 20) * 16);
    }
    zarnith::bench::TellShown tell(window);
    window.show();
    return app.exec();
}
