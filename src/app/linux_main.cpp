// zarnith for Linux: the window over Qt Widgets.
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdlib>
#include <string>

#include "app/linux/machine.h"
#include "view/mirror_rules.h"
#include "view/qt/qt_view.h"
#include "window/frm_main.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::unique_ptr<zarnith::Platform> machine = zarnith::MakeLinuxMachine();
    // Qt keeps files of its own (the file dialog's) below $HOME: without one, below the
    // account's home, as Zarnith's settings, never in the root folder.
    if (const char* home = std::getenv("HOME"); !home || !*home) {
        const std::string own = machine->HomeFolder();
        if (!own.empty()) ::setenv("HOME", own.c_str(), 1);
    }
    zarnith::frmMain form(*machine);
    // "zarnith MAP": the map, by its full path, is selected at start.
    if (const QStringList words = QApplication::arguments();
        words.size() > 1 && !words[1].isEmpty())
        form.SetStartMap(QFileInfo(words[1]).absoluteFilePath().toStdString());
    // The settings are loaded before the widgets exist, as on Windows: the first run's
    // dialogs come before the window.
    std::string failure = zarnith::RunEvent([&] { form.Load(); });
    if (!failure.empty()) {
        QMessageBox::information(nullptr, QStringLiteral("Zarnith"),
                                 QString::fromStdString(failure));
        return 1;
    }
    zarnith::QtView view(form);
    view.Create();
    if (form.Unloaded()) return 0;
    view.Show();
    return app.exec();
}
