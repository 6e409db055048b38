// The pair manager: filling it from the store, the labels, the check count, the layout, and the
// write-back on close that renumbers the pairs.
#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "CheckList.h"
#include "ListWindowTestHost.h"

namespace quillmar::test {
namespace {

const char* const kPairKeys[] = {"Select",      "Source", "Target",   "Exclude",
                                 "Description", "Action", "ReadOnly", "UpdateNewer"};

class PairManagerTest : public ::testing::Test {
protected:
    // Stores pair n's keys as the store layout names them; an empty value stores nothing.
    void StorePair(int n, const QString& source, const QString& target, int action = 0,
                   const QString& select = QString(), const QString& description = QString()) {
        auto save = [&](const char* stem, const QString& value) {
            if (!value.isEmpty()) host.SaveMru(QLatin1String(stem) + QString::number(n), value);
        };
        save("Source", source);
        save("Target", target);
        save("Exclude", QStringLiteral("*.tmp"));
        save("Description", description);
        save("Action", QString::number(action));
        save("UpdateNewer", QStringLiteral("1"));
        save("ReadOnly", QStringLiteral("0"));
        save("Select", select);
    }
    QString SettingsFile() {
        host.settings.Flush();
        return QString::fromStdString(ReadFile(host.tmp / "Quillmar.conf"));
    }
    void CtrlKey(formPreview& form, Qt::Key key) { QTest::keyClick(ListOf(form), key, Qt::ControlModifier); }

    ListWindowTestHost host;
};

TEST_F(PairManagerTest, EmptyStoreWritesZeroCountsAndSelectsTheFormerPosition) {
    host.window.selected = 2;
    formPreview& form = host.OpenPairManager();
    EXPECT_EQ(ListOf(form)->count(), 0);
    EXPECT_FALSE(form.Modified);

    CtrlKey(form, Qt::Key_A);
    EXPECT_TRUE(form.Modified);
    form.CloseWindow();

    EXPECT_EQ(host.Mru("Count"), "0");
    EXPECT_EQ(host.Mru("SelCount"), "0");
    ASSERT_FALSE(host.window.selections.isEmpty());
    EXPECT_EQ(host.window.selections.last(), 2);
}

TEST_F(PairManagerTest, PairWithoutSourceIsLeftOutAndTheRestRenumbered) {
    host.SaveMru("Count", "3");
    StorePair(1, "/data/one/", "/backup/one/", 0, "True");
    StorePair(2, QString(), "/backup/two/", 2, "True");
    StorePair(3, "/data/three/", "/backup/three/", 3, "False", "Third");
    host.settings.Flush();

    formPreview& form = host.OpenPairManager();
    EXPECT_EQ(ItemTexts(form), (QStringList{"/data/one/", "/data/three/"}));
    EXPECT_EQ(ItemNumbers(form), (QList<int>{1, 3}));
    EXPECT_EQ(ItemChecks(form), (QList<bool>{true, false}));

    SetChecked(form, 1, true);  // any change
    form.CloseWindow();

    EXPECT_EQ(host.Mru("Count"), "2");
    EXPECT_EQ(host.Mru("SelCount"), "2");
    EXPECT_EQ(host.Mru("Source1"), "/data/one/");
    EXPECT_EQ(host.Mru("Source2"), "/data/three/");
    EXPECT_EQ(host.Mru("Target2"), "/backup/three/");
    EXPECT_EQ(host.Mru("Action2"), "3");
    EXPECT_EQ(host.Mru("Description2"), "Third");
    EXPECT_EQ(host.Mru("Exclude2"), "*.tmp");
    EXPECT_EQ(host.Mru("Select2"), "True");
    for (const char* stem : kPairKeys) EXPECT_EQ(host.Mru(QLatin1String(stem) + "3"), "<missing>") << stem;
    // The main window's list was reloaded from what was written.
    EXPECT_EQ(host.pairs.Count(), 2);
    EXPECT_EQ(host.pairs.Text(1, PairModel::SourceColumn), "/data/three/");
}

TEST_F(PairManagerTest, UnchangedCloseWritesNothingButSelectsTheCurrentPair) {
    host.AddPair("/data/a/", "/backup/a/", SyncAction::Publish);
    host.AddPair("/data/b/", "/backup/b/", SyncAction::Sync);
    host.window.boxes[0] = "/data/b/";  // the source the main window shows
    host.window.selected = 0;
    const QString before = SettingsFile();
    QSignalSpy reloads(&host.pairs, &QAbstractItemModel::modelReset);

    formPreview& form = host.OpenPairManager();
    EXPECT_EQ(ListOf(form)->currentRow(), 1);
    form.CloseWindow();

    EXPECT_EQ(SettingsFile(), before);
    EXPECT_EQ(reloads.count(), 0);
    ASSERT_FALSE(host.window.selections.isEmpty());
    EXPECT_EQ(host.window.selections.last(), 1);
}

TEST_F(PairManagerTest, CheckedPairMovedAboveUncheckedOneKeepsBothChecks) {
    host.SaveMru("Count", "2");
    StorePair(1, "/data/a/", "/backup/a/", 1, "False");
    StorePair(2, "/data/b/", "/backup/b/", 2, "True");
    formPreview& form = host.OpenPairManager();
    ListOf(form)->setCurrentRow(1);

    CtrlKey(form, Qt::Key_Up);
    EXPECT_EQ(ItemTexts(form), (QStringList{"/data/b/", "/data/a/"}));
    EXPECT_EQ(ItemChecks(form), (QList<bool>{true, false}));
    EXPECT_EQ(ItemNumbers(form), (QList<int>{2, 1}));
    EXPECT_EQ(ListOf(form)->currentRow(), 0);
    form.CloseWindow();

    EXPECT_EQ(host.Mru("Source1"), "/data/b/");
    EXPECT_EQ(host.Mru("Select1"), "True");
    EXPECT_EQ(host.Mru("Target1"), "/backup/b/");
    EXPECT_EQ(host.Mru("Action1"), "2");
    EXPECT_EQ(host.Mru("Source2"), "/data/a/");
    EXPECT_EQ(host.Mru("Select2"), "False");
    EXPECT_EQ(host.Mru("Action2"), "1");
    EXPECT_EQ(host.Mru("SelCount"), "1");
    // The moved pair is still the current one, now at position 0 of the reloaded list.
    EXPECT_EQ(host.window.selections.last(), 0);
}

TEST_F(PairManagerTest, SelectValuesAndMissingKeysReadAsTheirDefaults) {
    host.SaveMru("count", "5");  // read back as "Count" in any case
    host.SaveMru("Source1", "/s1/");
    host.SaveMru("Source2", "/s2/");
    host.SaveMru("Select2", "false");
    host.SaveMru("Source3", "/s3/");
    host.SaveMru("Select3", "7");
    host.SaveMru("Source4", "/s4/");
    host.SaveMru("Select4", "maybe");
    host.SaveMru("Source5", "/s5/");
    host.SaveMru("Select5", "0");
    host.SaveMru("Action5", "x");
    formPreview& form = host.OpenPairManager();
    EXPECT_EQ(ItemChecks(form), (QList<bool>{true, false, true, false, false}));
    EXPECT_EQ(ListOf(form)->currentRow(), -1);
    EXPECT_EQ(ListOf(form)->toolTip(), "2 Actions");

    ListOf(form)->setCurrentRow(4);
    EXPECT_EQ(LabelText(form, "lblAction"), "Action: x");  // no action: shown as it stands
    EXPECT_EQ(LabelText(form, "lblTarget"), "Target: ");
    form.CloseWindow();
}

TEST_F(PairManagerTest, CurrentItemShowsItsPairAndTheTooltipCountsChecks) {
    host.SaveMru("Count", "2");
    StorePair(1, "/data/a/", "/backup/a/", 2, "False", "Daily");
    StorePair(2, "/data/b/", "/backup/b/", 9, "False", "Old files");
    formPreview& form = host.OpenPairManager();
    EXPECT_EQ(ListOf(form)->toolTip(), "0 Actions");
    EXPECT_EQ(LabelText(form, "lblTitle"), "File & Folders Pairs");

    ListOf(form)->setCurrentRow(1);
    EXPECT_EQ(LabelText(form, "lblAction"), "Action: Delete");
    EXPECT_EQ(LabelText(form, "lblDescription"), "Old files");
    EXPECT_EQ(LabelText(form, "lblTarget"), "Target: /backup/b/");

    SetChecked(form, 0, true);
    SetChecked(form, 1, true);
    EXPECT_EQ(ListOf(form)->toolTip(), "2 Actions");
    SetChecked(form, 0, false);
    EXPECT_EQ(ListOf(form)->toolTip(), "1 Actions");
    EXPECT_TRUE(form.Modified);
    form.CloseWindow();
}

TEST_F(PairManagerTest, TheFirstPairEqualToTheShownSourceIsCurrentAndCloseMatchesTheTargetToo) {
    host.AddPair("/data/", "/backup/one/", SyncAction::Publish);
    host.AddPair("/data/", "/backup/two/", SyncAction::Copy);
    host.AddPair("/Data/", "/backup/three/", SyncAction::Copy);
    host.window.boxes[0] = "/Data/";  // equal only to the third, letter case counted
    formPreview& form = host.OpenPairManager();
    EXPECT_EQ(ListOf(form)->currentRow(), 2);

    ListOf(form)->setCurrentRow(1);
    form.CloseWindow();
    EXPECT_EQ(host.window.selections.last(), 1);
}

TEST_F(PairManagerTest, LayoutFollowsTheWindowSize) {
    formPreview& form = host.OpenPairManager();
    form.resize(700, 500);
    auto geometry = [&](const char* name) { return form.findChild<QWidget*>(name)->geometry(); };
    const QRect close = geometry("btnClose");
    const QRect run = geometry("btnRun");
    const QRect list = geometry("lstFiles");
    EXPECT_EQ(close.right() + 1, 700);
    EXPECT_EQ(close.bottom() + 1, 500);
    EXPECT_EQ(run.right() + 1, close.left());
    EXPECT_EQ(run.top(), close.top());
    EXPECT_EQ(list.left(), 0);
    EXPECT_EQ(list.width(), 700);
    EXPECT_EQ(list.bottom() + 1, 500 - close.height());
    EXPECT_EQ(geometry("lblDescription").width(), 700);
    EXPECT_EQ(geometry("shpTitle").width(), 700);
    const QRect target = geometry("lblTarget");
    EXPECT_EQ(target.bottom() + 1, 500);
    EXPECT_EQ(target.right() + 1, run.left());
    EXPECT_EQ(geometry("lblAction").bottom() + 1, target.top());
    EXPECT_EQ(geometry("lblCredits").bottom() + 1, 500);
    form.CloseWindow();
}

TEST_F(PairManagerTest, HorizontalRangeCoversTheWidestSource) {
    const QString wide = "/data/" + QString(300, 'w') + "/";
    host.SaveMru("Count", "2");
    StorePair(1, "/a/", "/b/");
    StorePair(2, wide, "/b/");
    formPreview& form = host.OpenPairManager();
    auto* list = form.findChild<CheckList*>("lstFiles");
    EXPECT_EQ(list->HorizontalExtent(), list->ExtentFor(wide));
    EXPECT_GT(list->HorizontalExtent(), QFontMetrics(list->font()).horizontalAdvance(wide) + 20);
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
    form.CloseWindow();
}

TEST_F(PairManagerTest, CreditsOpenTheAddress) {
    formPreview& form = host.OpenPairManager();
    auto* credits = form.findChild<QLabel*>("lblCredits");
    EXPECT_EQ(credits->toolTip(), host.creditsAddress());
    QTest::mouseClick(credits, Qt::LeftButton);
    EXPECT_EQ(host.desktopImpl.openedUrls, (std::vector<QString>{host.creditsAddress()}));
    form.CloseWindow();
}

TEST_F(PairManagerTest, ShownModallyAndClosedWithEscape) {
    host.AddPair("/data/", "/backup/", SyncAction::Publish);
    host.whileShown.push_back([](formPreview& form) {
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.isModal());
        QTest::keyClick(ListOf(form), Qt::Key_Escape);
        EXPECT_TRUE(form.IsUnloaded());
    });
    host.ShowPairManager();
    EXPECT_EQ(host.modalShows, 1);
    EXPECT_EQ(host.previewForm, nullptr);
}

}  // namespace
}  // namespace quillmar::test

namespace quillmar::test {
namespace {

// Another process changes the file while the pair manager is open: without changes of its own
// the manager shows the file as it is now; with changes, its close merges them into the file
// as it is then, and the other process's pairs stay.
TEST(PairManagerFollowTest, AChangeElsewhereIsShownOrMergedAtClose) {
    ListWindowTestHost host;
    const std::string path = host.tmp / "Quillmar.conf";
    auto pairs = [](int count, const std::string& extra = "") {
        std::string text = "[MRU]\nCount=" + std::to_string(count) + "\n";
        for (int n = 1; n <= count; ++n)
            text += "Source" + std::to_string(n) + "=/s" + std::to_string(n) + "/\nTarget" +
                    std::to_string(n) + "=/t/\n";
        return text + extra;
    };
    WriteFile(path, pairs(2));
    host.settings.Refresh();
    formPreview& form = host.OpenPairManager();
    ASSERT_EQ(ListOf(form)->count(), 2);

    WriteFile(path, pairs(3));
    form.PairsChangedOnDisk();
    EXPECT_EQ(ListOf(form)->count(), 3);

    QTest::keyClick(ListOf(form), Qt::Key_N, Qt::ControlModifier);  // uncheck all
    ASSERT_TRUE(form.Modified);
    WriteFile(path, pairs(4, "Exclude4=*.mine\n"));
    form.PairsChangedOnDisk();
    EXPECT_EQ(ListOf(form)->count(), 3) << "the manager's own changes are not read away";
    form.CloseWindow();

    const std::string stored = ReadFile(path);
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(stored.find("Select" + std::to_string(n) + "=False\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Source4=/s4/\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Exclude4=*.mine\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Select4=True\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("SelCount=1\n"), std::string::npos) << stored;
}

}  // namespace
}  // namespace quillmar::test
