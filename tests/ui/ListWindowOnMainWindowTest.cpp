// The list window over the real main window: a preview from the Preview button whose checked
// lines are run from the list, the pair manager from "Folder Pairs...", and the log viewer.
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include "FileQueries.h"
#include "UiFixture.h"
#include "formPreview.h"
#include "formPreviewFactory.h"

namespace quillmar::test {
namespace {

class ListWindowOnMainWindowTest : public WindowTest {
protected:
    // The window as the program makes it, with real list windows.
    void OpenWithListWindows(const std::string& settingsText) {
        WriteFile(settingsPath, settingsText);
        formSyncSetup setup;
        setup.fs = std::make_unique<PosixFileSystem>();
        setup.trash = std::make_unique<FolderTrash>(realFs, tmp / "trash");
        setup.clock = std::make_unique<FakeClock>();
        auto dialogsOwned = std::make_unique<ScriptedDialogs>();
        dialogs = dialogsOwned.get();
        setup.dialogs = std::move(dialogsOwned);
        setup.desktop = std::make_unique<FakeDesktop>();
        setup.settingsFile = Q(settingsPath);
        setup.runViewMirror = &shown;
        setup.listWindows = MakeFormPreviewFactory();
        window = std::make_unique<formSync>(std::move(setup));
        window->SetLogFile(tmp / "state/Quillmar.log");
        window->pairStore().LoadList();
        window->show();
    }

    // Runs `act` once on the first shown list window whose title is `title` (and on nothing
    // else); a show it leaves open is closed, so no modal show outlasts the test.
    void WhenShown(const QString& title, std::function<void(formPreview&)> act) {
        auto* poll = new QTimer(window.get());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, title, act] {
            for (formPreview* form : window->findChildren<formPreview*>()) {
                if (!form->isVisible() || form->findChild<QLabel*>("lblTitle")->text() != title) continue;
                poll->stop();
                poll->deleteLater();
                QPointer<formPreview> guard(form);
                act(*form);
                if (guard && !guard->IsUnloaded()) guard->CloseWindow();
                ++acted;
                return;
            }
        });
        poll->start();
    }
    static QListWidget* List(formPreview& form) { return form.findChild<QListWidget*>("lstFiles"); }
    static int Row(formPreview& form, const QString& text) {
        for (int i = 0; i < List(form)->count(); ++i)
            if (List(form)->item(i)->text() == text) return i;
        return -1;
    }

    int acted = 0;
};

TEST_F(ListWindowOnMainWindowTest, PreviewLinesRunFromTheListThroughTheMainWindow) {
    MakeTree(tmp.path(), {{"src/a.txt", "a"}, {"src/b.txt", "b"}, {"dst/", ""}});
    OpenWithListWindows(MruSection({{tmp / "src/", tmp / "dst/", "", "Daily", 0}}) +
                        "[Settings]\nSource=" + tmp / "src/" + "\nTarget=" + tmp / "dst/" + "\n");
    ASSERT_EQ(window->BoxText(0), Q(tmp / "src/"));

    WhenShown("Preview Actions", [](formPreview& form) {
        const int b = Row(form, "Copy: b.txt");
        ASSERT_GE(b, 0);
        ASSERT_GE(Row(form, "Copy: a.txt"), 0);
        List(form)->item(b)->setCheckState(Qt::Unchecked);
        form.findChild<QPushButton*>("btnRun")->click();
    });
    QTest::mouseClick(Find<QPushButton>("btnPreview"), Qt::LeftButton);

    EXPECT_EQ(acted, 1);
    EXPECT_EQ(ReadFile(tmp / "dst/a.txt"), "a");
    EXPECT_FALSE(FileExists(realFs, tmp / "dst/b.txt"));
    EXPECT_EQ(Find<QLabel>("lblCopying")->text(), "1 File Copied");
}

TEST_F(ListWindowOnMainWindowTest, PairManagerEditsReachTheMainWindow) {
    OpenWithListWindows(MruSection({{"/one/", "/t1/"}, {"/two/", "/t2/"}, {"/three/", "/t3/"}}));
    dialogs->answers = {true};
    WhenShown("File & Folders Pairs", [](formPreview& form) {
        List(form)->setCurrentRow(1);
        QTest::keyClick(List(form), Qt::Key_Delete);
        QTest::keyClick(List(form), Qt::Key_Escape);
    });
    QTest::mouseClick(Find<QPushButton>("btnPairs"), Qt::LeftButton);

    EXPECT_EQ(acted, 1);
    EXPECT_EQ(Mru("Count"), "2");
    EXPECT_EQ(Mru("Source2"), "/three/");
    EXPECT_EQ(Source()->count(), 2);
    EXPECT_EQ(Source()->itemText(1), "/three/");
}

TEST_F(ListWindowOnMainWindowTest, CheckedPairsRunFromThePairManagerEachWithItsOwnAction) {
    MakeTree(tmp.path(), {{"s1/a.txt", "a"},
                          {"s2/b.txt", "b"},
                          {"s3/c.txt", "c"},
                          {"t1/", ""},
                          {"t2/", ""},
                          {"t3/c.txt", "taken"}});
    OpenWithListWindows(MruSection({{tmp / "s1/", tmp / "t1/", "", "one", 0},
                                    {tmp / "s2/", tmp / "t2/", "", "two", 0},
                                    {tmp / "s3/", tmp / "t3/", "", "three", 4}},
                                   "Select2=False\n"));
    window->SelectPair(1);  // shown before: the unchecked pair
    WhenShown("File & Folders Pairs",
              [](formPreview& form) { form.findChild<QPushButton*>("btnRun")->click(); });
    QTest::mouseClick(Find<QPushButton>("btnPairs"), Qt::LeftButton);

    EXPECT_EQ(acted, 1);
    EXPECT_EQ(ReadFile(tmp / "t1/a.txt"), "a");
    EXPECT_FALSE(FileExists(realFs, tmp / "t2/b.txt"));
    // Pair 3 copied with its own action, Copy: the taken name gets a number.
    EXPECT_EQ(ReadFile(tmp / "t3/c.txt"), "taken");
    EXPECT_EQ(ReadFile(tmp / "t3/c(1).txt"), "c");
    EXPECT_TRUE(dialogs->questions.empty());
    std::vector<std::string> counted;
    for (const std::string& text : shown.history[Label::Pairs])
        if (text.rfind("Pair: ", 0) == 0) counted.push_back(text);
    EXPECT_EQ(counted, (std::vector<std::string>{"Pair: 1 of 2", "Pair: 2 of 2"}));
    EXPECT_EQ(Find<QLabel>("lblCopying")->text(), "2 Files Copied");
    // The run closed the pair manager, which shows its current pair again.
    EXPECT_EQ(window->CurrentPair(), 1);
    EXPECT_EQ(window->SelectedAction(), 0);
}

TEST_F(ListWindowOnMainWindowTest, LogViewerShowsTheLastRunsLog) {
    MakeTree(tmp.path(), {{"src/a.txt", "a"}, {"dst/", ""}});
    OpenWithListWindows(MruSection({{tmp / "src/", tmp / "dst/"}}));
    window->SetBoxText(0, Q(tmp / "src/"));
    window->SetBoxText(1, Q(tmp / "dst/"));
    QTest::mouseClick(Find<QPushButton>("btnRun"), Qt::LeftButton);

    QStringList lines;
    bool runHidden = false;
    WhenShown("Quillmar Log", [&](formPreview& form) {
        for (int i = 0; i < List(form)->count(); ++i) lines << List(form)->item(i)->text();
        runHidden = form.findChild<QPushButton*>("btnRun")->isHidden();
    });
    QTest::keyClick(window.get(), Qt::Key_F4);

    EXPECT_EQ(acted, 1);
    EXPECT_TRUE(runHidden);
    EXPECT_TRUE(lines.contains(QString::fromStdString("Copied: a.txt"))) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.last().isEmpty());
}

}  // namespace
}  // namespace quillmar::test
