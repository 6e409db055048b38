// Helpers for the store tests: readable QString failures, and a settings file in a temporary
// folder with a store, a pair list and a main window stand-in (FakePairWindow) over it.
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <ostream>
#include <string>

#include "FakePairWindow.h"
#include "PairStore.h"
#include "PrintQString.h"
#include "TempTree.h"

namespace quillmar::test {

inline QString QPath(const std::string& path) { return QString::fromStdString(path); }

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
        window = UnloadedWindow();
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
    FakePairWindow window = UnloadedWindow();
    std::unique_ptr<PairStore> pairStore;
};

}  // namespace quillmar::test
