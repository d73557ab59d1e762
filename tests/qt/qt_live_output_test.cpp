// The Qt window on the Linux machine while a build runs: with "Show compile window" the
// stage's output shows live in the window's output pane, the window grown to show it, and
// the build log has it too. A screenshot is taken while the stage runs.
//   zarnith_qt_live_tests --standins DIR [--shots DIR] [gtest options]
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "posix/posix_fixture.h"
#include "view/qt/qt_view.h"
#include "window/frm_main.h"

namespace {

using namespace zarnith;
namespace fs = std::filesystem;

std::string standIns;
QString shotsFolder;

// The window toolkit's part of the machine, as the test needs it: events run, every box
// answered with its default and told to the test.
class TestHost : public DesktopHost {
  public:
    void DoEvents() override {
        QCoreApplication::processEvents();
        if (onEvents) onEvents();
    }
    MsgBoxResult MsgBox(const std::string& text, MsgBoxButtons buttons,
                        const std::string&) override {
        told.push_back(text);
        return buttons == MsgBoxButtons::OK      ? MsgBoxResult::OK
               : buttons == MsgBoxButtons::YesNo ? MsgBoxResult::Yes
                                                 : MsgBoxResult::No;
    }
    OpenFileResult ShowOpen(const OpenFileRequest&) override { return {}; }
    OpenFileResult ShowFolder(const FolderRequest&) override { return {}; }
    std::function<void()> onEvents;
    std::vector<std::string> told;
};

void SetProgram(Platform& platform, const std::string& name, const std::string& path) {
    Handle key = 0;
    ASSERT_EQ(platform.RegCreateKeyExA(kHkeyCurrentUser, "Software\\Zarnith\\Program Locations",
                                       kKeyAccess, key),
              0);
    std::vector<std::uint8_t> data(path.begin(), path.end());
    data.push_back(0);
    EXPECT_EQ(platform.RegSetValueExA(key, name, kRegSz, data), 0);
    platform.RegCloseKey(key);
}

// The window on the Linux machine, shown, its programs those of game: ioquake3, q3map, bspc.
struct LiveWindow {
    explicit LiveWindow(const fs::path& game) {
        platform.SetDesktopHost(&host);
        SetProgram(platform, "quake3", (game / "ioquake3").string());
        SetProgram(platform, "q3map", (game / "q3map").string());
        SetProgram(platform, "bspc", (game / "bspc").string());
        form = std::make_unique<frmMain>(platform);
        form->Load();
        view = std::make_unique<QtView>(*form);
        view->Create();
        view->Show();
    }
    PosixPlatform platform;
    TestHost host;
    std::unique_ptr<frmMain> form;
    std::unique_ptr<QtView> view;
};

TEST(QtLiveOutput, TheStagesOutputShowsInTheWindowWhileItRuns) {
    posix_test::OwnConfigHome home;
    posix_test::TempFolder temp;
    const fs::path game = temp.path();
    const fs::path maps = game / "baseq3" / "maps";
    fs::create_directories(maps);
    std::ofstream(maps / "demo.map").put('\n');
    for (const char* tool : {"q3map", "bspc", "ioquake3"}) {
        fs::copy_file(fs::path(standIns) / "q3map", game / tool);
        std::ofstream(game / (std::string(tool) + ".cfg"))
            << "ms=2500\nlines-every=40\nline-tail=Processing brushes and portals\n";
    }
    LiveWindow window(game);
    frmMain& form = *window.form;
    QtView& view = *window.view;
    TestHost& host = window.host;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.MainWindow()));
    ASSERT_NE(form.txtOutput, nullptr);
    auto* pane = qobject_cast<QPlainTextEdit*>(view.WidgetOf(*form.txtOutput));
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isVisible());

    const StagePage& bsp = form.Stages().front();
    for (const StagePage& page : form.Stages())
        (*page.modes)(&page == &bsp ? kModeNormal : kModeNone).SetValue(true);
    form.chkLaunch(kRunGame).SetValue(0);
    form.optBatch(kNoBatch).SetValue(true);
    form.optWindow(kShowCompileWindow).SetValue(true);
    ASSERT_EQ(form.lstMap->ListCount(), 1);
    form.lstMap->SetListIndex(0);
    form.tabZarnith->Select(1);

    // While the stage runs, far enough into it that the pane is full.
    bool seen = false;
    host.onEvents = [&] {
        if (seen || form.txtOutput->Text().find("line 40 ") == std::string::npos) return;
        seen = true;
        EXPECT_TRUE(pane->isVisible());
        EXPECT_TRUE(pane->isReadOnly());
        EXPECT_EQ(pane->geometry(), QRect(QtView::Scaled(form.txtOutput->Left()),
                                          QtView::Scaled(form.txtOutput->Top()),
                                          QtView::Scaled(form.txtOutput->Width()),
                                          QtView::Scaled(form.txtOutput->Height())));
        // The whole of it within the window, grown to show it.
        EXPECT_LE(pane->geometry().bottom(), view.MainWindow()->height());
        EXPECT_EQ(form.window.HeightTwips(), kLiveOutputHeightTwips);
        QString shown = QString::fromStdString(form.txtOutput->Text());
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(pane->toPlainText(), shown);
        EXPECT_TRUE(pane->toPlainText().startsWith(QStringLiteral("Bsp: ")));
        // Its end in view, from its start: the latest lines, more than the pane can hold.
        EXPECT_EQ(pane->textCursor().blockNumber(), pane->document()->blockCount() - 1);
        EXPECT_EQ(pane->textCursor().positionInBlock(), 0);
        EXPECT_TRUE(pane->viewport()->rect().contains(pane->cursorRect()));
        EXPECT_GT(pane->verticalScrollBar()->value(), 0);
        // In the output line's place, right under the strip: the pane's last line is that
        // line.
        EXPECT_FALSE(view.WidgetOf(*form.lblOutput)->isVisible());
        const QWidget* strip = view.WidgetOf(*form.Stages().front().timeLabel);
        EXPECT_LE(pane->y() - (strip->y() + strip->height()), QtView::Scaled(3));
        if (!shotsFolder.isEmpty()) {
            QDir().mkpath(shotsFolder);
            EXPECT_TRUE(view.MainWindow()->grab().save(shotsFolder + "/live-output.png"));
        }
    };
    QTest::mouseClick(view.WidgetOf(form.cmdZarnith(kBuildButton)), Qt::LeftButton);
    host.onEvents = nullptr;
    EXPECT_TRUE(seen) << "the pane never showed the running stage's output";
    EXPECT_TRUE(host.told.empty()) << host.told.front();

    // After the build, its end: the stage's last line of output and Zarnith's line after it.
    const std::string& text = form.txtOutput->Text();
    EXPECT_NE(text.find(" Processing brushes and portals\r\nBsp: exit status 0, "),
              std::string::npos)
        << text;
    // The output goes into the build log as well; a stage's few lines show there whole.
    EXPECT_EQ(posix_test::FileText(maps / "demo.log"), text + "\r\n");
    EXPECT_NE(text.find("\r\nline 1 Processing brushes and portals\r\n"), std::string::npos);
    EXPECT_TRUE(view.WidgetOf(form.cmdZarnith(kBuildButton))->isVisible());
    form.txtOutput->SetLocked(false);
    EXPECT_FALSE(pane->isReadOnly());
}

// A tool's progress written over one line, as bspc writes it (a count after a lone CR), shows
// as that one line, its latest count; a line wider than the pane wraps inside it.
TEST(QtLiveOutput, ProgressTakesOneLineAndLongLinesWrap) {
    posix_test::OwnConfigHome home;
    posix_test::TempFolder temp;
    const fs::path game = temp.path();
    const fs::path maps = game / "baseq3" / "maps";
    fs::create_directories(maps);
    std::ofstream(maps / "demo.map").put('\n');
    std::ofstream(maps / "demo.bsp").put('\n');
    const std::string wide(200, 'w');
    {
        std::ofstream script(game / "bspc");
        script << "#!/bin/sh\nprintf 'bspc version 2.1h\\n'\n"
                  "i=0; while [ $i -le 300 ]; do printf '\\r%6d' $i; i=$((i+1)); done\n"
                  "printf '\\n"
               << wide << "\\nlast line\\n'\nsleep 3\n";
    }
    fs::permissions(game / "bspc", fs::perms::owner_exec, fs::perm_options::add);
    fs::copy_file(fs::path(standIns) / "q3map", game / "q3map");
    fs::copy_file(fs::path(standIns) / "q3map", game / "ioquake3");
    LiveWindow window(game);
    frmMain& form = *window.form;
    QtView& view = *window.view;
    TestHost& host = window.host;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.MainWindow()));
    auto* pane = qobject_cast<QPlainTextEdit*>(view.WidgetOf(*form.txtOutput));
    ASSERT_NE(pane, nullptr);
    for (const StagePage& page : form.Stages())
        (*page.modes)(page.row->name == std::string("Bspc") ? kModeNormal : kModeNone)
            .SetValue(true);
    form.chkLaunch(kRunGame).SetValue(0);
    form.optBatch(kNoBatch).SetValue(true);
    form.optWindow(kShowCompileWindow).SetValue(true);
    ASSERT_EQ(form.lstMap->ListCount(), 1) << form.g.MapsFolder;
    form.lstMap->SetListIndex(0);
    form.tabZarnith->Select(1);

    bool seen = false;
    host.onEvents = [&] {
        if (seen || form.txtOutput->Text().find("last line") == std::string::npos) return;
        seen = true;
        QCoreApplication::processEvents();
        const QStringList lines = pane->toPlainText().split(u'\n');
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[lines.size() - 4].toStdString(), "bspc version 2.1h");
        EXPECT_EQ(lines[lines.size() - 3].toStdString(), "   300");
        EXPECT_EQ(lines[lines.size() - 2].toStdString(), wide);
        // Wrapped: nothing runs off to the right, and the wide line takes rows of its own.
        EXPECT_FALSE(pane->horizontalScrollBar()->isVisible());
        const QTextBlock wideBlock =
            pane->document()->findBlockByNumber(pane->document()->blockCount() - 2);
        EXPECT_GT(wideBlock.layout()->lineCount(), 1);
        EXPECT_TRUE(pane->viewport()->rect().contains(pane->cursorRect()))
            << pane->cursorRect().y() << "+" << pane->cursorRect().height() << " in "
            << pane->viewport()->height() << " scrolled " << pane->verticalScrollBar()->value()
            << " of " << pane->verticalScrollBar()->maximum();
        if (!shotsFolder.isEmpty()) {
            QDir().mkpath(shotsFolder);
            EXPECT_TRUE(view.MainWindow()->grab().save(shotsFolder + "/live-progress.png"));
        }
    };
    QTest::mouseClick(view.WidgetOf(form.cmdZarnith(kBuildButton)), Qt::LeftButton);
    host.onEvents = nullptr;
    EXPECT_TRUE(seen) << form.txtOutput->Text();
    EXPECT_TRUE(host.told.empty()) << host.told.front();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--standins") standIns = argv[i + 1];
        if (arg == "--shots") shotsFolder = QString::fromLocal8Bit(argv[i + 1]);
    }
    return RUN_ALL_TESTS();
}
