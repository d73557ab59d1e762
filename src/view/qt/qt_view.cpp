#include "view/qt/qt_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTextCursor>
#include <QTextOption>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "view/mirror_rules.h"

// The picture and the icon are linked into the view's library, which must say so.
static void InitResources() {
    Q_INIT_RESOURCE(zarnith);
}

namespace zarnith {
namespace {

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A label without a control to reach shows its caption as the system's static does: "&"
// marks nothing visible and "&&" is one "&".
QString WithoutMnemonic(const QString& caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

bool HasMnemonic(const std::string& caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&') return true;
        ++i;
    }
    return false;
}

// A multi-line box's text as the model holds it, its lines "\r\n" apart as on Windows,
// and as Qt holds it, "\n" apart.
QString QtLines(const std::string& text) {
    return Q(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string ModelLines(const QString& text) {
    return QString(text).replace(u'\n', QStringLiteral("\r\n")).toStdString();
}

// A position in the model's text in Qt's: each "\r\n" before it is one character there.
int QtPosition(const std::string& text, int units) {
    const QString model = Q(text);
    const int end = std::min<int>(units, static_cast<int>(model.size()));
    return end - static_cast<int>(model.left(end).count(QStringLiteral("\r\n")));
}

int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

// A press into a box that has not the focus only gives it the focus, so that the selection
// made on the focus stays; the box tells when it has taken the focus. The application gives
// the focus before the press that caused it reaches the box.
class ModelLineEdit : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;
    std::function<void()> onFocusIn;
    std::function<void()> onFocusOut;

  protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        focusedByPress_ = event->reason() == Qt::MouseFocusReason;
        if (onFocusIn) onFocusIn();
    }
    void focusOutEvent(QFocusEvent* event) override {
        focusedByPress_ = false;
        QLineEdit::focusOutEvent(event);
        // Only for another control of the window: the focus that goes to another program,
        // or to a message box or a menu, comes back to the box.
        const Qt::FocusReason reason = event->reason();
        if (onFocusOut && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            reason != Qt::MenuBarFocusReason)
            onFocusOut();
    }
    void mousePressEvent(QMouseEvent* event) override {
        const bool focusing = focusedByPress_ || !hasFocus();
        focusedByPress_ = false;
        if (focusing && event->button() == Qt::LeftButton) {
            if (!hasFocus()) setFocus(Qt::MouseFocusReason);
            focusedByPress_ = false;  // the focus just given marked it again
            return;
        }
        QLineEdit::mousePressEvent(event);
    }
    // Alt with a letter that no caption marks reaches the box: as in the Windows window, it
    // types nothing.
    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers mods = event->modifiers();
        if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !event->text().isEmpty()) {
            event->ignore();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

  private:
    bool focusedByPress_ = false;
};

// A tab as wide as its caption and the system tab control's padding (6 pixels a side at
// 96 DPI): the style's wider padding would push the last of seven tabs off the strip.
class TabPadding : public QProxyStyle {
  public:
    explicit TabPadding(QObject* owner) : QProxyStyle(QApplication::style()->name()) {
        setParent(owner);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return QtView::Scaled(12);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A check box or option button square as high as the control at most: the style's own may be
// a pixel higher than the system's (13 pixels at 96 DPI) that the layout gives it, and would
// lose its bottom edge.
class WholeIndicators : public QProxyStyle {
  public:
    WholeIndicators() : QProxyStyle(QApplication::style()->name()) { setParent(qApp); }
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const int own = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
            case PM_ExclusiveIndicatorWidth:
            case PM_ExclusiveIndicatorHeight:
                return widget ? std::min(own, widget->height()) : own;
            default:
                return own;
        }
    }
};

// A press anywhere in the box takes, as in the system's check box and option button, not
// only one on the square and the caption.
template <class Button>
class WholeButton : public Button {
  public:
    using Button::Button;

  protected:
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

// One for every window: owned by the application, which outlives every widget that uses it.
QStyle* WholeIndicatorStyle() {
    static QStyle* const style = new WholeIndicators();
    return style;
}

}  // namespace

QtView::QtView(frmMain& form) : form_(form) {}

QtView::~QtView() {
    for (Control* c : form_.AllControls()) c->SetObserver(nullptr);
    delete main_.data();
}

int QtView::ScreenDpi() {
    static const int dpi = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        int value = screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int QtView::Scaled(int pixels) {
    return MulDiv(pixels, ScreenDpi(), 96);
}

QWidget* QtView::Made(const Control& control) const {
    auto found = positions_.find(&control);
    return found == positions_.end() ? nullptr : widgets_[found->second].data();
}

QWidget* QtView::WidgetOf(const Control& control) {
    if (!Made(control)) MakeRest();
    return Made(control);
}

Control* QtView::ControlOf(QObject* object) const {
    for (std::size_t i = 0; i < widgets_.size(); ++i)
        if (widgets_[i] && widgets_[i].data() == object) return form_.AllControls()[i];
    return nullptr;
}

namespace {

// One of the window's own pictures, read as the format it is in (Qt reads PNG and BMP
// itself): a reader left to tell the format loads every image plugin to ask it.
QPixmap Picture(const QString& path, const char* format) {
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace

void QtView::Create() {
    InitResources();
    const auto& all = form_.AllControls();
    widgets_.assign(all.size(), nullptr);
    for (std::size_t i = 0; i < all.size(); ++i) positions_[all[i]] = i;
    // What lies on a hidden page waits until the window has been painted, or until the page
    // is shown or its widgets are asked for: a tenth of the start-up, and none of it on
    // screen before.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!OnHiddenPage(*all[i])) CreateWidget(i);
    ApplyStacking();
    ApplyTabOrder();
    ApplyBuddies();
    for (Control* c : all) c->SetObserver(this);
    if (!main_) return;
    main_->installEventFilter(this);
    // Files dragged from the file manager.
    main_->setAcceptDrops(true);
    ApplyShortcuts();
}

// Every widget not made yet; those made stacked, and visited by Tab, as if all had been made
// at once.
void QtView::MakeRest() {
    if (!main_) return;
    const auto& all = form_.AllControls();
    bool made = false;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!widgets_[i]) {
            CreateWidget(i);
            made = made || widgets_[i];
        }
    if (!made) return;
    for (Control* c : all)
        if (QWidget* w = c->Container() ? Made(*c) : nullptr) w->raise();
    ApplyStacking();
    ApplyTabOrder();
    ApplyBuddies();
}

bool QtView::AllMade() const {
    const auto& all = form_.AllControls();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!widgets_[i] && all[i]->Kind() != ControlKind::CommonDialog && all[i]->Container())
            return false;
    return true;
}

// A page goes just above the strip it lies over and below what came after the strip.
void QtView::ApplyStacking() {
    for (Control* c : form_.AllControls()) {
        const Control* strip = StripUnder(*c);
        QWidget* page = Made(*c);
        if (!strip || !page) continue;
        const auto& siblings = c->Container()->Children();
        auto after = std::find(siblings.begin(), siblings.end(), strip);
        for (++after; after != siblings.end(); ++after) {
            if (*after == c) break;
            if (StripUnder(**after) == strip) continue;
            if (QWidget* above = Made(**after)) {
                page->stackUnder(above);
                break;
            }
        }
    }
}

void QtView::ApplyShortcuts() {
    // Esc and Enter press the cancel and default buttons while they are shown.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), main_);
    connect(escape, &QShortcut::activated, this, [this] {
        if (CommandButton* button = KeyButton(form_, true)) Dispatch([&] { button->UserClick(); });
    });
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), main_);
        connect(enter, &QShortcut::activated, this, [this] {
            if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget())) {
                focused->click();
                return;
            }
            if (CommandButton* button = KeyButton(form_, false))
                Dispatch([&] { button->UserClick(); });
        });
    }
    // Back from another program; while one of the program's own boxes waits, the box is
    // what becomes active, not the window.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive || !main_ || !main_->isVisible()) return;
        if (QApplication::activeModalWidget()) return;
        Dispatch([&] { form_.window.UserActivate(); });
    });
}

void QtView::Show() {
    if (!main_) return;
    main_->show();
    // Only now is the window manager's frame known.
    ApplyFormSize();
    // Centred in the screen's work area, as on Windows.
    if (QScreen* screen = main_->screen()) {
        QRect work = screen->availableGeometry();
        QRect outer = main_->frameGeometry();
        main_->move(work.left() + (work.width() - outer.width()) / 2,
                    work.top() + (work.height() - outer.height()) / 2);
    }
    if (QWidget* first = main_->nextInFocusChain(); first && first != main_)
        for (QWidget* w = first; w != main_; w = w->nextInFocusChain())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
}

void QtView::CreateWidget(std::size_t position) {
    Control& c = *form_.AllControls()[position];
    if (c.Kind() == ControlKind::Form) {
        main_ = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        main_->setObjectName(Q(c.FullName()));
        main_->setWindowTitle(Q(c.Caption()));
        QIcon icon;
        for (const char* size : {"32", "16"})
            icon.addPixmap(Picture(QStringLiteral(":/zarnith/zarnith-%1.png").arg(size), "png"));
        main_->setWindowIcon(icon);
        widgets_[position] = main_;
        ApplyColors(c);
        ApplyFormSize();
        return;
    }
    if (c.Kind() == ControlKind::CommonDialog || !c.Container()) return;
    QWidget* parent = Made(*c.Container());
    if (!parent) return;

    QWidget* w = nullptr;
    switch (c.Kind()) {
        case ControlKind::Label: {
            auto* label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(c.WordWrap());
            Qt::Alignment align =
                c.GetAlignment() == Alignment::Center ? Qt::AlignHCenter : Qt::AlignLeft;
            label->setAlignment(align | Qt::AlignTop);
            w = label;
            break;
        }
        case ControlKind::CommandButton: {
            auto* button = new QPushButton(parent);
            button->setAutoDefault(false);
            button->setDefault(static_cast<CommandButton&>(c).isDefault);
            connect(button, &QPushButton::clicked, this,
                    [this, &c] { Dispatch([&] { c.UserClick(); }); });
            w = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new WholeButton<QCheckBox>(parent);
            box->setStyle(WholeIndicatorStyle());
            box->setTristate(true);
            // The box toggles itself; the model decides and the box then shows its Value.
            connect(box, &QCheckBox::clicked, this, [this, &c] {
                Dispatch([&] { c.UserClick(); });
                ApplyValue(c);
            });
            w = box;
            break;
        }
        case ControlKind::OptionButton: {
            auto* option = new WholeButton<QRadioButton>(parent);
            option->setStyle(WholeIndicatorStyle());
            // The options of one container exclude one another, as in the model: the arrow
            // keys then choose within them (Qt moves among a container's exclusive buttons).
            option->setAutoExclusive(true);
            connect(option, &QRadioButton::clicked, this, [this, &c] {
                Dispatch([&] { c.UserClick(); });
                ApplyValue(c);
            });
            w = option;
            break;
        }
        case ControlKind::TextBox: {
            auto& box = static_cast<TextBox&>(c);
            if (box.MultiLine()) {
                auto* lines = new QPlainTextEdit(parent);
                if (box.WordWrap()) {
                    // A word longer than the box's width is broken where it reaches the edge.
                    // The scroll bar always there: one coming and going would change the width
                    // and the rows the lines take after the box has scrolled to its caret.
                    lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                    lines->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                    lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                } else {
                    lines->setLineWrapMode(QPlainTextEdit::NoWrap);
                }
                // Tab goes on to the next control, as the dialog manager takes it from a box.
                lines->setTabChangesFocus(true);
                lines->setReadOnly(box.Locked());
                lines->setPlainText(QtLines(box.Text()));
                connect(lines, &QPlainTextEdit::textChanged, this, [this, &box, lines] {
                    if (mirroring_) return;
                    const std::string typed = ModelLines(lines->toPlainText());
                    Dispatch([&] { box.UserType(typed); });
                    if (box.Text() != typed) ApplyText(box);
                });
                w = lines;
                break;
            }
            auto* edit = new ModelLineEdit(parent);
            edit->setText(Q(box.Text()));
            if (box.MaxLength() > 0) edit->setMaxLength(box.MaxLength());
            edit->onFocusIn = [this, &box] { Dispatch([&] { box.UserFocus(); }); };
            edit->onFocusOut = [this, &box] { Dispatch([&] { box.UserLeave(); }); };
            connect(edit, &QLineEdit::textEdited, this, [this, &box, edit](const QString& text) {
                if (mirroring_) return;
                std::string typed = text.toStdString();
                Dispatch([&] { box.UserType(typed); });
                if (box.Text() != typed) ApplyText(box);
            });
            w = edit;
            break;
        }
        case ControlKind::ListBox: {
            auto& list = static_cast<ListBox&>(c);
            auto* view = new QListWidget(parent);
            view->setSelectionMode(list.ExtendedSelection() ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
            view->setUniformItemSizes(true);
            // The selection, not the current row: a list that takes the focus makes its
            // first row current without selecting it, and the system's list selects nothing.
            connect(view, &QListWidget::itemSelectionChanged, this, [this, &list, view] {
                if (mirroring_) return;
                if (list.ExtendedSelection()) {
                    // Made with Ctrl, Shift and Ctrl+A as the widget makes it: the model
                    // takes what it shows.
                    std::vector<int> rows;
                    for (QListWidgetItem* item : view->selectedItems())
                        rows.push_back(view->row(item));
                    std::sort(rows.begin(), rows.end());
                    const int caret = view->currentRow();
                    Dispatch([&] { list.UserSetSelection(rows, caret); });
                    ApplyListIndex(list);
                    return;
                }
                const QList<QListWidgetItem*> selected = view->selectedItems();
                const int row = selected.isEmpty() ? -1 : view->row(selected.front());
                // A click on the item already selected tells the model nothing.
                if (row >= 0 && row != list.ListIndex()) Dispatch([&] { list.UserSelect(row); });
                ApplyListIndex(list);
            });
            view->viewport()->installEventFilter(this);
            w = view;
            break;
        }
        case ControlKind::Panel:
            w = new QWidget(parent);
            w->setAutoFillBackground(true);
            break;
        case ControlKind::Image: {
            auto* picture = new QLabel(parent);
            picture->setScaledContents(true);
            if (static_cast<Image&>(c).pictureResource == 1)
                picture->setPixmap(Picture(QStringLiteral(":/zarnith/logo.bmp"), "bmp"));
            w = picture;
            break;
        }
        case ControlKind::TabStrip: {
            auto& strip = static_cast<TabStrip&>(c);
            auto* tabs = new QTabBar(parent);
            // Tabs as wide as their captions, so that all seven fit without scroll arrows.
            tabs->setExpanding(false);
            tabs->setUsesScrollButtons(false);
            tabs->setStyle(new TabPadding(tabs));
            for (const Tab& tab : strip.Tabs()) tabs->addTab(Q(tab.caption));
            connect(tabs, &QTabBar::currentChanged, this, [this, &strip](int index) {
                if (mirroring_) return;
                Dispatch([&] { strip.UserSelect(index + 1); });
                ApplySelectedTab(strip);
            });
            w = tabs;
            break;
        }
        case ControlKind::Form:
        case ControlKind::CommonDialog:
            return;
    }
    widgets_[position] = w;
    w->setObjectName(Q(c.FullName()));
    w->setFont(FontOf(c.GetFont()));
    w->setEnabled(c.Enabled());
    if (!c.ToolTipText().empty()) w->setToolTip(Q(c.ToolTipText()));
    ApplyColors(c);
    ApplyCaption(c);
    ApplyValue(c);
    if (c.Kind() == ControlKind::ListBox) ApplyItems(static_cast<ListBox&>(c));
    if (c.Kind() == ControlKind::TabStrip) ApplySelectedTab(static_cast<TabStrip&>(c));
    ApplyBounds(c);
    // Shown once it has its bounds: a widget shown without them first works out a size of
    // its own from its font, to be thrown away.
    w->setVisible(c.Visible() && !CutByEdge(c));
    if (form_.cmdCancel == &c) w->setCursor(Qt::BusyCursor);
}

// Tab visits the controls as the Win32 dialog manager does: the focus order of the model.
void QtView::ApplyTabOrder() {
    QWidget* previous = nullptr;
    for (Control* c : FocusOrder(form_)) {
        QWidget* w = Made(*c);
        if (!w || c->Kind() == ControlKind::Panel) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// A label's access key moves the focus to the control after it.
void QtView::ApplyBuddies() {
    std::vector<Control*> order = FocusOrder(form_);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i]->Kind() != ControlKind::Label || !HasMnemonic(order[i]->Caption())) continue;
        auto* label = qobject_cast<QLabel*>(Made(*order[i]));
        for (std::size_t j = i + 1; label && j < order.size(); ++j) {
            QWidget* next = Made(*order[j]);
            if (next && (next->focusPolicy() & Qt::TabFocus)) {
                label->setBuddy(next);
                break;
            }
        }
        ApplyCaption(*order[i]);
    }
}

void QtView::Changed(Control& control, Property property) {
    if (Made(control))
        MirrorChange(*this, control, property);
    else if (property == Property::Visible && !OnHiddenPage(control))
        MakeRest();
}

void QtView::ApplyEnabled(Control& control) {
    Made(control)->setEnabled(control.Enabled());
}

void QtView::ApplyVisible(Control& control) {
    Made(control)->setVisible(control.Visible() && !CutByEdge(control));
}

void QtView::ApplyMoved(Control& control) {
    ApplyBounds(control);
    if (control.Kind() != ControlKind::Form) ApplyVisible(control);
}

void QtView::ApplyToolTip(Control& control) {
    Made(control)->setToolTip(Q(control.ToolTipText()));
}

void QtView::ApplyMaxLength(TextBox& box) {
    // A multi-line box has no limit of its own: the model cuts what would go beyond it.
    auto* edit = qobject_cast<QLineEdit*>(Made(box));
    const int length = box.MaxLength();
    if (edit) edit->setMaxLength(length > 0 ? length : 32767);
}

void QtView::ApplyLocked(TextBox& box) {
    if (auto* edit = qobject_cast<QLineEdit*>(Made(box))) edit->setReadOnly(box.Locked());
    if (auto* lines = qobject_cast<QPlainTextEdit*>(Made(box))) lines->setReadOnly(box.Locked());
}

void QtView::ApplyFormSize() {
    if (!main_) return;
    // The outer size includes the frame, as on Windows; offscreen there is none.
    QSize frame = main_->frameGeometry().size() - main_->geometry().size();
    if (!main_->isVisible()) frame = {0, 0};
    int width = MulDiv(form_.window.WidthTwips(), ScreenDpi(), 1440) - frame.width();
    int height = MulDiv(form_.window.HeightTwips(), ScreenDpi(), 1440) - frame.height();
    main_->setFixedSize(width, height);
    for (Control* c : form_.window.Children())
        if (QWidget* w = Made(*c)) w->setVisible(c->Visible() && !CutByEdge(*c));
}

// The heights were chosen for Windows' frame, where the window's bottom edge cuts no control;
// a thinner frame would leave a row half in view (the strip, in the short window of a batch
// build), which is shown whole or not at all.
bool QtView::CutByEdge(const Control& control) const {
    if (!main_ || control.Container() != &form_.window) return false;
    const int top = Scaled(control.Top()), height = main_->height();
    return top < height && top + Scaled(control.Height()) > height;
}

void QtView::ApplyBounds(Control& control) {
    if (control.Kind() == ControlKind::Form) {
        ApplyFormSize();
        return;
    }
    QWidget* w = Made(control);
    if (!w) return;
    int width = Scaled(control.Width()), height = Scaled(control.Height());
    if (control.Kind() == ControlKind::Label && control.AutoSize()) {
        // Fits the caption; the model keeps the size it was given.
        QFontMetrics metrics(w->font());
        int flags =
            Qt::TextShowMnemonic | (control.WordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine);
        QRect r = metrics.boundingRect(QRect(0, 0, width, 0), flags, Q(control.Caption()));
        width = r.width();
        height = std::max(r.height(), metrics.height());
    }
    w->setGeometry(Scaled(control.Left()), Scaled(control.Top()), width, height);
    if (control.Kind() == ControlKind::Label && control.EndEllipsis()) ApplyCaption(control);
}

void QtView::ApplyCaption(Control& control) {
    QWidget* w = Made(control);
    if (!w) return;
    QString caption = Q(control.Caption());
    switch (control.Kind()) {
        case ControlKind::Form:
            w->setWindowTitle(caption);
            break;
        case ControlKind::CommandButton:
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
            // Qt marks access keys as the system does: "&" before the letter, "&&" for "&".
            static_cast<QAbstractButton*>(w)->setText(caption);
            break;
        case ControlKind::Label: {
            auto* label = static_cast<QLabel*>(w);
            if (!label->buddy()) caption = WithoutMnemonic(caption);
            if (control.EndEllipsis())
                caption =
                    QFontMetrics(label->font()).elidedText(caption, Qt::ElideRight, label->width());
            label->setText(caption);
            if (control.AutoSize()) ApplyBounds(control);
            break;
        }
        default:
            break;
    }
}

void QtView::ApplyText(TextBox& box) {
    if (auto* lines = qobject_cast<QPlainTextEdit*>(Made(box))) {
        const QString text = QtLines(box.Text());
        if (lines->toPlainText() == text) return;
        mirroring_ = true;
        lines->setPlainText(text);
        mirroring_ = false;
        ApplySelection(box);
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(Made(box));
    if (!edit) return;
    QString text = Q(box.Text());
    if (edit->text() == text) return;
    mirroring_ = true;
    edit->setText(text);
    mirroring_ = false;
    // A text set by code has the caret before it, as the model says and the Win32 box does.
    ApplySelection(box);
}

void QtView::ApplySelection(TextBox& box) {
    if (auto* lines = qobject_cast<QPlainTextEdit*>(Made(box))) {
        // The caret's line brought into view, as the native box scrolls to its caret.
        QTextCursor cursor = lines->textCursor();
        cursor.setPosition(QtPosition(box.Text(), box.SelStart() + box.SelLength()));
        cursor.setPosition(QtPosition(box.Text(), box.SelStart()), QTextCursor::KeepAnchor);
        lines->setTextCursor(cursor);
        lines->ensureCursorVisible();
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(Made(box));
    if (!edit) return;
    // The caret at the selection's start: a number wider than its box shows from its first
    // digits, which a caret at the end would scroll out of view.
    if (box.SelLength() > 0)
        edit->setSelection(box.SelStart() + box.SelLength(), -box.SelLength());
    else
        edit->setCursorPosition(box.SelStart());
}

void QtView::ApplyValue(Control& control) {
    QWidget* w = Made(control);
    if (!w) return;
    if (control.Kind() == ControlKind::CheckBox) {
        int value = static_cast<CheckBox&>(control).Value();
        static_cast<QCheckBox*>(w)->setCheckState(value == 1   ? Qt::Checked
                                                  : value == 2 ? Qt::PartiallyChecked
                                                               : Qt::Unchecked);
    } else if (control.Kind() == ControlKind::OptionButton) {
        // The model chooses, and may leave a group without a choice, which an exclusive button
        // alone would refuse.
        for (OptionButton* member : OptionGroup(static_cast<OptionButton&>(control))) {
            auto* option = static_cast<QRadioButton*>(Made(*member));
            if (!option) continue;
            if (option->isChecked() != member->Value()) {
                option->setAutoExclusive(false);
                option->setChecked(member->Value());
                option->setAutoExclusive(true);
            }
            // A group is one Tab stop, its chosen member: Tab enters it there.
            option->setFocusPolicy(OptionTabStop(*member) ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }
}

void QtView::ApplyItems(ListBox& list) {
    auto* view = qobject_cast<QListWidget*>(Made(list));
    if (!view) return;
    QStringList items;
    items.reserve(static_cast<qsizetype>(list.Items().size()));
    for (const std::string& item : list.Items()) items << Q(item);
    mirroring_ = true;
    view->clear();
    view->addItems(items);
    mirroring_ = false;
    ApplyListIndex(list);
}

void QtView::ApplyListIndex(ListBox& list) {
    auto* view = qobject_cast<QListWidget*>(Made(list));
    if (!view) return;
    mirroring_ = true;
    if (list.ExtendedSelection()) {
        QItemSelectionModel* model = view->selectionModel();
        QItemSelection selection;
        for (int i : list.SelectedIndices()) {
            const QModelIndex at = view->model()->index(i, 0);
            selection.select(at, at);
        }
        model->select(selection, QItemSelectionModel::ClearAndSelect);
        if (list.ListIndex() >= 0)
            model->setCurrentIndex(view->model()->index(list.ListIndex(), 0),
                                   QItemSelectionModel::NoUpdate);
    } else if (list.ListIndex() < 0) {
        view->setCurrentRow(-1);
        view->clearSelection();
    } else {
        view->setCurrentRow(list.ListIndex());
    }
    mirroring_ = false;
}

void QtView::ApplySelectedTab(TabStrip& strip) {
    auto* tabs = qobject_cast<QTabBar*>(Made(strip));
    if (!tabs) return;
    mirroring_ = true;
    tabs->setCurrentIndex(strip.SelectedIndex() - 1);
    mirroring_ = false;
}

// System colours follow the user's palette, the roles standing for the system's indexes.
QColor QtView::ColorOf(Color color) const {
    if (!color.isSystem)
        return QColor(static_cast<int>(color.value & 0xFF),
                      static_cast<int>((color.value >> 8) & 0xFF),
                      static_cast<int>((color.value >> 16) & 0xFF));
    const QPalette palette = QApplication::palette();
    switch (color.value) {
        case kSysColorWindow:
            return palette.color(QPalette::Base);
        case kSysColorWindowText:
            return palette.color(QPalette::Text);
        case kSysColorButtonText:
            return palette.color(QPalette::ButtonText);
        case kSysColorHighlight:
            return palette.color(QPalette::Highlight);
        case kSysColorHighlightText:
            return palette.color(QPalette::HighlightedText);
        case kSysColorButtonFace:
        default:
            return palette.color(QPalette::Window);
    }
}

void QtView::ApplyColors(Control& control) {
    QWidget* w = Made(control);
    if (!w) return;
    QPalette palette = w->palette();
    QColor fore = ColorOf(control.ForeColor()), back = ColorOf(control.BackColor());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Active, role, fore),
            palette.setColor(QPalette::Inactive, role, fore);
    switch (control.Kind()) {
        case ControlKind::Label:
            // A label shows its container through it, unless it is marked in the selection's
            // colour.
            w->setAutoFillBackground(control.BackColor() == kHighlight);
            palette.setColor(QPalette::Window, back);
            break;
        case ControlKind::TextBox:
        case ControlKind::ListBox:
            palette.setColor(QPalette::Base, back);
            break;
        case ControlKind::Form:
        case ControlKind::Panel:
            palette.setColor(QPalette::Window, back);
            break;
        default:
            palette.setColor(QPalette::Button, back);
            break;
    }
    w->setPalette(palette);
}

// Qt has no taskbar progress of its own on every desktop: the title carries it there.
void QtView::ApplyProgress() {}

void QtView::ApplyPointer() {
    if (!main_) return;
    if (form_.window.Pointer() == MousePointer::Hourglass)
        main_->setCursor(Qt::WaitCursor);
    else
        main_->unsetCursor();
}

QFont QtView::FontOf(const Font& font) const {
    // A face the system lacks (Tahoma, Times New Roman, Courier New on Linux) falls to its
    // default, wider than the face the rectangles were laid out for; the face made with the
    // same widths fits them. Looked up in the list of installed families, made once: asking the
    // system what it would match or alias a face with costs every start milliseconds.
    static const std::map<std::string, QString> kSameWidths = {
        {"Courier New", QStringLiteral("Liberation Mono")},
        {"Tahoma", QStringLiteral("Liberation Sans")},
        {"Times New Roman", QStringLiteral("Liberation Serif")},
    };
    static const QStringList installed = QFontDatabase::families();
    static std::map<std::string, QString> families;
    auto [known, added] = families.try_emplace(font.face, Q(font.face));
    if (added && !installed.contains(known->second, Qt::CaseInsensitive)) {
        const auto same = kSameWidths.find(font.face);
        if (same != kSameWidths.end() && installed.contains(same->second, Qt::CaseInsensitive))
            known->second = same->second;
    }
    QFont f(known->second);
    // The pixel height the Win32 view gives the same font: points at the screen's DPI.
    f.setPixelSize(static_cast<int>(std::lround(font.points * ScreenDpi() / 72.0)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    return f;
}

template <class F>
void QtView::Dispatch(F&& event) {
    std::string failure = RunEvent(std::forward<F>(event));
    if (!failure.empty()) {
        // As the toolkit's run time does with an error nobody handled: say so and end.
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Zarnith"), Q(failure), QMessageBox::Ok,
                        main_);
        box.exec();
        form_.platform.End();
    }
    if (form_.Unloaded() && main_) {
        main_->removeEventFilter(this);
        main_->hide();
        main_->deleteLater();
        QCoreApplication::quit();
    }
}

bool QtView::eventFilter(QObject* watched, QEvent* event) {
    // Painted once: the rest is made as soon as the events waiting have been handled.
    if (watched == main_ && event->type() == QEvent::Paint && !AllMade())
        QTimer::singleShot(0, this, [this] { MakeRest(); });
    if (watched == main_ && event->type() == QEvent::Close) {
        event->ignore();
        Dispatch([&] { form_.Unload(); });
        return true;
    }
    if (watched == main_ && event->type() == QEvent::DragEnter) {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
        return true;
    }
    if (watched == main_ && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> paths;
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
        drop->acceptProposedAction();
        Dispatch([&] { form_.window.UserDropFiles(paths); });
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* view = qobject_cast<QListWidget*>(watched->parent());
        Control* c = view ? ControlOf(view) : nullptr;
        if (c && c->Kind() == ControlKind::ListBox) {
            auto& list = static_cast<ListBox&>(*c);
            auto* mouse = static_cast<QMouseEvent*>(event);
            bool onItem = view->itemAt(mouse->position().toPoint()) != nullptr;
            int index = DoubleClickIndex(list, view->currentRow(), onItem);
            Dispatch([&] { list.UserDoubleClick(index); });
            ApplyListIndex(list);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zarnith
