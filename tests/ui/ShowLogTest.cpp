// The log viewer: small logs in the list window, large ones handed to the desktop.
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
                textColour = ListOf(*form)->palette().color(QPalette::Text);
                previewMode = form->PreviewMode;
                form->CloseWindow();
            });
            return window;
        };
    }
    // A log of exactly `size` bytes: CR LF lines, the last one padded.
    std::string LogOfSize(std::size_t size) {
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
    QColor textColour;
    bool previewMode = false;
};

TEST_F(ShowLogTest, LogBelowTheBoundIsShownInTheList) {
    const std::string text = LogOfSize(63999);
    ASSERT_EQ(text.size(), 63999u);
    MakeTree(host.tmp.path(), {{"state/Quillmar.log", text}});
    ShowLog(host, Watching(), logFile);

    EXPECT_EQ(created, 1);
    EXPECT_TRUE(shownVisible);
    EXPECT_EQ(title, "Quillmar Log");
    EXPECT_TRUE(runHidden);
    EXPECT_TRUE(previewMode);
    EXPECT_EQ(textColour, QColor(Qt::blue));
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "Quillmar 0.1 - Started at now");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], QString::fromUtf8("Copied: caf\xc3\xa9.txt"));
    EXPECT_TRUE(lines.last().startsWith("x"));
    for (const QString& line : lines) EXPECT_FALSE(line.contains('\r'));
    EXPECT_TRUE(host.desktopImpl.openedPaths.empty());
}

TEST_F(ShowLogTest, LogAtTheBoundGoesToTheDesktop) {
    MakeTree(host.tmp.path(), {{"state/Quillmar.log", LogOfSize(64000)}});
    ShowLog(host, Watching(), logFile);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(host.desktopImpl.openedPaths, (std::vector<std::string>{logFile}));
}

TEST_F(ShowLogTest, EmptyLogShowsAnEmptyList) {
    MakeTree(host.tmp.path(), {{"state/Quillmar.log", ""}});
    ShowLog(host, Watching(), logFile);
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ShowLogTest, MissingLogIsReported) {
    ShowLog(host, Watching(), logFile);
    EXPECT_EQ(created, 0);
    ASSERT_EQ(host.dialogsImpl.messages.size(), 1u);
    EXPECT_EQ(host.dialogsImpl.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(host.dialogsImpl.messages[0].title, "Quillmar");
    EXPECT_EQ(host.dialogsImpl.messages[0].text, "There is not logged actions.");
}

}  // namespace
}  // namespace quillmar::test
