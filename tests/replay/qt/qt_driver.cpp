#include "qt_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "app/scenario/interpreter.h"
#include "window_system.h"

namespace zarnith::replay {
namespace {

// Only a bound against a window that does not answer; nothing is asserted about time.
constexpr int kPatienceMs = 30000;

using scenario::NotFit;
using scenario::Property;
using scenario::StepError;
using scenario::Value;

template <class List>
bool Among(const List& list, const std::string& word) {
    for (const char* item : list)
        if (word == item) return true;
    return false;
}

std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// What a user can reach: on screen, neither it nor a container disabled, and no box of the
// program's waiting in front of the window.
bool Reachable(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && !QApplication::activeModalWidget();
}

// Posted work (a window the view let go, its repaints) runs as the program's loop would run
// it once the input has been handled.
void Settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Where a user presses a check box or an option: its box or circle.
QPoint IndicatorCentre(QWidget* w, bool option) {
    QStyleOptionButton look;
    look.initFrom(w);
    return w->style()
        ->subElementRect(option ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                         &look, w)
        .center();
}

// The screen's pixels of the widget, as it paints itself now.
QImage Pixels(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A box's colour where it shows no text: inside its frame, at the bottom right-hand corner.
Color BoxColour(const std::string& name, QWidget* w) {
    if (!w->isVisible()) throw NotFit{"the colour of " + name + " is not on screen"};
    QWidget* area = w;
    if (auto* list = qobject_cast<QListWidget*>(w)) area = list->viewport();
    const QImage image = Pixels(area);
    const int inset =
        area == w ? w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w) + 2 : 2;
    if (image.width() <= inset || image.height() <= inset)
        throw StepError{name + " has no room to show a colour"};
    const QColor corner = image.pixelColor(image.width() - inset, image.height() - inset);
    const QPalette system = QApplication::palette();
    if (corner == system.color(QPalette::Base)) return kWindowBackground;
    if (corner == system.color(QPalette::Window)) return kButtonFace;
    throw StepError{"the colour of " + name + " is neither window nor buttonface"};
}

// An option's caption: blue pixels, however the font is smoothed, or dark ones, right of
// its circle. Disabled text is drawn grey whatever its colour.
Color CaptionColour(const std::string& name, QWidget* w) {
    if (!w->isVisible() || !w->isEnabled())
        throw NotFit{"the caption of " + name + " is not on screen in colour"};
    QStyleOptionButton look;
    look.initFrom(w);
    const int textLeft =
        w->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &look, w).right() + 2;
    const QImage image = Pixels(w);
    int blue = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(textLeft, 0); x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            const int r = p.red(), g = p.green(), b = p.blue();
            if (b >= 128 && b - std::max(r, g) >= 64) ++blue;
            if (r < 64 && g < 64 && b < 64) ++dark;
        }
    if (blue >= 3) return kBlue;
    if (dark >= 3) return kBlack;
    throw StepError{"the caption of " + name + " is neither blue nor black"};
}

// The row a user sees selected, or -1: of several, the current one while it is selected,
// else the first.
int SelectedRow(QListWidget* list) {
    if (list->currentItem() && list->currentItem()->isSelected()) return list->currentRow();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) return i;
    return -1;
}

}  // namespace

QtDriver::QtDriver() {
    // The program's DoEvents: the window's own events, then the steps that are due.
    machine_.SetEventHook([this] {
        QCoreApplication::processEvents();
        if (onEvents_) onEvents_();
    });
}

QtDriver::~QtDriver() {
    view_.reset();
    Settle();
}

std::string QtDriver::Unfit(const scenario::Words& w) const {
    const std::string& verb = w[0];
    if (verb == "click" && w.size() > 1 && w[1] == "frmMain") return "a click on the window";
    if (verb != "print" || w.size() < 2) return {};
    if (w.size() == 3) {
        static const char* const kHidden[] = {"Tag", "Left", "Top", "Progress"};
        if (Among(kHidden, w[2])) return "the property " + w[2] + " is not on the window";
        if ((w[2] == "Width" || w[2] == "Height") && w[1] != "frmMain")
            return "a control's size is the layout's, scaled: not read off the window";
    }
    return {};
}

frmMain& QtDriver::Form() {
    if (!started_) throw StepError{"the program has not been started"};
    if (Ended()) throw StepError{"the program has ended"};
    return *form_;
}

bool QtDriver::Ended() {
    return started_ && (endedByItself_ || !view_ || !view_->MainWindow());
}

QWidget* QtDriver::WidgetOf(const scenario::Target& t) {
    Form();
    if (t.control.Kind() == ControlKind::Form) return view_->MainWindow();
    QWidget* w = view_->WidgetOf(t.control);
    if (!w) throw StepError{"no widget for " + t.word};
    return w;
}

// The program is gone: what was left of its window goes too.
void QtDriver::Gone() {
    endedByItself_ = true;
    view_.reset();
    Settle();
}

void QtDriver::Input(QWidget* target, const std::function<void()>& deliver) {
    if (target && !Reachable(target)) return;
    try {
        deliver();
        // A button pressed by its access key shows itself pressed for a moment and is
        // clicked after; the step is done once it has been.
        const QPointer<QWidget> main = view_ ? view_->MainWindow() : nullptr;
        auto pressed = [&main] {
            if (!main) return false;
            for (const QAbstractButton* b : main->findChildren<QAbstractButton*>())
                if (b->isDown()) return true;
            return false;
        };
        if (pressed() && !QTest::qWaitFor([&] { return !pressed(); }, kPatienceMs))
            throw StepError{"waited 30 s for a button pressed by its key to be clicked"};
    } catch (const ProgramEnded&) {
        Gone();
        return;
    } catch (const MissingAnswer& missing) {
        throw StepError{missing.what};
    }
    Settle();
}

// As the program's main does: the settings load before the window is made, so that the
// first run's questions come before it.
void QtDriver::Start(const std::string& argument) {
    if (started_ && !Ended()) throw StepError{"the program is already running"};
    view_.reset();
    Settle();
    form_.reset();
    machine_.BeginRun();
    started_ = true;
    endedByItself_ = false;
    form_ = std::make_unique<frmMain>(machine_);
    if (!argument.empty()) form_->SetStartMap(argument);
    view_ = std::make_unique<QtView>(*form_);
    try {
        form_->Load();
    } catch (const ProgramEnded&) {
        Gone();
        return;
    } catch (const MissingAnswer& missing) {
        Gone();
        throw StepError{missing.what};
    }
    view_->Create();
    if (form_->Unloaded()) {
        Gone();
        return;
    }
    view_->Show();
    QWidget* main = view_->MainWindow();
    if (!QTest::qWaitForWindowExposed(main)) throw StepError{"the window is not shown"};
    main->activateWindow();
    if (!QTest::qWaitForWindowActive(main)) throw StepError{"the window does not become active"};
    Settle();
}

void QtDriver::Click(const scenario::Target& t) {
    QWidget* w = WidgetOf(t);
    switch (t.control.Kind()) {
        case ControlKind::TextBox:
        case ControlKind::CommandButton:
            // In the middle, as a user clicks a button or into a box.
            Input(w, [w] { QTest::mouseClick(w, Qt::LeftButton); });
            return;
        case ControlKind::CheckBox:
        case ControlKind::OptionButton: {
            const QPoint at = IndicatorCentre(w, t.control.Kind() == ControlKind::OptionButton);
            Input(w, [w, at] { QTest::mouseClick(w, Qt::LeftButton, {}, at); });
            return;
        }
        default:
            throw NotFit{"a click on " + t.word};
    }
}

// A click on the item's row, the list scrolled to show it as the system scrolls a list to
// an item it is given.
void QtDriver::Select(const scenario::Target& list, int item) {
    auto* view = qobject_cast<QListWidget*>(WidgetOf(list));
    if (!view) throw StepError{list.word + " is not a list on the window"};
    Input(view, [view, item] {
        view->scrollToItem(view->item(item));
        const QRect row = view->visualItemRect(view->item(item));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    });
}

// The click with the key held, as the widget takes it.
void QtDriver::SelectWith(const scenario::Target& list, int item, bool shift) {
    auto* view = qobject_cast<QListWidget*>(WidgetOf(list));
    if (!view) throw StepError{list.word + " is not a list on the window"};
    Input(view, [view, item, shift] {
        view->scrollToItem(view->item(item));
        const QRect row = view->visualItemRect(view->item(item));
        QTest::mouseClick(view->viewport(), Qt::LeftButton,
                          shift ? Qt::ShiftModifier : Qt::ControlModifier, row.center());
    });
}

// Ctrl+A to the list, as the keyboard gives it once the list has the focus.
void QtDriver::SelectAll(const scenario::Target& list) {
    auto* view = qobject_cast<QListWidget*>(WidgetOf(list));
    if (!view) throw StepError{list.word + " is not a list on the window"};
    Input(view, [view] {
        view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    });
}

// A double-click as the mouse makes it: press and release, which select the row, then the
// second press the system turns into a double-click, and its release. Beside the items is
// below the last one.
void QtDriver::DoubleClick(const scenario::Target& list, int item, const std::string& text) {
    auto* view = qobject_cast<QListWidget*>(WidgetOf(list));
    if (!view) throw StepError{list.word + " is not a list on the window"};
    if (!Reachable(view)) return;
    QPoint at;
    if (item >= 0) {
        view->scrollToItem(view->item(item));
        at = view->visualItemRect(view->item(item)).center();
    } else {
        const int rows = view->count();
        const int height = rows > 0 ? view->visualItemRect(view->item(rows - 1)).height()
                                    : view->fontMetrics().height();
        const int below = rows > 0 ? view->visualItemRect(view->item(rows - 1)).bottom() + 1 : 0;
        at = {5, below + height / 2};
        if (at.y() >= view->viewport()->height())
            throw NotFit{"no room beside the items of " + list.word};
    }
    QWidget* area = view->viewport();
    Input(view, [area, at] { QTest::mouseClick(area, Qt::LeftButton, {}, at); });
    if (Ended()) return;
    if (item >= 0 && SelectedRow(view) != item)
        throw StepError{"the click meant for the item " + text + " of " + list.word +
                        " did not select it"};
    Input(view, [area, at] {
        QTest::mouseDClick(area, Qt::LeftButton, {}, at);
        QTest::mouseRelease(area, Qt::LeftButton, {}, at);
    });
}

// The box's text selected as a whole and the text typed over it, key by key; typing nothing
// deletes it.
void QtDriver::Type(const scenario::Target& box, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(box));
    if (!edit) throw StepError{box.word + " is not a text box on the window"};
    Input(edit, [edit, text] {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.empty()) QTest::keyClick(edit, Qt::Key_Backspace);
        // A character beyond ASCII comes as the keyboard's text with a key of its own.
        const QString typed = Q(text);
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const qsizetype length = typed[i].isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
            const QString character = typed.mid(i, length);
            i += length - 1;
            if (character.size() == 1 && character[0].unicode() < 0x80)
                QTest::keyClick(edit, character[0].toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, character, Qt::NoModifier);
        }
    });
}

void QtDriver::Leave(const scenario::Target& box) {
    auto* edit = qobject_cast<QLineEdit*>(WidgetOf(box));
    if (!edit) throw StepError{box.word + " is not a text box on the window"};
    Input(edit, [edit] { QTest::keyClick(edit, Qt::Key_Tab); });
}

void QtDriver::ShowTab(const scenario::Target& strip, int position) {
    auto* tabs = qobject_cast<QTabBar*>(WidgetOf(strip));
    if (!tabs) throw StepError{strip.word + " is not a tab strip on the window"};
    Input(tabs, [tabs, position] {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(position).center());
    });
}

// Keys go to the widget with the focus, as the keyboard sends them.
void QtDriver::Escape() {
    QWidget* main = WidgetOf({Form().window, "frmMain"});
    Input(nullptr, [main] {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : main, Qt::Key_Escape);
    });
}

void QtDriver::Alt(char letter) {
    QWidget* main = WidgetOf({Form().window, "frmMain"});
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    Input(nullptr, [main, lower] {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : main, lower, Qt::AltModifier);
    });
}

// The focus on the option, as Tab or a click leaves it, then the arrow key.
void QtDriver::Arrow(const scenario::Target& option, bool down) {
    QWidget* w = WidgetOf(option);
    if (!w->isVisible() || !w->isEnabled()) throw StepError{option.word + " cannot have the focus"};
    Input(nullptr, [w, down] {
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, down ? Qt::Key_Down : Qt::Key_Up);
    });
}

// Files from the file manager: the drag enters the window, then is dropped in its middle.
void QtDriver::Drop(const std::vector<std::string>& paths) {
    QWidget* main = WidgetOf({Form().window, "frmMain"});
    Input(nullptr, [main, paths] {
        QMimeData data;
        QList<QUrl> urls;
        // The in-memory machine's paths are Windows paths: each goes in as it is, where a
        // local file's path would have a "/" put before it.
        for (const std::string& path : paths) {
            QUrl url;
            url.setScheme(QStringLiteral("file"));
            url.setPath(QString::fromStdString(path));
            urls << url;
        }
        data.setUrls(urls);
        const QPointF middle(main->width() / 2.0, main->height() / 2.0);
        QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(main, &enter);
        if (!enter.isAccepted()) return;
        QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(main, &drop);
    });
}

// The window system's close request, as the title bar's close button makes it.
void QtDriver::Close() {
    QWidget* main = WidgetOf({Form().window, "frmMain"});
    Input(nullptr, [main] { main->windowHandle()->close(); });
}

// The desktop tells the program that another program has taken the focus, then that its
// window has it back.
void QtDriver::Activate() {
    QWidget* main = WidgetOf({Form().window, "frmMain"});
    // The box would take the focus back, and it is the machine's, not a window of the view.
    if (machine_.BoxShowing())
        throw NotFit{"'activate' while the in-memory machine's message box waits"};
    Input(nullptr, [main] {
        if (!FocusMovesTo(nullptr) || !FocusMovesTo(main->windowHandle()))
            throw NotFit{"this Qt has no entry to tell the window of the focus"};
    });
}

Value QtDriver::Read(const scenario::Target& t, Property property) {
    QWidget* w = WidgetOf(t);
    const ControlKind kind = t.control.Kind();
    switch (property) {
        case Property::Value:
            if (auto* box = qobject_cast<QCheckBox*>(w))
                return static_cast<long long>(box->checkState() == Qt::Checked            ? 1
                                              : box->checkState() == Qt::PartiallyChecked ? 2
                                                                                          : 0);
            if (auto* option = qobject_cast<QRadioButton*>(w)) return option->isChecked();
            break;
        case Property::Enabled:
            // Its own state, as the system keeps it for each window.
            return !w->testAttribute(Qt::WA_ForceDisabled);
        case Property::Visible:
            if (kind == ControlKind::Form) return w->isVisible();
            return !w->isHidden();
        case Property::Caption:
            if (kind == ControlKind::Form) return Utf8(w->windowTitle());
            if (auto* button = qobject_cast<QAbstractButton*>(w)) return Utf8(button->text());
            if (auto* label = qobject_cast<QLabel*>(w)) return Utf8(label->text());
            break;
        case Property::Text:
            if (auto* edit = qobject_cast<QLineEdit*>(w)) return Utf8(edit->text());
            if (auto* list = qobject_cast<QListWidget*>(w)) {
                const int row = SelectedRow(list);
                return row < 0 ? std::string() : Utf8(list->item(row)->text());
            }
            break;
        case Property::ListIndex:
            if (auto* list = qobject_cast<QListWidget*>(w))
                return static_cast<long long>(SelectedRow(list));
            break;
        case Property::Selected:
            if (auto* list = qobject_cast<QListWidget*>(w)) {
                std::vector<std::string> items;
                for (int i = 0; i < list->count(); ++i)
                    if (list->item(i)->isSelected()) items.push_back(Utf8(list->item(i)->text()));
                return items;
            }
            break;
        case Property::ListCount:
            if (auto* list = qobject_cast<QListWidget*>(w))
                return static_cast<long long>(list->count());
            break;
        case Property::List:
            if (auto* list = qobject_cast<QListWidget*>(w)) {
                std::vector<std::string> items;
                for (int i = 0; i < list->count(); ++i)
                    items.push_back(Utf8(list->item(i)->text()));
                return items;
            }
            break;
        case Property::Width:
        case Property::Height: {
            if (kind != ControlKind::Form) break;
            // The outer size, frame and all, in twips at the screen's DPI.
            const QRect outer = w->frameGeometry();
            const int pixels = property == Property::Width ? outer.width() : outer.height();
            return static_cast<long long>(std::lround(pixels * 1440.0 / QtView::ScreenDpi()));
        }
        case Property::BackColor:
            if (kind == ControlKind::TextBox || kind == ControlKind::ListBox)
                return BoxColour(t.word, w);
            throw NotFit{"only a box's colour and an option's caption can be seen"};
        case Property::ForeColor:
            if (kind == ControlKind::OptionButton) return CaptionColour(t.word, w);
            throw NotFit{"only a box's colour and an option's caption can be seen"};
        case Property::SelStart:
        case Property::SelLength:
        case Property::SelText: {
            auto* edit = qobject_cast<QLineEdit*>(w);
            if (!edit) break;
            const bool any = edit->hasSelectedText();
            if (property == Property::SelStart)
                return static_cast<long long>(any ? edit->selectionStart()
                                                  : edit->cursorPosition());
            if (property == Property::SelLength)
                return static_cast<long long>(any ? edit->selectionLength() : 0);
            return Utf8(edit->selectedText());
        }
        case Property::SelectedItem:
            if (auto* tabs = qobject_cast<QTabBar*>(w)) {
                // The tab's key is not on the strip: its place names it in the model's list.
                const auto& all = static_cast<const TabStrip&>(t.control).Tabs();
                const int i = tabs->currentIndex();
                if (i >= 0 && i < static_cast<int>(all.size()))
                    return all[static_cast<std::size_t>(i)].key;
                return std::string();
            }
            break;
        case Property::MousePointer:
            return w->cursor().shape() == Qt::WaitCursor ? MousePointer::Hourglass
                                                         : MousePointer::Default;
        case Property::ToolTipText:
            return Utf8(w->toolTip());
        default:
            break;
    }
    throw NotFit{"this property cannot be read off the window"};
}

// The map is always the list's selected entry: read as the user sees it.
std::string QtDriver::MapName() {
    return std::get<std::string>(Read({*Form().lstMap, "lstMap"}, Property::Text));
}

}  // namespace zarnith::replay
