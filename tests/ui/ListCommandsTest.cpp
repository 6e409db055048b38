// The list window's editing commands: keys, double-click and the popup menu.
#include <QAction>
#include <QMenu>
#include <QTest>

#include "ListWindowTestHost.h"

namespace quillmar::test {
namespace {

// Three stored pairs: A checked, B unchecked, C checked.
class ListCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.SaveMru("Count", "3");
        const char* names[] = {"A", "B", "C"};
        for (int n = 1; n <= 3; ++n) {
            const QString name = QLatin1String(names[n - 1]);
            host.SaveMru("Source" + QString::number(n), "/src/" + name);
            host.SaveMru("Target" + QString::number(n), "/dst/" + name + "/");
            host.SaveMru("Action" + QString::number(n), QString::number(n));
            host.SaveMru("Select" + QString::number(n), n == 2 ? "False" : "True");
        }
        host.SaveMru("ReadOnly2", "1");
    }
    formPreview& Open(int current) {
        formPreview& form = host.OpenPairManager();
        ListOf(form)->setCurrentRow(current);
        return form;
    }
    QAction* Entry(formPreview& form, const char* name) { return form.findChild<QAction*>(name); }
    QMenu* Menu(formPreview& form) { return form.findChild<QMenu*>("mnuMain"); }
    void RightClick(formPreview& form) {
        QWidget* viewport = ListOf(form)->viewport();
        QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(5, 5));
    }

    ListWindowTestHost host;
};

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int current;
    std::deque<bool> answers;  // to the delete question
    QStringList texts;         // after the key
    QList<bool> checks;
    int currentAfter;
    bool modified;
    bool kept;  // kept from the list's own handling
    std::vector<std::string> opened;
};

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const QStringList kABC = {"/src/A", "/src/B", "/src/C"};
const QList<bool> kChecks = {true, false, true};

const KeyCase kKeyCases[] = {
    {"CtrlA", Qt::Key_A, kCtrl, 1, {}, kABC, {true, true, true}, 1, true, true, {}},
    {"CtrlN", Qt::Key_N, kCtrl, 1, {}, kABC, {false, false, false}, 1, true, true, {}},
    {"CtrlI", Qt::Key_I, kCtrl, 1, {}, kABC, {false, true, false}, 1, true, true, {}},
    {"CtrlO", Qt::Key_O, kCtrl, 1, {}, kABC, kChecks, 1, false, true, {"/src/B"}},
    {"CtrlT", Qt::Key_T, kCtrl, 1, {}, kABC, kChecks, 1, false, true, {"/dst/B/"}},
    {"CtrlUp",
     Qt::Key_Up,
     kCtrl,
     1,
     {},
     {"/src/B", "/src/A", "/src/C"},
     {false, true, true},
     0,
     true,
     true,
     {}},
    {"CtrlF7",
     Qt::Key_F7,
     kCtrl,
     1,
     {},
     {"/src/B", "/src/A", "/src/C"},
     {false, true, true},
     0,
     true,
     true,
     {}},
    {"CtrlDown",
     Qt::Key_Down,
     kCtrl,
     1,
     {},
     {"/src/A", "/src/C", "/src/B"},
     {true, true, false},
     2,
     true,
     true,
     {}},
    {"CtrlF8",
     Qt::Key_F8,
     kCtrl,
     1,
     {},
     {"/src/A", "/src/C", "/src/B"},
     {true, true, false},
     2,
     true,
     true,
     {}},
    {"CtrlUpOnFirst", Qt::Key_Up, kCtrl, 0, {}, kABC, kChecks, 0, false, true, {}},
    {"CtrlDownOnLast", Qt::Key_Down, kCtrl, 2, {}, kABC, kChecks, 2, false, true, {}},
    {"CtrlF7OnFirst", Qt::Key_F7, kCtrl, 0, {}, kABC, kChecks, 0, false, true, {}},
    {"CtrlF8OnLast", Qt::Key_F8, kCtrl, 2, {}, kABC, kChecks, 2, false, true, {}},
    {"CtrlOtherKey", Qt::Key_Q, kCtrl, 1, {}, kABC, kChecks, 1, false, true, {}},
    {"CtrlShiftA", Qt::Key_A, kCtrl | Qt::ShiftModifier, 1, {}, kABC, kChecks, 1, false, false, {}},
    {"DeleteYes", Qt::Key_Delete, {}, 1, {true}, {"/src/A", "/src/C"}, {true, true}, -2, true, false, {}},
    {"DeleteNo", Qt::Key_Delete, {}, 1, {false}, kABC, kChecks, 1, false, false, {}},
    {"ShiftDelete",
     Qt::Key_Delete,
     Qt::ShiftModifier,
     0,
     {true},
     {"/src/B", "/src/C"},
     {false, true},
     -2,
     true,
     false,
     {}},
    {"CtrlDelete",
     Qt::Key_Delete,
     kCtrl,
     2,
     {true},
     {"/src/A", "/src/B"},
     {true, false},
     -2,
     true,
     false,
     {}},
    {"DeleteWithoutCurrent", Qt::Key_Delete, {}, -1, {true}, kABC, kChecks, -1, false, false, {}},
};

class ListKeysTest : public ListCommandsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ListKeysTest, KeyActsOnTheList) {
    const KeyCase& c = GetParam();
    formPreview& form = Open(c.current);
    ASSERT_FALSE(form.Modified);
    host.dialogsImpl.answers = c.answers;

    QTest::keyClick(ListOf(form), static_cast<Qt::Key>(c.key), c.modifiers);

    EXPECT_EQ(ItemTexts(form), c.texts);
    EXPECT_EQ(ItemChecks(form), c.checks);
    if (c.currentAfter != -2) {
        EXPECT_EQ(ListOf(form)->currentRow(), c.currentAfter);
    }
    EXPECT_EQ(form.Modified, c.modified);
    EXPECT_EQ(host.desktopImpl.openedPaths, c.opened);
    const std::vector<std::string> asked = c.key == Qt::Key_Delete && c.current >= 0
                                               ? std::vector<std::string>{"Do you want to delete this pair?"}
                                               : std::vector<std::string>{};
    EXPECT_EQ(host.dialogsImpl.questions, asked);
    form.Modified = false;
    host.dialogsImpl.answers = {false};
    EXPECT_EQ(form.lstFiles_KeyDown(c.key, c.modifiers), c.kept);
    form.CloseWindow();
}

INSTANTIATE_TEST_SUITE_P(Keys, ListKeysTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListCommandsTest, MovedPairsKeepTheirNumbersAndTheirRowsThroughTheWriteBack) {
    formPreview& form = Open(0);
    QTest::keyClick(ListOf(form), Qt::Key_Down, kCtrl);
    QTest::keyClick(ListOf(form), Qt::Key_Down, kCtrl);
    EXPECT_EQ(ItemNumbers(form), (QList<int>{2, 3, 1}));
    EXPECT_EQ(LabelText(form, "lblTarget"), "Target: /dst/A/");
    form.CloseWindow();
    EXPECT_EQ(host.Mru("Source3"), "/src/A");
    EXPECT_EQ(host.Mru("Action3"), "1");
    EXPECT_EQ(host.Mru("Source1"), "/src/B");
    EXPECT_EQ(host.Mru("ReadOnly1"), "1");
    EXPECT_EQ(host.Mru("Select1"), "False");
}

TEST_F(ListCommandsTest, DeletedPairIsGoneFromTheStoreAfterClose) {
    formPreview& form = Open(0);
    host.dialogsImpl.answers = {true};
    QTest::keyClick(ListOf(form), Qt::Key_Delete);
    form.CloseWindow();
    EXPECT_EQ(host.Mru("Count"), "2");
    EXPECT_EQ(host.Mru("Source1"), "/src/B");
    EXPECT_EQ(host.Mru("Source3"), "<missing>");
    EXPECT_EQ(host.Mru("Target3"), "<missing>");
}

TEST_F(ListCommandsTest, DoubleClickOpensTheSourceAndWithCtrlTheTarget) {
    formPreview& form = Open(-1);
    const QRect second = ListOf(form)->visualItemRect(ListOf(form)->item(1));
    auto doubleClick = [&] {
        // The first click makes the item current, the second of the pair is the double-click.
        QTest::mouseClick(ListOf(form)->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(ListOf(form)->viewport(), Qt::LeftButton, {}, second.center());
    };
    doubleClick();
    EXPECT_EQ(ListOf(form)->currentRow(), 1);
    host.desktopImpl.ctrlHeld = true;
    doubleClick();
    EXPECT_EQ(host.desktopImpl.openedPaths, (std::vector<std::string>{"/src/B", "/dst/B/"}));
    form.CloseWindow();
}

TEST_F(ListCommandsTest, MenuInThePairManagerMarksTheCurrentPairsActionAndOptions) {
    formPreview& form = Open(1);  // B: Sync, UpdateNewer 1 by default, ReadOnly 1
    RightClick(form);
    EXPECT_TRUE(Menu(form)->isVisible());
    EXPECT_EQ(ListOf(form)->currentRow(), 1);  // the right button leaves the current item
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Entry(form, ("mnuAction" + std::to_string(i)).c_str())->isChecked(), i == 2) << i;
    EXPECT_EQ(Entry(form, "mnuAction4")->text(), "Copy");
    EXPECT_TRUE(Entry(form, "mnuAction11")->isChecked());
    EXPECT_TRUE(Entry(form, "mnuAction12")->isChecked());
    for (int i = 0; i <= 12; ++i)
        EXPECT_TRUE(Entry(form, ("mnuOption" + std::to_string(i)).c_str())->isVisible()) << i;
    Menu(form)->hide();

    // "Update Newer" was checked, so choosing it turns the option off; the next menu shows that.
    Entry(form, "mnuAction11")->trigger();
    Entry(form, "mnuAction4")->trigger();
    EXPECT_TRUE(form.Modified);
    EXPECT_EQ(LabelText(form, "lblAction"), "Action: Copy");
    RightClick(form);
    EXPECT_FALSE(Entry(form, "mnuAction11")->isChecked());
    EXPECT_TRUE(Entry(form, "mnuAction4")->isChecked());
    EXPECT_FALSE(Entry(form, "mnuAction2")->isChecked());
    Menu(form)->hide();

    form.CloseWindow();
    EXPECT_EQ(host.Mru("Action2"), "4");
    EXPECT_EQ(host.Mru("UpdateNewer2"), "0");
    EXPECT_EQ(host.Mru("ReadOnly2"), "1");
}

TEST_F(ListCommandsTest, MenuChangesSourceAndTargetThroughTheDialogs) {
    formPreview& form = Open(0);
    host.dialogsImpl.folderPicks = {"/new/place", ""};
    host.dialogsImpl.filePicks = {"/files/one.txt"};

    Entry(form, "mnuTarget2")->trigger();  // change target folder
    EXPECT_EQ(LabelText(form, "lblTarget"), "Target: /new/place/");
    Entry(form, "mnuSource2")->trigger();  // cancelled: nothing changes
    EXPECT_EQ(ItemTexts(form)[0], "/src/A");
    Entry(form, "mnuSource3")->trigger();  // select source file
    EXPECT_EQ(ItemTexts(form)[0], "/files/one.txt");
    EXPECT_EQ(host.dialogsImpl.browseInitials, (std::vector<std::string>{"/dst/A/", "/src/", "/src/"}));
    EXPECT_EQ(host.dialogsImpl.browseRequests,
              (std::vector<std::string>{"Select the desired folder:", "Select the desired folder:",
                                        "All Files (*.*)|*.*|Open File"}));
    Entry(form, "mnuSource0")->trigger();
    Entry(form, "mnuTarget0")->trigger();
    EXPECT_EQ(host.desktopImpl.openedPaths, (std::vector<std::string>{"/files/one.txt", "/new/place/"}));

    form.CloseWindow();
    EXPECT_EQ(host.Mru("Source1"), "/files/one.txt");
    EXPECT_EQ(host.Mru("Target1"), "/new/place/");
}

TEST_F(ListCommandsTest, MenuEntriesRunTheirCommands) {
    formPreview& form = Open(1);
    Entry(form, "mnuOption9")->trigger();  // invert
    EXPECT_EQ(ItemChecks(form), (QList<bool>{false, true, false}));
    Entry(form, "mnuOption7")->trigger();  // all
    EXPECT_EQ(ItemChecks(form), (QList<bool>{true, true, true}));
    Entry(form, "mnuOption8")->trigger();  // none
    EXPECT_EQ(ItemChecks(form), (QList<bool>{false, false, false}));
    Entry(form, "mnuOption12")->trigger();  // down
    EXPECT_EQ(ItemTexts(form), (QStringList{"/src/A", "/src/C", "/src/B"}));
    Entry(form, "mnuOption11")->trigger();  // up
    EXPECT_EQ(ItemTexts(form), kABC);
    host.dialogsImpl.answers = {true};
    Entry(form, "mnuOption1")->trigger();  // delete
    EXPECT_EQ(ItemTexts(form), (QStringList{"/src/A", "/src/C"}));
    form.CloseWindow();
}

TEST_F(ListCommandsTest, PreviewListMenuHidesThePairEntriesAndTheLogViewHasNone) {
    formPreview& preview = host.NewPreviewList();
    preview.AddLine("Copy: a.txt", true);
    preview.show();
    RightClick(preview);
    EXPECT_TRUE(Menu(preview)->isVisible());
    for (int i = 0; i <= 12; ++i)
        EXPECT_EQ(Entry(preview, ("mnuOption" + std::to_string(i)).c_str())->isVisible(), i < 3 || i > 6)
            << i;
    Menu(preview)->hide();
    preview.CloseWindow();

    host.CreatePreviewList();
    formPreview& log = *FormPreviewOf(host.previewForm.get());
    log.ShowLogLines({"Quillmar 0.1 - Started at now", "Copied: a.txt"});
    log.show();
    RightClick(log);
    EXPECT_FALSE(Menu(log)->isVisible());
    // The keys still work on the lines.
    ListOf(log)->setCurrentRow(1);
    QTest::keyClick(ListOf(log), Qt::Key_O, kCtrl);
    EXPECT_EQ(host.desktopImpl.openedPaths, (std::vector<std::string>{"Copied: a.txt"}));
    log.CloseWindow();
}

TEST_F(ListCommandsTest, ClicksInThePreviewListChangeNoLabel) {
    formPreview& preview = host.NewPreviewList();
    preview.AddLine("Source: /src/A", false);
    preview.AddLine("Copy: a.txt", true);
    ListOf(preview)->setCurrentRow(1);
    EXPECT_EQ(LabelText(preview, "lblAction"), "");
    EXPECT_EQ(LabelText(preview, "lblTarget"), "");
    EXPECT_EQ(ListOf(preview)->toolTip(), "1 Actions");
    preview.CloseWindow();
}

}  // namespace
}  // namespace quillmar::test
