// Runs from the main window: one pair, batches over the stored pairs, the batch menu, the pair
// manager, and the keys that stop and open things.
#include <QAction>
#include <QMenu>
#include <QTimer>

#include "UiFixture.h"
#include "formPreview.h"

namespace quillmar::test {
namespace {

class RunPairsTest : public WindowTest {
protected:
    // Three pairs over empty folders, so every run has nothing to do and nothing fails.
    std::string ThreePairs(const std::string& extra = "") {
        MakeTree(tmp.path(), {{"s1/", ""}, {"s2/", ""}, {"s3/", ""}, {"t1/", ""}, {"t2/", ""}, {"t3/", ""}});
        return MruSection({{tmp / "s1/", tmp / "t1/", "", "one"},
                           {tmp / "s2/", tmp / "t2/", "", "two"},
                           {tmp / "s3/", tmp / "t3/", "", "three"}},
                          extra);
    }
    std::vector<std::string> PairTexts() { return shown.history[Label::Pairs]; }
    static bool Has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::string Log() const { return ReadFile(tmp / "state/Quillmar.log"); }
};

TEST_F(RunPairsTest, ABatchRunsTheSelectedPairsCountingAgainstTheStoredSelectedCount) {
    OpenShown(ThreePairs("Select2=False\nSelCount=5\n"));
    window->RunPairs(formSync::BatchMode::RunAll);
    EXPECT_TRUE(Has(PairTexts(), "Pair: 1 of 5"));
    EXPECT_TRUE(Has(PairTexts(), "Pair: 2 of 5"));
    EXPECT_FALSE(Has(PairTexts(), "Pair: 3 of 5"));
    std::string log = Log();
    EXPECT_NE(log.find("Source: " + tmp / "s1/"), std::string::npos);
    EXPECT_EQ(log.find("Source: " + tmp / "s2/"), std::string::npos);
    EXPECT_NE(log.find("Source: " + tmp / "s3/"), std::string::npos);
    // The boxes show the last pair run.
    EXPECT_EQ(window->CurrentPair(), 2);
    EXPECT_EQ(window->BoxText(3), "three");
    EXPECT_EQ(Find<QPushButton>("btnRun")->text(), "Run >");
}

TEST_F(RunPairsTest, ShowingTheNextPairOfABatchKeepsTheCounters) {
    std::string settings = ThreePairs();
    MakeTree(tmp.path(), {{"s1/a.txt", "12345"}});
    OpenShown(settings);
    window->RunPairs(formSync::BatchMode::RunAll);
    // Pairs 2 and 3 had nothing to do; the counters still show what pair 1 wrote.
    ASSERT_FALSE(shown.history[Label::Write].empty());
    EXPECT_EQ(Find<QLabel>("lblWrite")->text(), Q(shown.history[Label::Write].back()));
    EXPECT_FALSE(Find<QLabel>("lblWrite")->text().isEmpty());
    // Showing a pair while idle clears them.
    window->SelectPair(0);
    EXPECT_EQ(Find<QLabel>("lblWrite")->text(), "");
}

TEST_F(RunPairsTest, CtrlRunsEveryStoredPair) {
    OpenShown(ThreePairs("Select1=False\nSelect2=False\nSelect3=False\nSelCount=0\n"));
    desktop->ctrlHeld = true;
    window->RunPairs(formSync::BatchMode::RunAll);
    EXPECT_EQ(PairTexts().back(), "Pair: 3 of 3");
}

TEST_F(RunPairsTest, WithNoPairSelectedABatchOnlyStartsAndEndsTheLog) {
    OpenShown(ThreePairs("Select1=False\nSelect2=False\nSelect3=False\n"));
    window->RunPairs(formSync::BatchMode::RunAll);
    std::string log = Log();
    EXPECT_EQ(log.find("Source: "), std::string::npos);
    EXPECT_NE(log.find("Done.  "), std::string::npos);
    EXPECT_EQ(Find<QLabel>("lblCopying")->text(), "View Log - 0 Copied/Removed");
}

TEST_F(RunPairsTest, APairWhoseCheckFailsEndsTheBatch) {
    MakeTree(tmp.path(), {{"s1/", ""}, {"s2/", ""}, {"s3/", ""}, {"t1/", ""}, {"t3/", ""}});
    OpenShown(MruSection(
        {{tmp / "s1/", tmp / "t1/"}, {tmp / "s2/", tmp / "missing/"}, {tmp / "s3/", tmp / "t3/"}}));
    window->RunPairs(formSync::BatchMode::RunAll);
    std::string log = Log();
    EXPECT_NE(log.find("Error: " + tmp / "missing/ does not exist."), std::string::npos);
    EXPECT_EQ(log.find("Source: " + tmp / "s3/"), std::string::npos);
    EXPECT_NE(log.find("Done.  "), std::string::npos);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_GT(window->engine().state().failedEntries, 0);
}

TEST_F(RunPairsTest, TheAllPairsMenuOffersPreviewFirstAndRunsFromIt) {
    OpenShown(ThreePairs());
    QTest::mouseClick(Find<QPushButton>("btnAllPairs"), Qt::LeftButton);
    QMenu* menu = Find<QMenu>("mnuAll");
    ASSERT_TRUE(menu->isVisible());
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts,
              QStringList({"&Preview All Active Pairs", "&Run All Active Pairs", "-", "&Edit Active Pairs"}));
    EXPECT_EQ(menu->defaultAction(), Find<QAction>("mnuPreviewAll"));
    EXPECT_TRUE(menu->defaultAction()->font().bold());
    EXPECT_TRUE(Find<QPushButton>("btnRun")->hasFocus());
    menu->hide();

    Find<QAction>("mnuPreviewAll")->trigger();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->shown, 1);
    EXPECT_EQ(lists[0]->title, "Preview Actions");
    EXPECT_TRUE(lists[0]->previewMode);
    EXPECT_FALSE(window->engine().state().previewMode);
    EXPECT_TRUE(Has(lists[0]->lines, "Source: " + tmp / "s3/"));
}

TEST_F(RunPairsTest, RunAndPreviewWorkOnTheShownTextsAndStoreThePair) {
    MakeTree(tmp.path(), {{"a/", ""}, {"b/", ""}});
    OpenShown();
    window->SetBoxText(0, Q(tmp / "a/"));
    window->SetBoxText(1, Q(tmp / "b/"));
    QTest::mouseClick(Find<QPushButton>("btnPreview"), Qt::LeftButton);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->shown, 1);
    EXPECT_EQ(window->pairs().Count(), 1);  // a preview stores the pair too

    QTest::mouseClick(Find<QPushButton>("btnRun"), Qt::LeftButton);
    EXPECT_EQ(lists.size(), 1u);  // a real run opens no list
    EXPECT_EQ(Find<QLabel>("lblCopying")->text(), "View Log - 0 Copied/Removed");
    EXPECT_EQ(window->pairs().Count(), 1);
}

TEST_F(RunPairsTest, TheStopButtonAndEscapeRequestAStop) {
    OpenShown();
    QPushButton* run = Find<QPushButton>("btnRun");
    run->setText("Stop");  // as during a run
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_TRUE(window->engine().state().stopRequested);
    run->setText("Run >");
    window->engine().state().stopRequested = false;
    QTest::keyClick(Source(), Qt::Key_Escape);
    EXPECT_TRUE(window->engine().state().stopRequested);
}

TEST_F(RunPairsTest, ClosingTheWindowDuringARunAsksFirst) {
    struct Case {
        const char* what;
        bool answer;
        bool closed;  // the window is gone once the run has ended
    };
    for (const Case& c : std::vector<Case>{{"No: the run goes on", false, false}, {"Yes: stop, then close", true, true}}) {
        SCOPED_TRACE(c.what);
        MakeTree(tmp.path(), {{"a/x.txt", "x"}, {"a/y.txt", "y"}, {"b/", ""}});
        OpenShown();
        window->SetBoxText(0, Q(tmp / "a/"));
        window->SetBoxText(1, Q(tmp / "b/"));
        dialogs->answers = {c.answer};
        bool runningAfterClose = false;
        // Closed while the run lets window events through.
        QTimer::singleShot(0, window.get(), [&] {
            window->close();
            runningAfterClose = window->isVisible();
        });
        QTest::mouseClick(Find<QPushButton>("btnRun"), Qt::LeftButton);
        EXPECT_TRUE(runningAfterClose) << "the window stays while the run winds down";
        ASSERT_EQ(dialogs->questions.size(), 1u);
        EXPECT_EQ(dialogs->questions[0], "A run is in progress. Stop it and close Quillmar?");
        EXPECT_EQ(window->engine().state().stopRequested, c.answer);
        QApplication::processEvents();
        EXPECT_EQ(window->isVisible(), !c.closed);
        EXPECT_NE(Log().find("\r\nDone.  "), std::string::npos);
        if (c.closed) {
            EXPECT_NE(ReadFile(settingsPath).find("UpdateByDate="), std::string::npos) << "the options are stored";
        } else {
            EXPECT_EQ(ReadFile(tmp / "b/y.txt"), "y");
        }
        window.reset();
        std::system(("rm -rf '" + tmp / "b" + "'").c_str());
    }
}

TEST_F(RunPairsTest, F2OpensThePairManagerAfterSavingThePairs) {
    OpenShown(ThreePairs());
    window->SetBoxText(3, "renamed");  // no pair shown: only the box changes
    int opened = 0;
    onListShown = [&] {
        ++opened;
        EXPECT_EQ(window->settings().Get(kMruSection, "Count"), "3");
        EXPECT_EQ(window->settings().Get(kSettingsSection, "Description"), "renamed");
    };
    QTest::keyClick(Target(), Qt::Key_F2);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->filled, 1);
    EXPECT_EQ(opened, 1);
    // The window is dropped when it returns: the next opening makes a new one.
    QTest::mouseClick(Find<QPushButton>("btnPairs"), Qt::LeftButton);
    EXPECT_EQ(lists.size(), 2u);
}

TEST_F(RunPairsTest, F2DuringAPreviewLeavesItsListAlone) {
    MakeTree(tmp.path(), {{"a/x.txt", "x"}, {"b/", ""}});
    OpenShown();
    window->SetBoxText(0, Q(tmp / "a/"));
    window->SetBoxText(1, Q(tmp / "b/"));
    // Pressed while the run lets window events through.
    QTimer::singleShot(0, window.get(), [this] { QTest::keyClick(window.get(), Qt::Key_F2); });
    QTest::mouseClick(Find<QPushButton>("btnPreview"), Qt::LeftButton);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->filled, 0);
    EXPECT_EQ(lists[0]->shown, 1);
    EXPECT_TRUE(Has(lists[0]->lines, "Copy: x.txt"));
    // Once idle, F2 opens the pair manager again.
    QTest::keyClick(window.get(), Qt::Key_F2);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1]->filled, 1);
}

TEST_F(RunPairsTest, PageKeysDuringARunLeaveItsPairShown) {
    // The shown Publish pair between two Delete pairs: a page key in the middle of its run
    // would make Delete the action in force for the rest of its files.
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        window.reset();
        MakeTree(tmp.path(), {{"p/a.txt", "a"}, {"p/b.txt", "b"}, {"q/", ""}, {"x/", ""}});
        OpenShown(MruSection({{tmp / "x/", tmp / "q/", "", "before", 9},
                              {tmp / "p/", tmp / "q/", "", "publish", 0},
                              {tmp / "x/", tmp / "x2/", "", "after", 9}}));
        window->SelectPair(1);
        QTimer::singleShot(0, window.get(), [this, key] { QTest::keyClick(Target(), key); });
        QTest::mouseClick(Find<QPushButton>("btnRun"), Qt::LeftButton);
        EXPECT_EQ(window->CurrentPair(), 1) << key;
        EXPECT_EQ(window->SelectedAction(), 0) << key;
        EXPECT_EQ(ReadTree(tmp / "p"), (std::map<std::string, std::string>{{"a.txt", "a"}, {"b.txt", "b"}}));
        EXPECT_EQ(ReadTree(tmp / "q"), ReadTree(tmp / "p"));
        // Idle again, the keys step through the pairs.
        QTest::keyClick(Target(), key);
        EXPECT_EQ(window->CurrentPair(), key == Qt::Key_PageDown ? 2 : 0);
    }
}

TEST_F(RunPairsTest, EnterPressesRunWhileIdle) {
    MakeTree(tmp.path(), {{"a/", ""}, {"b/", ""}});
    OpenShown();
    window->SetBoxText(0, Q(tmp / "a/"));
    window->SetBoxText(1, Q(tmp / "b/"));
    QTest::keyClick(Target(), Qt::Key_Return);
    EXPECT_NE(ReadFile(tmp / "state/Quillmar.log").find("Done.  "), std::string::npos);
}

// With the program's own list window: it is shown modally, closed by the user, and dropped.
class RealListWindowTest : public RunPairsTest {
protected:
    // Closes the modal list window as soon as it is up and tells what it was titled.
    void CloseListWhenShown(bool runItFirst = false) {
        // A run lets events through before its list is up: keep looking until it is.
        watcher.setInterval(10);
        QObject::connect(&watcher, &QTimer::timeout, [this, runItFirst] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            watcher.stop();
            titles.push_back(modal->findChild<QLabel*>("lblTitle")->text());
            auto* list = qobject_cast<formPreview*>(modal);
            if (runItFirst && list)
                list->btnRun_Click();  // the run closes the list when it ends
            else
                modal->close();
        });
        watcher.start();
    }
    QTimer watcher;
    QStringList titles;
};

TEST_F(RealListWindowTest, ThePairManagerOpensOverTheStoredPairsAndGoes) {
    realListWindows = true;
    OpenShown(ThreePairs());
    CloseListWhenShown();
    window->ShowPairManager();
    EXPECT_EQ(titles, QStringList({"File & Folders Pairs"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->CurrentPreviewList(), nullptr);
    EXPECT_EQ(window->pairs().Count(), 3);
}

TEST_F(RealListWindowTest, APreviewRunEndsWithItsListWhichTheUserCloses) {
    realListWindows = true;
    MakeTree(tmp.path(), {{"a/x.txt", "x"}, {"b/", ""}});
    OpenShown();
    window->SetBoxText(0, Q(tmp / "a/"));
    window->SetBoxText(1, Q(tmp / "b/"));
    CloseListWhenShown();
    QTest::mouseClick(Find<QPushButton>("btnPreview"), Qt::LeftButton);
    EXPECT_EQ(titles, QStringList({"Preview Actions"}));
    EXPECT_EQ(window->CurrentPreviewList(), nullptr);
    EXPECT_EQ(ReadTree(tmp / "b"), (std::map<std::string, std::string>{}));
    EXPECT_EQ(Find<QPushButton>("btnRun")->text(), "Run >");
}

TEST_F(RealListWindowTest, RunningThePreviewsLinesFromItsListClosesIt) {
    realListWindows = true;
    MakeTree(tmp.path(), {{"a/x.txt", "x"}, {"b/", ""}});
    OpenShown();
    window->SetBoxText(0, Q(tmp / "a/"));
    window->SetBoxText(1, Q(tmp / "b/"));
    CloseListWhenShown(true);
    QTest::mouseClick(Find<QPushButton>("btnPreview"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(titles, QStringList({"Preview Actions"}));
    EXPECT_EQ(ReadTree(tmp / "b"), (std::map<std::string, std::string>{{"x.txt", "x"}}));
    EXPECT_EQ(Find<QLabel>("lblCopying")->text(), "1 File Copied");
    EXPECT_EQ(window->CurrentPreviewList(), nullptr);
}

}  // namespace
}  // namespace quillmar::test
