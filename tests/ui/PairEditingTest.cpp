// Editing and choosing pairs in the main window, driven through its real widgets.
#include <QDir>

#include "UiFixture.h"

namespace quillmar::test {
namespace {

class PairEditingTest : public WindowTest {};

TEST_F(PairEditingTest, CompletesOnTheReleaseOfALetterAndNotAfterBackspace) {
    MakeTree(tmp.path(), {{"c/Wobble.txt", "x"}, {"c/Work/", ""}, {"c/work2/", ""}});
    OpenShown();
    QComboBox* source = Source();
    QLineEdit* edit = source->lineEdit();
    window->SetBoxText(0, Q(tmp / "c/"));

    Type(source, "W");
    EXPECT_EQ(edit->text(), Q(tmp / "c/Wobble.txt"));  // byte order: "Wob" before "Wor"
    EXPECT_EQ(edit->selectedText(), "obble.txt");

    Type(source, "or");                           // typing replaces the completed part
    EXPECT_EQ(edit->text(), Q(tmp / "c/Work/"));  // a folder gets its separator
    EXPECT_EQ(edit->selectedText(), "k/");

    QTest::keyClick(source, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), Q(tmp / "c/Wor"));
    EXPECT_FALSE(edit->hasSelectedText());

    // Letter case counts, as in a directory listing.
    window->SetBoxText(0, Q(tmp / "c/"));
    Type(source, "wo");
    EXPECT_EQ(edit->text(), Q(tmp / "c/work2/"));
}

// Only the path boxes complete, only to a name that begins with the typed name part, and never
// on the release of a shortcut: a description or a text without "/" once became ".bashrc".
TEST_F(PairEditingTest, CompletesOnlyPathsToNamesThatBeginWithTheTypedPart) {
    MakeTree(tmp.path(), {{"c/Notes/", ""}, {"c/.bashrc", "x"}, {"c/Nib", "x"}});
    OpenShown();
    window->SetBoxText(1, Q(tmp / "c/"));
    Type(Target(), "N");
    EXPECT_EQ(Target()->text(), Q(tmp / "c/Nib"));

    window->SetBoxText(2, Q(tmp / "c/"));
    Type(Exclude(), "N");
    EXPECT_EQ(Exclude()->text(), Q(tmp / "c/N"));

    // A letter released with Alt or Ctrl held is a shortcut, not typing.
    window->SetBoxText(0, Q(tmp / "c/No"));
    QTest::keyRelease(Source(), Qt::Key_P, Qt::AltModifier);
    QTest::keyRelease(Source(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(window->BoxText(0), Q(tmp / "c/No"));

    // Relative texts complete against the current directory, to names that begin with them.
    QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Q(tmp / "c")));
    window->SetBoxText(0, QString());
    Type(Source(), "No");
    EXPECT_EQ(window->BoxText(0), "Notes/");
    window->SetBoxText(0, QString());
    Type(Source(), "Zq");
    EXPECT_EQ(window->BoxText(0), "Zq");
    Description()->setFocus();
    window->SetBoxText(3, QString());
    Type(Description(), "No");
    QDir::setCurrent(before);
    EXPECT_EQ(window->BoxText(3), "No");
}

TEST_F(PairEditingTest, TypingTextsThatNameStoredPairsShowsThem) {
    OpenShown(MruSection({{"/X", "/1", "*.a", "first"}, {"/X", "/2", "*.b", "second"}}));
    window->SetBoxText(0, "");
    window->SetBoxText(1, "");
    QComboBox* source = Source();
    source->lineEdit()->clear();

    // The source alone finds the first pair with it, whatever its target.
    Type(source, "/X");
    EXPECT_EQ(window->CurrentPair(), 0);
    EXPECT_EQ(Texts(), "/X|/1|*.a|first");
    EXPECT_EQ(PairsLabel(), "Pair: 1 of 2");

    QLineEdit* target = Target();
    target->selectAll();
    Type(target, "/2");
    EXPECT_EQ(window->CurrentPair(), 1);
    EXPECT_EQ(Texts(), "/X|/2|*.b|second");

    QTest::keyClick(target, Qt::Key_Backspace);
    Type(target, "3");
    EXPECT_EQ(window->CurrentPair(), -1);
    EXPECT_EQ(PairsLabel(), "New Pair");
    EXPECT_EQ(window->SelectedPair(), -1);

    // The texts of a new pair change no stored pair.
    Description()->lineEdit()->selectAll();
    Type(Description(), "mine");
    EXPECT_EQ(window->pairs().Text(0, 3), "first");
    EXPECT_EQ(window->pairs().Text(1, 3), "second");
}

TEST_F(PairEditingTest, EditingTheDescriptionOfAShownPairChangesItsEntryAtOnce) {
    OpenShown(MruSection({{"/a/", "/b/", "", "old"}}));
    window->SelectPair(0);
    QLineEdit* edit = Description()->lineEdit();
    edit->setFocus();
    edit->setCursorPosition(1);
    Type(Description(), "x");
    EXPECT_EQ(window->pairs().Text(0, PairModel::DescriptionColumn), "oxld");
    EXPECT_EQ(edit->text(), "oxld");
    EXPECT_EQ(edit->cursorPosition(), 2);  // the caret stays where typing left it
}

TEST_F(PairEditingTest, ShiftArrowsSearchTheBoxsOwnListSkippingItsSelectedEntry) {
    OpenShown(MruSection(
        {{"/p/", "/1/", "", "Alpha docs"}, {"/q/", "/2/", "", "Beta"}, {"/r/", "/3/", "", "My DOCuments"}}));
    window->SelectPair(0);
    QComboBox* description = Description();
    description->lineEdit()->selectAll();
    Type(description, "doc");  // pair 1's description is now "doc", and still its own entry
    QTest::keyClick(description, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(window->CurrentPair(), 2);
    EXPECT_EQ(Texts(), "/r/|/3/||My DOCuments");

    // Up searches from the top as well; the pattern language has wildcards.
    window->SetBoxText(3, "b?t*");
    QTest::keyClick(description, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(window->CurrentPair(), 1);

    // Without a modifier the arrows only step through the list.
    QTest::keyClick(Source(), Qt::Key_Down);
    EXPECT_EQ(window->CurrentPair(), 2);
}

TEST_F(PairEditingTest, ChangingAStoredPairsActionAsksAndNoKeepsTheStoredAction) {
    OpenShown(MruSection({{"/a/", "/b/", "", "d", 0}}));
    window->SelectPair(0);
    // The user picks Copy by typing its first letter in the action choice.
    Action()->setFocus();
    QTest::keyClick(Action(), Qt::Key_C);
    ASSERT_EQ(window->SelectedAction(), 4);
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0],
              "Do you want to update the default action for current pair?\r\n\r\nCurrent Action: Publish\r\n"
              "New Action: Copy");
    EXPECT_EQ(window->pairs().Action(0), 0);
    EXPECT_EQ(window->SelectedAction(), 4);

    dialogs->answers.push_back(true);
    QTest::keyClick(Action(), Qt::Key_Down);  // Copy-Replace, answered Yes
    EXPECT_EQ(window->pairs().Action(0), 5);
    dialogs->answers.push_back(true);
    QTest::keyClick(Action(), Qt::Key_Down);
    EXPECT_EQ(window->pairs().Action(0), 6);
    EXPECT_EQ(dialogs->questions.back(),
              "Do you want to update the default action for current pair?\r\n\r\nCurrent Action: "
              "Copy-Replace\r\nNew Action: Move");
    EXPECT_EQ(Find<QLabel>("lblActionDescription")->text(),
              "Move files from 'Source' to 'Target' path.\nRename moved file if the name exists in the "
              "'Target' path.");
}

TEST_F(PairEditingTest, RenameAndDeleteHideTheNewerBox) {
    OpenShown();
    QCheckBox* newer = Find<QCheckBox>("chkUpdateByDate");
    Action()->setFocus();
    EXPECT_FALSE(newer->isHidden());
    for (int action = 1; action < 10; ++action) {
        QTest::keyClick(Action(), Qt::Key_Down);
        ASSERT_EQ(window->SelectedAction(), action);
        EXPECT_EQ(newer->isHidden(), action == 8 || action == 9) << action;
    }
    QTest::keyClick(Action(), Qt::Key_Home);
    EXPECT_FALSE(newer->isHidden());
    EXPECT_TRUE(dialogs->questions.empty());  // no pair shown, nothing to ask
}

TEST_F(PairEditingTest, TwoDoubleClicksOnTheActionLabelGiveCompareAllBack) {
    OpenShown();
    QLabel* label = Find<QLabel>("lblAction");
    QTest::mouseDClick(label, Qt::LeftButton);
    EXPECT_TRUE(window->CompareAll());
    EXPECT_EQ(label->text(), "A&ction: Compare All");
    QTest::mouseDClick(label, Qt::LeftButton);
    EXPECT_FALSE(window->CompareAll());
    EXPECT_EQ(label->text(), "A&ction:");
}

TEST_F(PairEditingTest, PageUpAndPageDownStepThroughThePairs) {
    OpenShown(MruSection({{"/a/", "/1/"}, {"/b/", "/2/"}, {"/c/", "/3/"}}));
    window->SelectPair(0);
    QWidget* box = Target();
    QTest::keyClick(box, Qt::Key_PageDown);
    EXPECT_EQ(window->CurrentPair(), 1);
    QTest::keyClick(box, Qt::Key_PageDown, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(window->CurrentPair(), 2);
    QTest::keyClick(box, Qt::Key_PageDown);
    QTest::keyClick(Source(), Qt::Key_PageDown);
    EXPECT_EQ(window->CurrentPair(), 2);
    EXPECT_EQ(PairsLabel(), "Pair: 3 of 3");
    QTest::keyClick(box, Qt::Key_PageUp);
    EXPECT_EQ(Texts(), "/b/|/2/||");
    QTest::keyClick(box, Qt::Key_PageUp);
    QTest::keyClick(box, Qt::Key_PageUp);
    EXPECT_EQ(window->CurrentPair(), 0);
}

TEST_F(PairEditingTest, CtrlSStoresTheShownTextsAsAPair) {
    OpenShown();
    Type(Source(), "/src/");
    Type(Target(), "/dst/");
    Type(Exclude(), "*.tmp");
    Description()->lineEdit()->clear();
    Type(Description(), "mine");
    Find<QCheckBox>("chkReadOnly")->setChecked(true);
    EXPECT_EQ(PairsLabel(), "New Pair");

    QTest::keyClick(Target(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(window->pairs().Count(), 1);
    EXPECT_EQ(window->CurrentPair(), 0);
    EXPECT_EQ(PairsLabel(), "Pair: 1 of 1");
    EXPECT_EQ(Texts(), "/src/|/dst/|*.tmp|mine");
    // The whole pair is in the file at once: a logout or a kill now loses nothing.
    for (const auto& [key, value] : std::vector<std::pair<QString, QString>>{{"Source1", "/src/"},
                                                                               {"Target1", "/dst/"},
                                                                               {"Exclude1", "*.tmp"},
                                                                               {"Description1", "mine"},
                                                                               {"Action1", "0"},
                                                                               {"UpdateNewer1", "1"},
                                                                               {"ReadOnly1", "1"},
                                                                               {"Count", "1"}})
        EXPECT_EQ(SettingsStore(window->settings().filePath()).Get(kMruSection, key), value) << key.toStdString();
}

TEST_F(PairEditingTest, OnlyAUsersClickOnAnOptionStoresIt) {
    OpenShown(MruSection({{"/a/", "/1/"}, {"/b/", "/2/"}}, "UpdateNewer2=0\nReadOnly2=1\n"));
    window->SelectPair(1);
    EXPECT_EQ(window->UpdateByDate(), 0);
    EXPECT_EQ(window->ReadOnlyAllowed(), 1);
    window->SelectPair(0);
    EXPECT_EQ(window->UpdateByDate(), 1);
    EXPECT_EQ(window->ReadOnlyAllowed(), 0);
    EXPECT_EQ(Mru("UpdateNewer1"), "<missing>");
    EXPECT_EQ(Mru("UpdateNewer2"), "0");

    QTest::mouseClick(Find<QCheckBox>("chkReadOnly"), Qt::LeftButton);
    EXPECT_EQ(Mru("ReadOnly1"), "1");
    EXPECT_EQ(Mru("UpdateNewer1"), "1");
}

TEST_F(PairEditingTest, TheEmptyDescriptionBoxGetsTheDefaultDescriptionOnFocus) {
    OpenShown();
    window->SetBoxText(0, "/Work/Docs/");
    Target()->setFocus();
    Description()->setFocus();
    EXPECT_EQ(window->BoxText(3), "Publish Docs");
    EXPECT_EQ(Description()->lineEdit()->selectedText(), "Publish Docs");
    Action()->setCurrentIndex(4);
    EXPECT_EQ(window->GetDefaultDescription("/Work/*.txt"), "Copy *.txt");
    EXPECT_EQ(window->GetDefaultDescription("plain"), "Copy");
}

TEST_F(PairEditingTest, LeavingTheSourceBoxDoesNotPickAStoredPair) {
    OpenShown(MruSection({{"/a/", "/1/", "", "stored"}}));
    window->SetBoxText(1, "/new/");
    Source()->setFocus();
    Source()->lineEdit()->clear();
    Type(Source(), "/a/");  // a stored source with a new target
    EXPECT_EQ(PairsLabel(), "New Pair");
    Target()->setFocus();
    EXPECT_EQ(Texts(), "/a/|/new/||");
    EXPECT_EQ(window->CurrentPair(), -1);
}

TEST_F(PairEditingTest, ThePairLabelsAndButtonsOpenThroughTheDesktopAndDialogs) {
    OpenShown();
    window->SetBoxText(0, "/data/photos/*.jpg");
    QTest::mouseClick(Find<QLabel>("lblFile0"), Qt::LeftButton);
    ASSERT_EQ(desktop->openedPaths.size(), 1u);
    EXPECT_EQ(desktop->openedPaths[0], "/data/photos/");

    dialogs->folderPicks.push_back("/backup");
    QTest::mouseClick(Find<QPushButton>("btnBrowse0"), Qt::LeftButton);
    EXPECT_EQ(dialogs->browseInitials.back(), "/data/photos/");
    EXPECT_EQ(window->BoxText(0), "/backup/");

    dialogs->filePicks.push_back("/backup/one.txt");
    QTest::mouseClick(Find<QPushButton>("btnBrowse1"), Qt::RightButton);
    EXPECT_EQ(window->BoxText(1), "/backup/one.txt");

    QTest::keyClick(Source(), Qt::Key_F3);  // cancelled: the box keeps its text
    EXPECT_EQ(window->BoxText(0), "/backup/");
    QTest::keyClick(Target(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(desktop->openedPaths.back(), "/backup/");

    QTest::mouseClick(Find<QLabel>("lblCredits"), Qt::LeftButton);
    ASSERT_EQ(desktop->openedUrls.size(), 1u);
    EXPECT_EQ(desktop->openedUrls[0], window->creditsAddress());
}

}  // namespace
}  // namespace quillmar::test
