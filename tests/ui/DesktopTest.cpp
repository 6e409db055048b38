// The main window among the desktop's other programs: drops from a file manager, the run's
// progress in the title, and Ctrl+Q.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "UiFixture.h"

namespace quillmar::test {
namespace {

class DesktopTest : public WindowTest {
protected:
    // Drags the addresses onto the widget and drops them there, as a file manager does;
    // true when the widget took the drop.
    static bool Drop(QWidget* onto, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = onto->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(onto, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(onto, &drop);
        return drop.isAccepted();
    }
    static QUrl File(const std::string& path) { return QUrl::fromLocalFile(Q(path)); }
};

TEST_F(DesktopTest, ADroppedFolderOrFileFillsTheBoxItLandsOn) {
    MakeTree(tmp.path(), {{"Docs/", ""}, {"Docs/a b.txt", "a"}, {"Backup/", ""}});
    OpenShown();
    struct Case {
        const char* onto;
        std::string dropped;
        int box;
        std::string want;
    };
    for (const Case& c : std::vector<Case>{{"cmbFile0", tmp / "Docs", 0, tmp / "Docs/"},
                                           {"Image2_0", tmp / "Docs/a b.txt", 0, tmp / "Docs/a b.txt"},
                                           {"lblFile0", tmp / "Backup", 0, tmp / "Backup/"},
                                           {"cmbFile1", tmp / "Backup", 1, tmp / "Backup/"},
                                           {"Image2_1", tmp / "Docs/a b.txt", 1, tmp / "Docs/a b.txt"}}) {
        QWidget* onto = window->findChild<QWidget*>(QString::fromLatin1(c.onto));
        ASSERT_NE(onto, nullptr) << c.onto;
        if (auto* combo = qobject_cast<QComboBox*>(onto)) onto = combo->lineEdit();
        EXPECT_TRUE(Drop(onto, {File(c.dropped)})) << c.onto;
        EXPECT_EQ(window->BoxText(c.box), Q(c.want)) << c.onto;
    }
    // Only the first of several files counts; the exclude and description boxes take none.
    EXPECT_TRUE(Drop(Target(), {File(tmp / "Docs"), File(tmp / "Backup")}));
    EXPECT_EQ(window->BoxText(1), Q(tmp / "Docs/"));
    EXPECT_FALSE(Drop(Exclude(), {File(tmp / "Docs")}));
    EXPECT_EQ(window->BoxText(2), "");
}

TEST_F(DesktopTest, WebAddressesAndDropsDuringARunAreRefused) {
    MakeTree(tmp.path(), {{"Docs/", ""}});
    OpenShown();
    window->SetBoxText(0, "typed");
    EXPECT_FALSE(Drop(Source()->lineEdit(), {QUrl(QStringLiteral("https://example.invalid/x"))}));
    EXPECT_EQ(window->BoxText(0), "typed");

    window->EnableControls(false);
    EXPECT_FALSE(Drop(Source()->lineEdit(), {File(tmp / "Docs")}));
    EXPECT_FALSE(Drop(Find<QLabel>("Image2_1"), {File(tmp / "Docs")}));
    EXPECT_EQ(window->BoxText(0), "typed");
    EXPECT_EQ(window->BoxText(1), "");
}

// A drop is an edit like typing: a stored source brings up its pair.
TEST_F(DesktopTest, DroppingAStoredSourceShowsItsPair) {
    MakeTree(tmp.path(), {{"Docs/", ""}});
    OpenShown(MruSection({{tmp / "Other/", "/b/"}, {tmp / "Docs/", "/backup/", "*.tmp", "Docs pair"}}));
    window->SetBoxText(0, "");
    window->SetBoxText(1, "");
    EXPECT_TRUE(Drop(Source()->lineEdit(), {File(tmp / "Docs")}));
    EXPECT_EQ(Texts(), Q(tmp / "Docs/") + "|/backup/|*.tmp|Docs pair");
    EXPECT_EQ(PairsLabel(), "Pair: 2 of 2");
}

// The terminal's line (the mirror) has a bar box of another width: it shows the same share.
TEST_F(DesktopTest, TheTitleAndTheTerminalShowTheProgressOfARun) {
    shown.barBoxWidth = 1000;
    OpenShown();
    EXPECT_EQ(window->windowTitle(), "Quillmar");
    // What the run frame and a pair run tell the window, in their order.
    window->SetRunCaption("Stop");
    window->EnableControls(false);
    EXPECT_EQ(window->windowTitle(), "0% - Quillmar");
    const int box = window->BarBoxWidth(Bar::Total);
    window->SetBarWidth(Bar::Total, box * 42 / 100 + 1);
    EXPECT_EQ(window->windowTitle(), "42% - Quillmar");
    EXPECT_EQ(shown.bars[Bar::Total] / 10, 42);
    window->SetBarWidth(Bar::Total, box);
    EXPECT_EQ(window->windowTitle(), "100% - Quillmar");
    EXPECT_EQ(shown.bars[Bar::Total], 1000);
    window->SetRunCaption("Run >");
    window->EnableControls(true);
    EXPECT_EQ(window->windowTitle(), "Quillmar");
}

// A long run that nobody watched ends with a notification; a short one, or one in the active
// window, with none.
TEST_F(DesktopTest, ALongRunOutOfSightEndsWithANotification) {
    Open();  // never shown, as in a hidden batch
    ASSERT_FALSE(window->isActiveWindow());
    window->RunFinished("3 Files Copied", 10, 0);
    EXPECT_TRUE(desktop->notified.empty());
    window->RunFinished("3 Files Copied", 11, 0);
    window->RunFinished("View Log - 2 Errors", 60, 2);
    EXPECT_EQ(desktop->notified, (std::vector<std::pair<QString, QString>>{
                                     {"Quillmar", "3 Files Copied"},
                                     {"Quillmar: the run logged errors", "View Log - 2 Errors"}}));

    desktop->notified.clear();
    window->show();
    QApplication::setActiveWindow(window.get());
    if (window->isActiveWindow()) {
        window->RunFinished("3 Files Copied", 60, 0);
        EXPECT_TRUE(desktop->notified.empty());
    }
}

TEST_F(DesktopTest, CtrlQClosesTheWindowAndStoresTheOptions) {
    OpenShown();
    window->SetReadOnlyAllowed(1);
    QTest::keyClick(Source()->lineEdit(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->settings().Get(kSettingsSection, QStringLiteral("ReadOnly"), QString()), "1");
}

}  // namespace
}  // namespace quillmar::test
