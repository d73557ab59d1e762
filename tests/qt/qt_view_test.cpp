// The Qt window against the model it mirrors, under the offscreen platform: every page
// shown by a click on its tab, each control where the layout puts it scaled to the screen's
// DPI, Tab through the controls in the model's order, and input reaching the model.
//   zarnith_qt_tests --dpi N [--shots DIR] [gtest options]
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/linux/machine.h"
#include "platform/posix/posix_platform.h"
#include "settings/registry_access.h"
#include "view/mirror_rules.h"
#include "view/qt/qt_desktop_host.h"
#include "view/qt/qt_view.h"
#include "window/frm_main.h"

namespace {

using namespace zarnith;

int expectedDpi = 96;
QString shotsFolder;

// While the host's box or dialog waits, `inspect` looks at it and answers it.
template <class Dialog, class F>
void WhileShown(F inspect) {
    QTimer::singleShot(0, [inspect] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no dialog shown";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        inspect(*dialog);
    });
}

// The programs and the game's data where a Linux system has them: the programs in a folder
// of their own, the data in the engine's folder in the home folder (the run's own HOME).
void SeedGame() {
    const QString home = QDir::homePath();
    const QStringList files = {"bin/ioquake3", "bin/q3map2", "bin/bspc",
                               ".q3a/baseq3/maps/demo1.map", ".q3a/baseq3/maps/demo2.map"};
    for (const QString& name : files) {
        QFileInfo info(home + "/" + name);
        ASSERT_TRUE(QDir().mkpath(info.absolutePath()));
        QFile file(info.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    PosixPlatform platform;
    for (auto [value, file] :
         {std::pair{"quake3", "ioquake3"}, {"q3map", "q3map2"}, {"bspc", "bspc"}})
        ASSERT_TRUE(modRegistryAccess::RegWriteString(
            platform, kHkeyCurrentUser, modRegistryAccess::kProgramLocationsKey, value,
            (home + "/bin/" + file).toStdString()));
    // Proposed anew at each start, whatever a test before chose.
    for (const std::string& value :
         {modRegistryAccess::kGameBasePathValue, modRegistryAccess::kGameHomePathValue})
        ASSERT_TRUE(modRegistryAccess::RegWriteString(
            platform, kHkeyCurrentUser, modRegistryAccess::kProgramLocationsKey, value, ""));
}

class QtWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        SeedGame();
        machine = MakeLinuxMachine();
        form = std::make_unique<frmMain>(*machine);
        form->Load();
        view = std::make_unique<QtView>(*form);
        view->Create();
        view->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->MainWindow()));
        view->MainWindow()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view->MainWindow()));
    }
    void TearDown() override {
        view.reset();
        form.reset();
    }
    QTabBar* Tabs() const { return qobject_cast<QTabBar*>(view->WidgetOf(*form->tabZarnith)); }
    void ClickTab(int index) {
        QTabBar* tabs = Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }
    // The rectangle the layout gives the control in its container, scaled.
    static QRect Expected(const Control& c) {
        return {QtView::Scaled(c.Left()), QtView::Scaled(c.Top()), QtView::Scaled(c.Width()),
                QtView::Scaled(c.Height())};
    }

    std::unique_ptr<Platform> machine;
    std::unique_ptr<frmMain> form;
    std::unique_ptr<QtView> view;
};

TEST_F(QtWindow, LaysOutForTheScreensDpi) {
    EXPECT_EQ(QtView::ScreenDpi(), expectedDpi);
    QWidget* main = view->MainWindow();
    // The outer size, frame and all, as the window's size in twips says.
    // Rounded, as every figure the view scales (120 DPI gives halves).
    auto scaled = [](int twips) { return (twips * expectedDpi + 720) / 1440; };
    EXPECT_EQ(main->frameGeometry().width(), scaled(form->window.WidthTwips()));
    EXPECT_EQ(main->frameGeometry().height(), scaled(form->window.HeightTwips()));
    EXPECT_EQ(main->windowTitle().toStdString(), form->window.Caption());
}

// At each height a build gives the window, a control at its bottom edge is in view whole or
// not at all: without Windows' frame (offscreen a thin one) the strip is not shown in a batch
// build's short window, and is in a direct one.
TEST_F(QtWindow, TheBottomEdgeCutsNoControl) {
    struct Case {
        int heightTwips;
        bool pane;
        bool stripShown;
    };
    const Case cases[] = {
        {5250, false, false},
        {kDirectBuildHeightTwips, false, true},
        {kLiveOutputHeightTwips, true, true},
        {5250, false, false},
    };
    QWidget* main = view->MainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heightTwips);
        form->txtOutput->SetVisible(c.pane);
        form->lblOutput->SetVisible(!c.pane);
        form->window.SetHeightTwips(c.heightTwips);
        const int height = main->height();
        EXPECT_LE(height, c.heightTwips * expectedDpi / 1440);
        for (Control* child : form->window.Children()) {
            QWidget* w = view->WidgetOf(*child);
            if (!w || !w->isVisible()) continue;
            SCOPED_TRACE(child->FullName());
            EXPECT_TRUE(w->geometry().bottom() < height || w->y() >= height)
                << w->y() << "+" << w->height() << " in " << height;
        }
        const QWidget* strip = view->WidgetOf(*form->Stages().front().timeLabel);
        EXPECT_EQ(strip->isVisible(), c.stripShown);
    }
}

// Each page as a click on its tab shows it: the model's tab selected, every control shown
// exactly when the model shows it, where the layout puts it, and its caption as the model's.
TEST_F(QtWindow, EveryPageMirrorsTheModel) {
    const auto& tabs = form->tabZarnith->Tabs();
    ASSERT_EQ(Tabs()->count(), static_cast<int>(tabs.size()));
    for (std::size_t t = 0; t < tabs.size(); ++t) {
        SCOPED_TRACE(tabs[t].caption);
        EXPECT_EQ(Tabs()->tabText(static_cast<int>(t)).toStdString(), tabs[t].caption);
        ClickTab(static_cast<int>(t));
        ASSERT_EQ(form->tabZarnith->SelectedIndex(), static_cast<int>(t) + 1);
        for (Control* c : form->AllControls()) {
            QWidget* w = view->WidgetOf(*c);
            if (c->Kind() == ControlKind::Form || c->Kind() == ControlKind::CommonDialog) continue;
            SCOPED_TRACE(c->FullName());
            ASSERT_NE(w, nullptr);
            // Shown as the model says, but where the window's bottom edge would cut it.
            const int edge = view->MainWindow()->height();
            const bool cut =
                c->Container() == &form->window && w->y() < edge && w->y() + w->height() > edge;
            EXPECT_EQ(w->isVisible(), c->Showing() && !cut);
            bool enabled = true;
            for (const Control* in = c; in; in = in->Container())
                enabled = enabled && in->Enabled();
            EXPECT_EQ(w->isEnabled(), enabled);
            QRect want = Expected(*c);
            if (c->Kind() == ControlKind::Label && c->AutoSize()) {
                EXPECT_EQ(w->pos(), want.topLeft());
            } else {
                EXPECT_EQ(w->geometry(), want);
            }
            if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                EXPECT_EQ(button->text().toStdString(), c->Caption());
            }
            // The square (or circle) whole within the box the layout gives it.
            const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
            if (check || qobject_cast<QRadioButton*>(w)) {
                QStyleOptionButton option;
                option.initFrom(w);
                const QRect mark = w->style()->subElementRect(
                    check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option,
                    w);
                EXPECT_TRUE(w->rect().contains(mark)) << mark.y() << "+" << mark.height();
            }
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                EXPECT_EQ(edit->text().toStdString(), static_cast<TextBox*>(c)->Text());
            }
            if (auto* list = qobject_cast<QListWidget*>(w)) {
                auto& model = static_cast<ListBox&>(*c);
                ASSERT_EQ(list->count(), model.ListCount());
                for (int i = 0; i < model.ListCount(); ++i)
                    EXPECT_EQ(list->item(i)->text().toStdString(), model.List(i));
                // The row shown selected; the current row is only the keyboard's cursor,
                // which a list given the focus puts on its first row.
                const QList<QListWidgetItem*> selected = list->selectedItems();
                EXPECT_EQ(selected.isEmpty() ? -1 : list->row(selected.front()), model.ListIndex());
            }
            if (!c->ToolTipText().empty()) {
                EXPECT_EQ(w->toolTip().toStdString(), c->ToolTipText());
            }
        }
        if (!shotsFolder.isEmpty()) {
            QString name = QString::fromStdString(tabs[t].caption).remove(u'&').toLower();
            name.replace(u' ', u'-');
            QDir().mkpath(shotsFolder);
            EXPECT_TRUE(view->MainWindow()->grab().save(shotsFolder + "/" + name + ".png"));
        }
    }
}

// Every caption whole in its widget at this DPI, in the widget's own font: a label's text
// within its box (a wrapped one's lines within its height), a check box's or option button's
// mark and text within its width, a button's text within its face. A label that ends in an
// ellipsis cuts its text on purpose, and one that sizes itself has its box from its text.
TEST_F(QtWindow, EveryCaptionFitsItsControl) {
    for (Control* c : form->AllControls()) {
        QWidget* w = view->WidgetOf(*c);
        if (!w || c->Caption().empty() || c->EndEllipsis() || c->AutoSize()) continue;
        SCOPED_TRACE(c->FullName() + " \"" + c->Caption() + "\"");
        const QFontMetrics metrics(w->font());
        QString text = QString::fromStdString(c->Caption());
        text.replace(QRegularExpression("&(.)"), "\\1");
        if (qobject_cast<QLabel*>(w)) {
            const QRect needed =
                c->WordWrap()
                    ? metrics.boundingRect(QRect(0, 0, w->width(), 10000), Qt::TextWordWrap, text)
                    : QRect(0, 0, metrics.horizontalAdvance(text), metrics.height());
            EXPECT_LE(needed.width(), w->width());
            EXPECT_LE(needed.height(), w->height());
        } else if (const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
                   check || qobject_cast<QRadioButton*>(w)) {
            // The place the style draws the text in, beside the mark.
            QStyleOptionButton option;
            option.initFrom(w);
            const QRect place = w->style()->subElementRect(
                check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, w);
            EXPECT_LE(metrics.horizontalAdvance(text), place.width());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            const int margin = 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, w);
            EXPECT_LE(metrics.horizontalAdvance(text) + margin, w->width());
        }
    }
}

// Tab walks the controls of the page shown in the model's focus order, every one that
// takes input reached.
TEST_F(QtWindow, TabFollowsTheModelsOrder) {
    std::vector<Control*> order = FocusOrder(*form);
    std::vector<Control*> visited;
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        auto found = std::find_if(order.begin(), order.end(),
                                  [&](Control* c) { return view->WidgetOf(*c) == focus; });
        ASSERT_NE(found, order.end());
        if (!visited.empty() && *found == visited.front()) break;
        visited.push_back(*found);
    }
    std::vector<Control*> expected;
    for (Control* c : order) {
        // A group of options is one stop, its chosen member.
        const bool stop = c->Kind() == ControlKind::OptionButton
                              ? OptionTabStop(static_cast<OptionButton&>(*c))
                              : OpensGroup(*c);
        if (!c->TakesInput() || !stop) continue;
        if (c->Kind() == ControlKind::Label || c->Kind() == ControlKind::Panel ||
            c->Kind() == ControlKind::Image)
            continue;
        expected.push_back(c);
    }
    ASSERT_FALSE(visited.empty());
    // The walk began after the first stop that had the focus: compare it turned to there.
    auto start = std::find(expected.begin(), expected.end(), visited.front());
    ASSERT_NE(start, expected.end());
    std::rotate(expected.begin(), start, expected.end());
    std::vector<std::string> want, got;
    for (Control* c : expected) want.push_back(c->FullName());
    for (Control* c : visited) got.push_back(c->FullName());
    EXPECT_EQ(got, want);
}

// Clicks, typing and focus reach the model, and the widgets show what the model decided.
TEST_F(QtWindow, InputReachesTheModel) {
    // The map list has the focus as the window comes up; that alone chooses no map.
    ASSERT_EQ(QApplication::focusWidget(), view->WidgetOf(*form->lstMap));
    EXPECT_EQ(form->lstMap->ListIndex(), -1);
    const StagePage& bsp = form->Stages().front();
    ClickTab(0);
    // Custom makes the switches and the argument box usable.
    OptionButton& custom = (*bsp.modes)(2);
    QTest::mouseClick(view->WidgetOf(custom), Qt::LeftButton);
    ASSERT_TRUE(custom.Value());
    for (const auto& [index, mode] : bsp.modes->Members())
        EXPECT_EQ(qobject_cast<QRadioButton*>(view->WidgetOf(*mode))->isChecked(), mode->Value());

    // The first switch of the compiler's own (q3map2's).
    CheckBox* shown = nullptr;
    for (const auto& [index, chk] : bsp.switches->Members())
        if (!shown && chk->Visible()) shown = chk;
    ASSERT_NE(shown, nullptr);
    CheckBox& first = *shown;
    ASSERT_TRUE(first.TakesInput());
    int before = first.Value();
    auto* box = qobject_cast<QCheckBox*>(view->WidgetOf(first));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_NE(first.Value(), before);
    EXPECT_EQ(box->checkState() == Qt::Checked, first.Value() == 1);

    TextBox* usable = nullptr;
    for (const auto& [index, box] : bsp.boxes->Members())
        if (box->TakesInput()) usable = box;
    ASSERT_NE(usable, nullptr);
    TextBox& arguments = *usable;
    auto* edit = qobject_cast<QLineEdit*>(view->WidgetOf(arguments));
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText().toStdString(), arguments.SelText());
    edit->selectAll();
    QTest::keyClicks(edit, "-meta");
    EXPECT_EQ(arguments.Text(), "-meta");

    // A press into a number box gives it the focus with its whole number selected: the
    // press itself, which reaches the box after the focus, leaves that selection alone.
    TextBox* number = nullptr;
    for (const SwitchRow& row : bsp.row->switches)
        if (row.number != NumberKind::None && *row.initialText && !number &&
            (*bsp.switches)(row.index).Visible()) {
            (*bsp.switches)(row.index).SetValue(1);
            number = &(*bsp.boxes)(row.index);
        }
    ASSERT_NE(number, nullptr);
    ASSERT_TRUE(number->TakesInput());
    auto* numberEdit = qobject_cast<QLineEdit*>(view->WidgetOf(*number));
    QTest::mouseClick(numberEdit, Qt::LeftButton);
    ASSERT_TRUE(numberEdit->hasFocus());
    EXPECT_EQ(numberEdit->selectedText().toStdString(), number->Text());
    EXPECT_EQ(number->SelText(), number->Text());

    // A map chosen in the list is the model's choice.
    auto* maps = qobject_cast<QListWidget*>(view->WidgetOf(*form->lstMap));
    ASSERT_GE(maps->count(), 2);
    QRect second = maps->visualItemRect(maps->item(1));
    QTest::mouseClick(maps->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(form->lstMap->ListIndex(), 1);
}

// A click on a preset in the list applies it and the line under the list names it; a click on
// a switch of its pages then names it as changed. The list is photographed so.
TEST_F(QtWindow, APresetClickedAppliesItAndAChangeShows) {
    auto* presets = qobject_cast<QListWidget*>(view->WidgetOf(*form->lstPreset));
    auto* state = qobject_cast<QLabel*>(view->WidgetOf(*form->lblPresetState));
    ASSERT_NE(presets, nullptr);
    ASSERT_NE(state, nullptr);
    const QList<QListWidgetItem*> test = presets->findItems("Test (built in)", Qt::MatchExactly);
    ASSERT_EQ(test.size(), 1);
    QTest::mouseClick(presets->viewport(), Qt::LeftButton, {},
                      presets->visualItemRect(test.front()).center());
    EXPECT_EQ(state->text().toStdString(), "In use: Test");
    EXPECT_EQ(form->optVis(kModeCustom).Value(), true);
    ClickTab(1);
    // q3map2's -nosort, which Test leaves clear.
    QTest::mouseClick(view->WidgetOf(form->chkVis(12)), Qt::LeftButton);
    EXPECT_EQ(form->chkVis(12).Value(), 1);
    EXPECT_EQ(state->text().toStdString(), "In use: Test (changed)");
    EXPECT_TRUE(presets->selectedItems().isEmpty());
    if (!shotsFolder.isEmpty()) {
        QDir().mkpath(shotsFolder);
        EXPECT_TRUE(view->MainWindow()->grab().save(shotsFolder + "/preset-changed.png"));
    }
}

// What code sets in the model shows in the widgets at once.
TEST_F(QtWindow, CodeChangesShowInTheWidgets) {
    auto* maps = qobject_cast<QListWidget*>(view->WidgetOf(*form->lstMap));
    form->lstMap->AddItem("aaa");
    ASSERT_EQ(maps->count(), form->lstMap->ListCount());
    EXPECT_EQ(maps->item(0)->text(), "aaa");
    EXPECT_EQ(maps->currentRow(), form->lstMap->ListIndex());
    form->lstMap->SetListIndex(0);
    EXPECT_EQ(maps->currentRow(), 0);

    TextBox& path = form->txtPath(kQuake3Path);
    auto* edit = qobject_cast<QLineEdit*>(view->WidgetOf(path));
    path.SetText("/usr/games/ioquake3");
    EXPECT_EQ(edit->text(), "/usr/games/ioquake3");
    EXPECT_EQ(edit->cursorPosition(), 0);

    // A label marked in the selection's colours paints its background in them.
    Label& heading = *form->Stages().front().timeLabel;
    auto* label = qobject_cast<QLabel*>(view->WidgetOf(heading));
    heading.SetBackColor(kHighlight);
    heading.SetForeColor(kHighlightText);
    heading.SetCaption("0:07");
    EXPECT_TRUE(label->autoFillBackground());
    EXPECT_EQ(label->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::HighlightedText));
    EXPECT_EQ(label->text(), "0:07");
    heading.SetBackColor(kButtonFace);
    EXPECT_FALSE(label->autoFillBackground());

    form->cmdZarnith(kBuildButton).SetEnabled(false);
    EXPECT_FALSE(view->WidgetOf(form->cmdZarnith(kBuildButton))->isEnabled());
    form->cmdZarnith(kBuildButton).SetToolTipText("Builds the map");
    EXPECT_EQ(view->WidgetOf(form->cmdZarnith(kBuildButton))->toolTip(), "Builds the map");
    form->window.SetPointer(MousePointer::Hourglass);
    EXPECT_EQ(view->MainWindow()->cursor().shape(), Qt::WaitCursor);
}

// Alt with a tab's marked letter selects that tab, and a label's letter moves the focus to
// the control after it.
TEST_F(QtWindow, AccessKeysReachTheirControls) {
    const auto& tabs = form->tabZarnith->Tabs();
    for (std::size_t t = tabs.size(); t-- > 0;) {
        SCOPED_TRACE(tabs[t].caption);
        std::size_t amp = tabs[t].caption.find('&');
        ASSERT_NE(amp, std::string::npos);
        char letter = tabs[t].caption[amp + 1];
        QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
        EXPECT_EQ(form->tabZarnith->SelectedIndex(), static_cast<int>(t) + 1);
    }
    ASSERT_TRUE(form->tabZarnith->SelectKey("Settings"));
    QTest::keyClick(QApplication::focusWidget(), 'd', Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), view->WidgetOf(*form->lstDataFolder));
    QTest::keyClick(QApplication::focusWidget(), 'e', Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), view->WidgetOf(*form->cmdBasePath));
    QTest::keyClick(QApplication::focusWidget(), 'h', Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), view->WidgetOf(*form->cmdHomePath));
}

// The paths the first run proposed are on the Settings page: the engine's own folder for its
// base path, its folder in the home folder for the home path, where the maps are.
TEST_F(QtWindow, TheSettingsPageShowsTheGamePaths) {
    const QString base = QDir::homePath() + "/bin";
    const QString folder = QDir::homePath() + "/.q3a";
    EXPECT_EQ(form->lblBasePath->Caption(), base.toStdString());
    EXPECT_EQ(form->lblHomePath->Caption(), folder.toStdString());
    EXPECT_EQ(form->g.MapsFolder, (folder + "/baseq3/maps/").toStdString());
    EXPECT_EQ(view->WidgetOf(*form->lblHomePath)->toolTip(), folder);
    EXPECT_EQ(form->lblMapsPlace->Caption(), "Put your maps in ~/.q3a/baseq3/maps/");
    EXPECT_FALSE(view->WidgetOf(form->lblMisc(22))->isVisible());
}

// The button beside the home path asks for a folder in the system's folder dialog, from
// the folder in use; the folder chosen is the one the page shows and the maps come from.
TEST_F(QtWindow, TheHomePathButtonChoosesAFolder) {
    const QString chosen = QDir::homePath() + "/projects/arena";
    for (const char* map : {"/baseoa/maps/oa_one.map", "/baseoa/maps/oa_two.map"}) {
        QFileInfo info(chosen + map);
        ASSERT_TRUE(QDir().mkpath(info.absolutePath()));
        QFile file(info.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(form->tabZarnith->SelectKey("Settings"));
    WhileShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(),
                  "Choose the game's home path, where your own maps and data go");
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog.directory().absolutePath(), QDir::homePath() + "/.q3a");
        // The games' folders in the home folder are not hidden, and the one there is offered
        // beside the dialog's places.
        EXPECT_TRUE(dialog.filter() & QDir::Hidden);
        const QList<QUrl> places = dialog.sidebarUrls();
        EXPECT_TRUE(places.contains(QUrl::fromLocalFile(QDir::homePath() + "/.q3a")));
        EXPECT_FALSE(places.contains(QUrl::fromLocalFile(QDir::homePath() + "/.openarena")));
        dialog.setDirectory(chosen);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    QTest::mouseClick(view->WidgetOf(*form->cmdHomePath), Qt::LeftButton);
    // The label may cut the path short; its tip holds all of it.
    EXPECT_EQ(form->lblHomePath->Caption(), chosen.toStdString());
    EXPECT_EQ(view->WidgetOf(*form->lblHomePath)->toolTip(), chosen);
    EXPECT_EQ(form->g.DataFolder, "baseoa");
    auto* maps = qobject_cast<QListWidget*>(view->WidgetOf(*form->lstMap));
    ASSERT_EQ(maps->count(), 2);
    EXPECT_EQ(maps->item(0)->text(), "oa_one");
}

// The open-file dialog's filters from the "description|pattern|..." form: a pattern list
// split at its ";", each filter's patterns in the parentheses the dialog reads them from.
TEST(QtDesktopHostFilters, EachDescriptionTakesItsPatterns) {
    struct Case {
        std::string filter;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"Game program (ioquake3*, openarena*)|ioquake3*;openarena*|All files (*)|*",
         {"Game program (ioquake3*, openarena*) (ioquake3* openarena*)", "All files (*) (*)"}},
        {"Bspc Executable (Bspc.exe)|bspc.exe|Other Executable (*.exe)|*.exe",
         {"Bspc Executable (Bspc.exe) (bspc.exe)", "Other Executable (*.exe) (*.exe)"}},
        {"", {}},
        // A description without its pattern is no filter.
        {"Lonely", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(QtDesktopHost::NameFilters(c.filter), c.expected);
    }
}

// The texts as given, with Windows' line breaks as lines; Enter answers the default button,
// which has the focus: Yes, or No where a Yes may be regretted.
TEST(QtDesktopHostDialogs, MessageBoxesAnswerTheirDefaultButton) {
    struct Case {
        MsgBoxButtons buttons;
        std::vector<std::string> shown;  // the buttons' texts
        MsgBoxResult onEnter;
    };
    const std::vector<Case> cases = {
        {MsgBoxButtons::OK, {"OK"}, MsgBoxResult::OK},
        {MsgBoxButtons::YesNo, {"&Yes", "&No"}, MsgBoxResult::Yes},
        {MsgBoxButtons::YesNoDefaultNo, {"&Yes", "&No"}, MsgBoxResult::No},
    };
    QtDesktopHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.back());
        WhileShown<QMessageBox>([&c](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), "Zarnith");
            EXPECT_EQ(box.text(), "First line\n\nlast line");
            std::vector<std::string> shown;
            for (QAbstractButton* button : box.buttons())
                shown.push_back(button->text().toStdString());
            std::sort(shown.begin(), shown.end());
            std::vector<std::string> expected = c.shown;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(shown, expected);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
            auto* focus = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            EXPECT_EQ(focus, static_cast<QAbstractButton*>(box.defaultButton()));
            if (!focus) return box.done(0);
            QTest::keyClick(focus, Qt::Key_Return);
        });
        EXPECT_EQ(host.MsgBox("First line\r\n\r\nlast line", c.buttons, "Zarnith"), c.onEnter);
    }
}

// Zarnith's own view of a log: titled with its path, the text read-only in a fixed-pitch font,
// as written (Windows' line breaks as lines), and a Close that ends it.
TEST(QtDesktopHostDialogs, TheTextViewShowsTheTextReadOnly) {
    QtDesktopHost host;
    bool seen = false;
    WhileShown<QDialog>([&seen](QDialog& dialog) {
        seen = true;
        EXPECT_EQ(dialog.windowTitle(), "/home/user/maps/arena.log");
        auto* view = dialog.findChild<QPlainTextEdit*>();
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        if (!view || !buttons) {
            ADD_FAILURE() << "no text or no buttons";
            return dialog.done(0);
        }
        EXPECT_TRUE(view->isReadOnly());
        const QFontMetrics metrics(view->font());
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')),
                  metrics.horizontalAdvance(QLatin1Char('W')));
        EXPECT_EQ(view->toPlainText(), "Bsp: exit status 0\nVis: skipped\n");
        ASSERT_EQ(buttons->buttons().size(), 1);
        QTest::mouseClick(buttons->buttons().front(), Qt::LeftButton);
    });
    EXPECT_TRUE(
        host.ShowText("/home/user/maps/arena.log", "Bsp: exit status 0\r\nVis: skipped\r\n"));
    EXPECT_TRUE(seen);
}

// The open-file dialog: its title, its filters, the folder of the program held, and the
// file chosen as the answer; a cancel answers Cancelled.
TEST(QtDesktopHostDialogs, TheOpenFileDialogAsksAsRequested) {
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir().mkpath(home + "/dialog/bin"));
    for (const char* name : {"/dialog/bin/ioquake3", "/dialog/bin/notes.txt"}) {
        QFile file(home + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const OpenFileRequest request{
        "Please Find the game program", "",
        "Game program (ioquake3*, openarena*)|ioquake3*;openarena*|All files (*)|*", 0x804,
        (home + "/dialog/bin/openarena").toStdString()};
    QtDesktopHost host;
    WhileShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Please Find the game program");
        EXPECT_EQ(dialog.nameFilters(), QtDesktopHost::NameFilters(request.filter));
        EXPECT_EQ(dialog.directory().absolutePath(), home + "/dialog/bin");
        dialog.selectFile(home + "/dialog/bin/ioquake3");
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    const OpenFileResult chosen = host.ShowOpen(request);
    EXPECT_EQ(chosen.kind, OpenFileResult::Kind::Chosen);
    EXPECT_EQ(chosen.fileName, (home + "/dialog/bin/ioquake3").toStdString());

    WhileShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(host.ShowOpen(request).kind, OpenFileResult::Kind::Cancelled);

    // Without a folder, or with one that has gone, never the folder Zarnith was started in.
    const std::pair<std::string, QString> starts[] = {
        {"", home},
        {(home + "/dialog/gone/deeper/q3map2").toStdString(), home + "/dialog"},
    };
    for (const auto& [initDir, expected] : starts) {
        SCOPED_TRACE(initDir);
        WhileShown<QFileDialog>([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.directory().absolutePath(), expected);
            EXPECT_TRUE(dialog.filter() & QDir::Hidden);
            dialog.reject();
        });
        OpenFileRequest elsewhere = request;
        elsewhere.initDir = initDir;
        EXPECT_EQ(host.ShowOpen(elsewhere).kind, OpenFileResult::Kind::Cancelled);
    }
}

// FIFOs named as the game's archives and bot files, in the base folder and in a mod's: the
// window appears, and a click on the mod in the Settings page's list takes it, its maps and
// the bots of its regular files. An open that waits on a FIFO would wait for good: the alarm
// then ends the test program instead.
TEST(QtWindowOnFifos, TheWindowAppearsAndTakesAModWhoseDataHoldFifos) {
    SeedGame();
    const QString game = QDir::homePath() + "/fifo game";
    QDir(game).removeRecursively();
    for (const QString data : {"baseq3", "fifomod"}) {
        const QString folder = game + "/" + data;
        ASSERT_TRUE(QDir().mkpath(folder + "/scripts"));
        ASSERT_TRUE(QDir().mkpath(folder + "/maps"));
        for (const QString fifo : {"/zz.pk3", "/scripts/bots.txt", "/maps/fifo.map"})
            ASSERT_EQ(::mkfifo(QFile::encodeName(folder + fifo).constData(), 0644), 0);
        QFile map(folder + "/maps/" + data + "_map.map");
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        QFile bot(folder + "/scripts/" + data + ".bot");
        ASSERT_TRUE(bot.open(QIODevice::WriteOnly));
        bot.write(data == "fifomod" ? "{\nname Modbot\n}\n" : "{\nname Basebot\n}\n");
    }
    {
        PosixPlatform platform;
        ASSERT_TRUE(modRegistryAccess::RegWriteString(
            platform, kHkeyCurrentUser, modRegistryAccess::kProgramLocationsKey,
            modRegistryAccess::kGameFolderValue, game.toStdString()));
    }
    ::alarm(60);
    {
        std::unique_ptr<Platform> machine = MakeLinuxMachine();
        frmMain form(*machine);
        form.Load();
        QtView view(form);
        view.Create();
        view.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.MainWindow()));
        ASSERT_TRUE(form.tabZarnith->SelectKey("Settings"));
        auto* folders = qobject_cast<QListWidget*>(view.WidgetOf(*form.lstDataFolder));
        ASSERT_NE(folders, nullptr);
        const QList<QListWidgetItem*> mod = folders->findItems("fifomod", Qt::MatchExactly);
        ASSERT_EQ(mod.size(), 1);
        QTest::mouseClick(folders->viewport(), Qt::LeftButton, {},
                          folders->visualItemRect(mod[0]).center());
        EXPECT_EQ(form.g.DataFolder, "fifomod");
        auto* maps = qobject_cast<QListWidget*>(view.WidgetOf(*form.lstMap));
        ASSERT_EQ(maps->count(), 1);
        EXPECT_EQ(maps->item(0)->text(), "fifomod_map");
        const ListBox& bots = form.lstBots(kExcludeList);
        ASSERT_EQ(bots.ListCount(), 2);
        EXPECT_EQ(bots.List(0), "Basebot");
        EXPECT_EQ(bots.List(1), "Modbot");
    }
    ::alarm(0);
    QDir(game).removeRecursively();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dpi") expectedDpi = std::stoi(argv[i + 1]);
        if (arg == "--shots") shotsFolder = QString::fromLocal8Bit(argv[i + 1]);
    }
    return RUN_ALL_TESTS();
}
