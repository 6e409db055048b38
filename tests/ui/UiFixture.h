// The main window over a temporary folder: a settings file written by the test, a log in the
// folder, scripted dialogs, a desktop that records what it was asked to open, and list windows
// that record how they were used.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FakeDesktop.h"
#include "Fakes.h"
#include "ListWindow.h"
#include "PosixFileSystem.h"
#include "TempTree.h"
#include "TestApplication.h"
#include "formPreviewFactory.h"
#include "formSync.h"

namespace quillmar::test {

// What one list window went through.
struct ListWindowLog {
    int filled = 0;
    int shown = 0;
    int closed = 0;
    bool previewMode = false;
    std::string title;
    std::vector<std::string> lines;
};

class FakeListWindow final : public ListWindow {
public:
    FakeListWindow(std::shared_ptr<ListWindowLog> log, std::function<void()> onShow)
        : m_log(std::move(log)), m_onShow(std::move(onShow)) {}
    void SetPreviewMode(bool preview) override { m_log->previewMode = preview; }
    void AddLine(const std::string& text, bool) override { m_log->lines.push_back(text); }
    void SetTitle(const std::string& title) override { m_log->title = title; }
    void FillList() override { ++m_log->filled; }
    void ShowLogLines(const QStringList&) override {}
    void ExecModal() override {
        ++m_log->shown;
        if (m_onShow) m_onShow();
    }
    void CloseWindow() override { ++m_log->closed; }

private:
    std::shared_ptr<ListWindowLog> m_log;
    std::function<void()> m_onShow;
};

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        EnsureApplication();
        setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
        setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
        // Completion of relative texts lists the current directory: keep it empty.
        MakeTree(tmp.path(), {{"cwd/", ""}});
        m_oldCurrent = QDir::currentPath();
        QDir::setCurrent(Q(tmp / "cwd"));
    }
    ~WindowTest() override {
        window.reset();
        QDir::setCurrent(m_oldCurrent);
    }

    // Writes the settings file (its text as the file holds it) and opens the window over it.
    void Open(const std::string& settingsText = "") {
        if (!settingsText.empty()) WriteFile(settingsPath, settingsText);
        formSyncSetup setup;
        setup.fs = std::make_unique<PosixFileSystem>();
        setup.trash = std::make_unique<FolderTrash>(realFs, tmp / "trash");
        auto clockOwned = std::make_unique<FakeClock>();
        clock = clockOwned.get();
        setup.clock = std::move(clockOwned);
        auto dialogsOwned = std::make_unique<ScriptedDialogs>();
        dialogs = dialogsOwned.get();
        setup.dialogs = std::move(dialogsOwned);
        auto desktopOwned = std::make_unique<FakeDesktop>();
        desktop = desktopOwned.get();
        setup.desktop = std::move(desktopOwned);
        setup.settingsFile = Q(settingsPath);
        setup.runViewMirror = &shown;
        setup.listWindows = [this](ListWindowHost& host) -> std::unique_ptr<ListWindow> {
            if (realListWindows) return MakeFormPreviewFactory()(host);
            lists.push_back(std::make_shared<ListWindowLog>());
            return std::make_unique<FakeListWindow>(lists.back(), onListShown);
        };
        window = std::make_unique<formSync>(std::move(setup));
        window->SetLogFile(tmp / "state/Quillmar.log");
    }
    // Loads the stored pairs and shows the window, as an interactive start does.
    void OpenShown(const std::string& settingsText = "") {
        Open(settingsText);
        window->pairStore().LoadList();
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    template <typename T>
    T* Find(const char* name) const {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QComboBox* Source() const { return Find<QComboBox>("cmbFile0"); }
    QLineEdit* Target() const { return Find<QLineEdit>("cmbFile1"); }
    QLineEdit* Exclude() const { return Find<QLineEdit>("cmbFile2"); }
    QComboBox* Description() const { return Find<QComboBox>("cmbFile3"); }
    QComboBox* Action() const { return Find<QComboBox>("cmbAction"); }
    QString PairsLabel() const { return Find<QLabel>("lblPairs")->text(); }
    QString Texts() const {
        return window->BoxText(0) + "|" + window->BoxText(1) + "|" + window->BoxText(2) + "|" +
               window->BoxText(3);
    }
    // Types into a box as the user does, one key at a time.
    static void Type(QWidget* box, const QString& text) {
        for (QChar c : text) QTest::keyClick(box, c.toLatin1());
    }
    QString Mru(const char* key) const {
        return window->settings().Get(kMruSection, QString::fromLatin1(key), QStringLiteral("<missing>"));
    }

    TempDir tmp;
    std::string settingsPath = tmp / "config/Quillmar/Quillmar.conf";
    PosixFileSystem realFs;
    FakeClock* clock = nullptr;
    RecordingRunView shown;  // every progress change the window made
    ScriptedDialogs* dialogs = nullptr;
    FakeDesktop* desktop = nullptr;
    std::vector<std::shared_ptr<ListWindowLog>> lists;
    std::function<void()> onListShown;
    bool realListWindows = false;  // the program's own list window instead of the recording one
    std::unique_ptr<formSync> window;

private:
    QString m_oldCurrent;
};

// "[MRU]" lines for pairs given as {source, target, exclude, description, action}.
struct StoredPair {
    std::string source{}, target{}, exclude{}, description{};
    int action = 0;
};
inline std::string MruSection(const std::vector<StoredPair>& pairs, const std::string& extra = "") {
    std::string text = "[MRU]\nCount=" + std::to_string(pairs.size()) + "\n";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        std::string n = std::to_string(i + 1);
        const StoredPair& p = pairs[i];
        text += "Source" + n + "=" + p.source + "\n";
        if (!p.target.empty()) text += "Target" + n + "=" + p.target + "\n";
        if (!p.exclude.empty()) text += "Exclude" + n + "=" + p.exclude + "\n";
        if (!p.description.empty()) text += "Description" + n + "=" + p.description + "\n";
        text += "Action" + n + "=" + std::to_string(p.action) + "\n";
    }
    return text + extra;
}

}  // namespace quillmar::test
