#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include "QtDialogs.h"
#include "TestApplication.h"

namespace quillmar {
namespace {

TEST(QtFileFilterTest, StarDotStarNamesEveryFile) {
    EXPECT_EQ(QtFileFilter("All Files (*.*)|*.*").toStdString(), "All Files (*)");
    EXPECT_EQ(QtFileFilter("All Files (*.*)|*.*|").toStdString(), "All Files (*)");
    EXPECT_EQ(QtFileFilter("Texts|*.txt;*.md|All Files (*.*)|*.*").toStdString(),
              "Texts (*.txt *.md);;All Files (*)");
    EXPECT_EQ(QtFileFilter("").toStdString(), "All Files (*)");
}

// Answers the next box with No and tells whose it was and what it asked.
struct BoxWatcher {
    QWidget* parent = nullptr;
    QString text;
    void AnswerNextWithNo() {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            parent = box->parentWidget();
            text = box->text();
            box->button(QMessageBox::No)->click();
        });
    }
};

TEST(QtDialogsTest, ABoxBelongsToTheListWindowWhileThatIsShownOverTheMainWindow) {
    test::EnsureApplication();

    QWidget mainWindow;
    mainWindow.show();
    QtDialogs dialogs;
    dialogs.SetOwner(&mainWindow);
    BoxWatcher watcher;

    watcher.AnswerNextWithNo();
    EXPECT_FALSE(dialogs.Ask("Quillmar", "First line\r\nsecond line"));
    EXPECT_EQ(watcher.parent, &mainWindow);
    EXPECT_EQ(watcher.text, "First line\nsecond line");

    QDialog listWindow(&mainWindow);
    listWindow.setWindowModality(Qt::ApplicationModal);
    listWindow.show();
    watcher.AnswerNextWithNo();
    EXPECT_FALSE(dialogs.Ask("Quillmar", "Do you want to delete this pair?"));
    EXPECT_EQ(watcher.parent, &listWindow);
}

}  // namespace
}  // namespace quillmar
