#include "view/qt/qt_desktop_host.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

namespace zarnith {
namespace {

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The window's texts break lines as Windows does.
QString Lines(const std::string& text) {
    QString out = Q(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

QWidget* Owner() {
    // Null when neither exists; the dialog then simply has no parent.
    if (QWidget* active = QApplication::activeWindow()) return active;
    return QApplication::activeModalWidget();
}

// The folder a dialog opens in: the one given, or the folder of the file given, or the
// nearest folder above them that exists; the home folder when none is given, never the
// folder Zarnith happened to be started in.
QString StartFolder(const std::string& initDir) {
    if (initDir.empty()) return QDir::homePath();
    QFileInfo given(Q(initDir));
    while (!given.isDir()) {
        const QString above = given.absolutePath();
        if (above == given.absoluteFilePath()) return QDir::homePath();
        given = QFileInfo(above);
    }
    return given.absoluteFilePath();
}

// Linux games keep their data in folders of the home folder whose names begin with a dot
// (~/.q3a, ~/.openarena), which the dialogs would hide: shown, and those there are offered
// beside the dialog's other places.
void ShowGameDataFolders(QFileDialog& dialog) {
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    QList<QUrl> places = dialog.sidebarUrls();
    for (const char* name : {".q3a", ".openarena"}) {
        const QString folder = QDir::home().filePath(QLatin1String(name));
        const QUrl place = QUrl::fromLocalFile(folder);
        if (QFileInfo(folder).isDir() && !places.contains(place)) places << place;
    }
    dialog.setSidebarUrls(places);
}

}  // namespace

void QtDesktopHost::DoEvents() {
    // Handlers of waiting events run inside this call, so the caller must expect the model to have
    // changed when it returns.
    QCoreApplication::processEvents();
}

MsgBoxResult QtDesktopHost::MsgBox(const std::string& text, MsgBoxButtons buttons,
                                   const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, Q(title), Lines(text), QMessageBox::NoButton, Owner());
    if (buttons == MsgBoxButtons::OK) {
        box.setDefaultButton(box.addButton(QMessageBox::Ok));
        box.exec();
        return MsgBoxResult::OK;
    }
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    // The default takes Enter and the focus.
    box.setDefaultButton(buttons == MsgBoxButtons::YesNoDefaultNo ? no : yes);
    box.exec();
    // Anything but Yes counts as No, so closing the box never agrees to the question.
    return box.clickedButton() == yes ? MsgBoxResult::Yes : MsgBoxResult::No;
}

QStringList QtDesktopHost::NameFilters(const std::string& filter) {
    QStringList filters;
    const QStringList parts = Q(filter).split(u'|');
    // Descriptions stand at even places and patterns after them; a last part without a partner is
    // dropped. "Text|*.txt;*.log|All|*" gives "Text (*.txt *.log)" and "All (*)". An empty filter
    // is one part alone, so the list stays empty and ShowOpen sets no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) pattern = pattern.trimmed();
        filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

OpenFileResult QtDesktopHost::ShowOpen(const OpenFileRequest& request) {
    QFileDialog dialog(Owner(), Q(request.dialogTitle), StartFolder(request.initDir));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    ShowGameDataFolders(dialog);
    const QStringList filters = NameFilters(request.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.fileName.empty()) dialog.selectFile(Q(request.fileName));
    OpenFileResult result;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
    result.kind = OpenFileResult::Kind::Chosen;
    result.fileName = dialog.selectedFiles().front().toStdString();
    return result;
}

OpenFileResult QtDesktopHost::ShowFolder(const FolderRequest& request) {
    QFileDialog dialog(Owner(), Q(request.dialogTitle), StartFolder(request.initDir));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    ShowGameDataFolders(dialog);
    OpenFileResult result;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
    result.kind = OpenFileResult::Kind::Chosen;
    result.fileName = QDir::cleanPath(dialog.selectedFiles().front()).toStdString();
    return result;
}

// The tools' output lines up in columns: a fixed-pitch font, and lines that do not wrap.
bool QtDesktopHost::ShowText(const std::string& title, const std::string& text) {
    QDialog dialog(Owner());
    dialog.setWindowTitle(Q(title));
    auto* view = new QPlainTextEdit(Lines(text), &dialog);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view);
    layout->addWidget(buttons);
    dialog.resize(view->fontMetrics().averageCharWidth() * 100, view->fontMetrics().height() * 30);
    dialog.exec();
    return true;
}

}  // namespace zarnith
