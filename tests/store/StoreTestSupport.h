// Helpers for the store tests: readable QString failures, a settings file in a temporary
// folder, and a main window stand-in that records what the pair store does to it.
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <ostream>
#include <string>

#include "PairStore.h"
#include "PairWindow.h"
#include "TempTree.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quillmar::test {

inline QString QPath(const std::string& path) { return QString::fromStdString(path); }

class FakePairWindow : public PairWindow {
public:
    struct BoxChange {
        int box;
        QString text;
        bool dontClearLabels;  // the store's flag when the change came
    };

    QString BoxText(int box) const override { return boxes[box]; }
    void SetBoxText(int box, const QString& text) override {
        changes.append({box, text, store != nullptr && store->DontClearLabels});
        boxes[box] = text;
    }
    int SelectedAction() const override { return action; }
    void SetSelectedAction(int value) override {
        if (value >= 0 && value <= 9) action = value;
    }
    int UpdateByDate() const override { return updateByDate; }
    void SetUpdateByDate(int state) override { updateByDate = state; }
    int ReadOnlyAllowed() const override { return readOnly; }
    void SetReadOnlyAllowed(int state) override { readOnly = state; }
    int SelectedPair() const override { return selected; }
    void SelectPair(int position) override {
        selected = position;
        selections.append(position);
    }
    void CloseCopyFiles() override { ++copyFilesClosed; }

    PairStore* store = nullptr;
    // Values no load would produce, so a test sees what LoadList set.
    QString boxes[4] = {"old source", "old target", "old exclude", "old description"};
    int action = 7;
    int updateByDate = 0;
    int readOnly = 1;
    int selected = -1;
    QList<int> selections;
    QList<BoxChange> changes;
    int copyFilesClosed = 0;
};

// A settings file in a temporary folder with a store, a pair list and a window over it.
// Reopen() drops them and reads the file afresh, as the next start of the program would.
class PairStoreFixture : public ::testing::Test {
protected:
    PairStoreFixture() { Reopen(); }

    void Reopen() {
        pairStore.reset();
        settings.reset();
        settings = std::make_unique<SettingsStore>(QPath(path));
        pairs = std::make_unique<PairModel>();
        window = FakePairWindow();
        pairStore = std::make_unique<PairStore>(*settings, *pairs, window);
        window.store = pairStore.get();
    }
    void WriteSettings(const std::string& text) {
        pairStore.reset();
        settings.reset();
        WriteFile(path, text);
        // QSettings keeps parsed files per process and reads one again only when its size or
        // time changed; two quick writes of the same length can share a time.
        static long long stamp = 1'000'000'000;
        SetMtime(path, ++stamp);
        Reopen();
    }
    QString Mru(const QString& key) const {
        return settings->Get(kMruSection, key, QStringLiteral("<missing>"));
    }
    void AddPair(const QString& source, const QString& target, const QString& exclude = QString(),
                 const QString& description = QString(), int action = 0) {
        pairs->Append(source, target, exclude, description, action);
    }

    TempDir tmp;
    std::string path = tmp / "Quillmar.conf";
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<PairModel> pairs;
    FakePairWindow window;
    std::unique_ptr<PairStore> pairStore;
};

}  // namespace quillmar::test
