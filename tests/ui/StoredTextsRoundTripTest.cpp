// Stored texts go through the main window and the pair manager byte for byte: bytes that are
// not UTF-8, texts far past a line edit's default length, quotes, semicolons and backslashes.
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include "FileQueries.h"
#include "UiFixture.h"
#include "formPreview.h"

namespace quillmar::test {
namespace {

class StoredTextsRoundTripTest : public WindowTest {
protected:
    StoredTextsRoundTripTest() {
        // 100,000 characters; a cut at 32,767 would turn the last pattern into another one.
        std::string exclude = "\"quoted\";a\\b;";
        while (exclude.size() < 100000 - 7) exclude += "*.x" + std::to_string(exclude.size() % 10) + ";";
        exclude.resize(100000 - 7, ';');
        exclude += "*.x4234";
        values = {{"Source1", tmp / "src\xff/"},
                  {"Target1", tmp / "tgt\xe9/"},
                  {"Exclude1", exclude},
                  {"Description1", "say \"hi\"; C:\\back\\slash \xfe"}};
        MakeTree(tmp.path(), {{"src\xff/a.txt", "alpha"}, {"src\xff/b.x4234", "left out"}, {"tgt\xe9/", ""}});
    }
    std::string Settings() const {
        std::string text = "[MRU]\nCount=1\nAction1=0\nSelect1=True\n";
        for (const auto& [key, value] : values) text += key + "=" + value + "\n";
        return text + "[Settings]\nSource=" + values[0].second + "\nTarget=" + values[1].second + "\n";
    }
    // Each stored value's line, as the file holds it now, equals the line it was read from.
    void ExpectStoredAsRead() const {
        const std::string file = ReadFile(settingsPath);
        for (const auto& [key, value] : values) {
            SCOPED_TRACE(key);
            EXPECT_NE(file.find("\n" + key + "=" + value + "\n"), std::string::npos);
        }
        EXPECT_EQ(file.find("Source2"), std::string::npos);
    }

    std::vector<std::pair<std::string, std::string>> values;
};

TEST_F(StoredTextsRoundTripTest, TheMainWindowRunsAndStoresTheBytesItRead) {
    OpenShown(Settings());
    ASSERT_EQ(window->CurrentPair(), 0);
    EXPECT_EQ(window->runInputs().SourceText(), values[0].second);
    EXPECT_EQ(window->runInputs().TargetText(), values[1].second);
    EXPECT_EQ(window->runInputs().ExcludeText(), values[2].second);
    EXPECT_EQ(window->runInputs().DescriptionText(), values[3].second);

    QTest::mouseClick(Find<QPushButton>("btnRun"), Qt::LeftButton);
    EXPECT_EQ(ReadTree(tmp / "tgt\xe9/"), (std::map<std::string, std::string>{{"a.txt", "alpha"}}));
    EXPECT_FALSE(Exists(tmp / "src?/"));
    window->FormUnload();
    ExpectStoredAsRead();
}

TEST_F(StoredTextsRoundTripTest, ThePairManagerWritesBackTheBytesItRead) {
    realListWindows = true;
    OpenShown(Settings());
    int acted = 0;
    auto* poll = new QTimer(window.get());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        for (formPreview* form : window->findChildren<formPreview*>()) {
            if (!form->isVisible()) continue;
            poll->stop();
            QListWidget* list = form->findChild<QListWidget*>("lstFiles");
            ASSERT_EQ(list->count(), 1);
            // A change makes the close write every pair back.
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            form->CloseWindow();
            ++acted;
            return;
        }
    });
    poll->start();
    window->ShowPairManager();
    ASSERT_EQ(acted, 1);
    ExpectStoredAsRead();
    EXPECT_EQ(window->runInputs().ExcludeText(), values[2].second);
    window->FormUnload();
    ExpectStoredAsRead();
}

}  // namespace
}  // namespace quillmar::test
