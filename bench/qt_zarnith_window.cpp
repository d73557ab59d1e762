// The Linux window as zarnith opens it, on the Linux machine: the form loaded from the
// settings file, its widgets made and shown. Run by qt_startup_bench with a home of its own.
#include <QApplication>

#include "platform/posix/posix_platform.h"
#include "qt_shown.h"
#include "view/mirror_rules.h"
#include "view/qt/qt_view.h"
#include "window/frm_main.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zarnith::PosixPlatform platform;
    zarnith::frmMain form(platform);
    if (!zarnith::RunEvent([&] { form.Load(); }).empty()) return 1;
    zarnith::QtView view(form);
    view.Create();
    if (!view.MainWindow()) return 1;
    zarnith::bench::TellShown tell(*view.MainWindow(), [&] {
        for (const zarnith::Control* c : form.AllControls()) view.WidgetOf(*c);
    });
    view.Show();
    return app.exec();
}
