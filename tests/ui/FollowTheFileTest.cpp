// The main window and the settings file on disk: it follows a change made elsewhere unless an
// edit of its own is pending, a failed store is said in a message box and keeps the edit, and
// a termination signal stores what is pending.
#include <sys/stat.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <csignal>

#include "UiFixture.h"

namespace quillmar::test {
namespace {

using FollowTheFileTest = WindowTest;

const std::vector<StoredPair> kPairs = {
    {"/a/", "/A/", "", "one"}, {"/b/", "/B/", "", "two"}, {"/c/", "/C/", "", "three"}};

TEST_F(FollowTheFileTest, AChangeMadeElsewhereShowsUpUnlessAnEditIsPending) {
    OpenShown(MruSection(kPairs, "ReadOnly2=1\n"));
    window->SelectPair(1);
    ASSERT_EQ(PairsLabel(), "Pair: 2 of 3");
    EXPECT_TRUE(Find<QCheckBox>("chkReadOnly")->isChecked());

    // Another process puts a pair in front: the window sees it through its file watch and
    // keeps showing the same pair, with that pair's own options.
    WriteFile(settingsPath, MruSection({{"/new/", "/N/"}, kPairs[0], kPairs[1], kPairs[2]}, "ReadOnly3=1\n"));
    QTRY_COMPARE_WITH_TIMEOUT(window->pairs().Count(), 4, 5000);
    EXPECT_EQ(window->CurrentPair(), 2);
    EXPECT_EQ(PairsLabel(), "Pair: 3 of 4");
    EXPECT_EQ(Texts(), "/b/|/B/||two");
    EXPECT_TRUE(Find<QCheckBox>("chkReadOnly")->isChecked());

    // An exclude typed here is pending: a later change elsewhere is not shown over it, and the
    // exclude reaches its own pair when the window closes.
    Type(Exclude(), "*.tmp");
    WriteFile(settingsPath, MruSection({kPairs[2], {"/new/", "/N/"}, kPairs[0], kPairs[1]}));
    window->StoreFileChanged();
    EXPECT_EQ(window->CurrentPair(), 2);
    EXPECT_EQ(window->pairs().Text(2, PairModel::ExcludeColumn), "*.tmp");
    window->FormUnload();
    const std::string stored = ReadFile(settingsPath);
    EXPECT_NE(stored.find("Source4=/b/\nTarget4=/B/\nDescription4=two\nAction4=0\nExclude4=*.tmp\n"),
              std::string::npos)
        << stored;
}

TEST_F(FollowTheFileTest, AStoreThatFailsIsSaidOnceAndKeepsTheEditForALaterStore) {
    OpenShown(MruSection(kPairs));
    window->SelectPair(0);
    // A settings file made read-only by its user is not replaced (root included).
    ASSERT_EQ(::chmod(settingsPath.c_str(), 0444), 0);
    const std::string before = ReadFile(settingsPath);
    Type(Exclude(), "*.x");
    QTest::mouseClick(Find<QCheckBox>("chkReadOnly"), Qt::LeftButton);
    QTest::mouseClick(Find<QCheckBox>("chkReadOnly"), Qt::LeftButton);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_NE(dialogs->messages[0].text.find("Cannot write the settings file " + settingsPath),
              std::string::npos)
        << dialogs->messages[0].text;
    EXPECT_EQ(ReadFile(settingsPath), before);
    EXPECT_EQ(PairsLabel(), "Pair: 1 of 3");

    ASSERT_EQ(::chmod(settingsPath.c_str(), 0644), 0);
    QTest::keyClick(Exclude(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(ReadFile(settingsPath).find("Exclude1=*.x\n"), std::string::npos);
    EXPECT_EQ(dialogs->messages.size(), 1u);
}

TEST_F(FollowTheFileTest, ATerminationSignalStoresWhatIsPendingAndClosesTheWindow) {
    OpenShown(MruSection(kPairs));
    window->SelectPair(2);
    Type(Exclude(), "*.bak");
    window->StopAndClose();
    EXPECT_FALSE(window->isVisible());
    const std::string stored = ReadFile(settingsPath);
    EXPECT_NE(stored.find("Exclude3=*.bak\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("[Settings]\nAction=0\n"), std::string::npos) << stored;
}

}  // namespace
}  // namespace quillmar::test
