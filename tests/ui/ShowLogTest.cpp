// The log viewer: every log in the list window, which hands the file to the desktop on request.
#include <QComboBox>

#include "ListWindowTestHost.h"
#include "ShowLog.h"

namespace quillmar::test {
namespace {

class ShowLogTest : public ::testing::Test {
protected:
    // A factory that makes real list windows and looks at each one once it is shown.
    ListWindowFactory Watching() {
        return [this](ListWindowHost& h) {
            std::unique_ptr<ListWindow> window = MakeFormPreviewFactory()(h);
            QPointer<formPreview> form = FormPreviewOf(window.get());
            ++created;
            QTimer::singleShot(0, form, [this, form] {
                if (!form) return;
                shownVisible = form->isVisible();
                lines = ItemTexts(*form);
                title = LabelText(*form, "lblTitle");
                runHidden = ButtonOf(*form, "btnRun")->isHidden();
                openLog = form->findChild<QPushButton*>(QStringLiteral("btnOpenLog"));
                if (openLog && openLog->isVisible()) openLog->click();
                textColour = ListOf(*form)->palette().color(QPalette::Text);
                previewMode = form->PreviewMode;
                form->CloseWindow();
            });
            return window;
        };
    }
    // A log of exactly `size` bytes: CR LF lines, the last one padded; none for 0.
    static std::string LogOfSize(std::size_t size) {
        if (size == 0) return {};
        std::string text = "Quillmar 0.1 - Started at now\r\n\r\nCopied: caf\xc3\xa9.txt\r\n";
        while (text.size() + 12 <= size) text += "Copied: a\r\n";
        text += std::string(size - text.size(), 'x');
        return text;
    }

    ListWindowTestHost host;
    std::string logFile = host.tmp / "state/Quillmar.log";
    int created = 0;
    bool shownVisible = false;
    QStringList lines;
    QString title;
    bool runHidden = false;
    QPushButton* openLog = nullptr;
    QColor textColour;
    bool previewMode = false;
};

// A log of any size is shown in the list, a million lines too; its button hands the whole file
// to the desktop's program.
struct LogSize {
    const char* name;
    std::size_t size;
    qsizetype lines;  // in the list
    friend void PrintTo(const LogSize& c, std::ostream* out) { *out << c.name; }
};

class ShowLogSizeTest : public ShowLogTest, public ::testing::WithParamInterface<LogSize> {};

TEST_P(ShowLogSizeTest, TheLogIsShownInTheListAndCanBeHandedToTheDesktop) {
    const LogSize& c = GetParam();
    const std::string text = LogOfSize(c.size);
    ASSERT_EQ(text.size(), c.size);
    MakeTree(host.tmp.path(), {{"state/Quillmar.log", text}});
    ShowLog(host, Watching(), logFile);

    EXPECT_EQ(created, 1);
    EXPECT_TRUE(shownVisible);
    EXPECT_EQ(title, "Quillmar Log");
    EXPECT_TRUE(runHidden);
    EXPECT_TRUE(previewMode);
    EXPECT_EQ(textColour, QColor(Qt::blue));
    ASSERT_EQ(lines.size(), c.lines);
    if (c.lines > 0) {
        EXPECT_EQ(lines[0], "Quillmar 0.1 - Started at now");
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], QString::fromUtf8("Copied: caf\xc3\xa9.txt"));
        EXPECT_EQ(lines[3], "Copied: a");
        EXPECT_TRUE(lines.last().startsWith("x"));
    }
    EXPECT_EQ(host.desktopImpl.openedPaths, (std::vector<std::string>{logFile})) << "Open Log File";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShowLogSizeTest,
                         ::testing::Values(LogSize{"Empty", 0, 0}, LogSize{"BelowSixtyFourThousand", 63999, 5817},
                                           LogSize{"SixtyFourThousand", 64000, 5817},
                                           LogSize{"AMillionLines", 12000000, 1090908}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowLogTest, MissingLogIsReported) {
    ShowLog(host, Watching(), logFile);
    EXPECT_EQ(created, 0);
    ASSERT_EQ(host.dialogsImpl.messages.size(), 1u);
    EXPECT_EQ(host.dialogsImpl.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(host.dialogsImpl.messages[0].title, "Quillmar");
    EXPECT_EQ(host.dialogsImpl.messages[0].text, "There is not logged actions.");
}

// The viewer lists the kept runs, the last one first, with date, pairs and summary, and opens
// any of them; "Undo Last Run" says why when no run can be undone.
TEST_F(ShowLogTest, ThePastRunsAreListedAndOpenedAndUndoSaysWhyNot) {
    MakeTree(host.tmp.path(),
             {{"state/Quillmar.log", "Q - Started at 12/24/26 10:00:00\r\nAction: Publish \r\nCopied: a\r\n"
                                     "Done.  3 bytes written in 1 File, 0 Files deleted. 12/24/26 10:00:01\r\n"},
              {"state/runs/20261224T090000Z-001.log",
               "Q - Started at 12/24/26 09:00:00\r\nAction: Refresh \r\nAction: Copy \r\nDeleted: b\r\n"}});
    QStringList rows, opened;
    bool undoShown = false;
    ShowLog(host,
            [&](ListWindowHost& h) {
                std::unique_ptr<ListWindow> window = MakeFormPreviewFactory()(h);
                QPointer<formPreview> form = FormPreviewOf(window.get());
                QTimer::singleShot(0, form, [&, form] {
                    auto* runs = form->findChild<QComboBox*>(QStringLiteral("cmbRuns"));
                    auto* undo = form->findChild<QPushButton*>(QStringLiteral("btnUndo"));
                    ASSERT_TRUE(runs && undo);
                    for (int i = 0; i < runs->count(); ++i) rows.append(runs->itemText(i));
                    emit runs->activated(1);
                    opened = ItemTexts(*form);
                    undoShown = undo->isVisible();
                    undo->click();
                    form->CloseWindow();
                });
                return window;
            },
            logFile);
    EXPECT_EQ(rows, (QStringList{"12/24/26 10:00:00 - Publish - 3 bytes written in 1 File, 0 Files deleted",
                                 "12/24/26 09:00:00 - 2 pairs (Refresh, Copy) - not finished"}));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.back(), "Deleted: b");
    EXPECT_TRUE(undoShown);
    ASSERT_EQ(host.dialogsImpl.messages.size(), 1u);
    EXPECT_NE(host.dialogsImpl.messages[0].text.find("No run can be undone"), std::string::npos)
        << host.dialogsImpl.messages[0].text;
    EXPECT_TRUE(host.dialogsImpl.questions.empty());
}

}  // namespace
}  // namespace quillmar::test
