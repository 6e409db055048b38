// The main window as the list window sees it, for the list window's tests: a real pair store over
// a settings file in a temporary folder, a main window stand-in, an engine over the real file
// system with every other outside interface faked, and a desktop that records what it opened.
// It is also the engine's PreviewHost, holding the PreviewForm made by the real factory. A modal
// show never blocks: each runs the next scripted step, then closes the window if it is still open.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>

#include "FakeDesktop.h"
#include "FakePairWindow.h"
#include "Fakes.h"
#include "FaultyFileSystem.h"
#include "ListWindowHost.h"
#include "PairModel.h"
#include "PairStore.h"
#include "PairWindow.h"
#include "PosixFileSystem.h"
#include "SettingsStore.h"
#include "SyncAction.h"
#include "SyncEngine.h"
#include "TempTree.h"
#include "TestApplication.h"
#include "formPreview.h"
#include "formPreviewFactory.h"

namespace quillmar::test {

class ListWindowTestHost : public ListWindowHost, public PreviewHost {
public:
    using Step = std::function<void(formPreview&)>;

    ListWindowTestHost() {
        window.pairs = &pairs;
        window.store = &store;
        syncEngine = std::make_unique<SyncEngine>(
            SyncContext{fs, trash, clock, view, dialogsImpl, pump, window, *this});
        syncEngine->state().logFile = tmp / "state/Quillmar.log";
        syncEngine->state().title = "Quillmar 0.1";
    }
    ~ListWindowTestHost() override {
        previewForm.reset();
        // Windows dropped while busy go when the event loop next runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ListWindowHost
    PairWindow& pairWindow() override { return window; }
    PairStore& pairStore() override { return store; }
    SyncEngine& engine() override { return *syncEngine; }
    Dialogs& dialogs() override { return dialogsImpl; }
    RunView& runView() override { return view; }
    Desktop& desktop() override { return desktopImpl; }
    QStringList actionNames() const override {
        QStringList names;
        for (const char* name : kActionNames) names << QString::fromLatin1(name);
        return names;
    }
    QWidget* ownerWidget() override { return &owner; }
    QString creditsAddress() const override { return QStringLiteral("https://quillmar.invalid/"); }

    // PreviewHost: the main window's PreviewForm.
    void CreatePreviewList() override { previewForm = factory(*this); }
    PreviewList* CurrentPreviewList() override { return previewForm.get(); }
    void ShowPreviewListModal() override {
        if (previewForm) RunModal(*previewForm);
    }
    void ClosePreviewList() override {
        if (!previewForm) return;
        std::unique_ptr<ListWindow> closing = std::move(previewForm);
        closing->CloseWindow();
    }

    // Shows a list window modally: the next step runs while it is shown, and whatever the step
    // leaves open is closed, so the show returns.
    void RunModal(ListWindow& listWindow) {
        ++modalShows;
        Step step;
        if (!whileShown.empty()) {
            step = std::move(whileShown.front());
            whileShown.pop_front();
        }
        QPointer<formPreview> form = FormPreviewOf(&listWindow);
        if (!form) return;
        QTimer::singleShot(0, form, [form, step] {
            if (form && step) step(*form);
            if (form && !form->IsUnloaded()) form->CloseWindow();
        });
        listWindow.ExecModal();
    }

    // The pair manager as the main window opens it: the main window's pairs saved first.
    void ShowPairManager() {
        store.SavePairs();
        if (!previewForm) previewForm = factory(*this);
        previewForm->FillList();
        RunModal(*previewForm);
        if (previewForm) {
            previewForm->CloseWindow();
            previewForm.reset();
        }
    }

    // A pair manager filled from the store as it stands, shown but not modal, held as
    // PreviewForm; the test closes it.
    formPreview& OpenPairManager() {
        previewForm = factory(*this);
        previewForm->FillList();
        formPreview& form = *FormPreviewOf(previewForm.get());
        form.show();
        return form;
    }

    // A fresh list window held as PreviewForm, as a preview run makes one.
    formPreview& NewPreviewList() {
        CreatePreviewList();
        previewForm->SetPreviewMode(true);
        return *FormPreviewOf(previewForm.get());
    }

    void SaveMru(const QString& key, const QString& value) { settings.Save(kMruSection, key, value); }
    QString Mru(const QString& key) const {
        return settings.Get(kMruSection, key, QStringLiteral("<missing>"));
    }

    // Adds a pair to the main window's list and the store, as a run of it would.
    int AddPair(const std::string& source, const std::string& target, SyncAction action,
                const std::string& description = "") {
        window.boxes[0] = QString::fromStdString(source);
        window.boxes[1] = QString::fromStdString(target);
        window.boxes[2].clear();
        window.boxes[3] = QString::fromStdString(description);
        window.action = static_cast<int>(action);
        const int position =
            store.StorePair(window.boxes[0], window.boxes[1], window.boxes[2], window.boxes[3]);
        store.SavePairs();
        return position;
    }

    // A preview run of the pair the main window shows, as the Preview button starts one.
    void PreviewShownPair() {
        syncEngine->state().previewMode = true;
        syncEngine->frame.InitSyncFiles();
        syncEngine->pairRun.DoSyncFiles();
        syncEngine->frame.FinishSyncFiles();
        syncEngine->state().previewMode = false;
    }

    ApplicationGuard app;
    TempDir tmp;
    SettingsStore settings{QString::fromStdString(tmp / "Quillmar.conf")};
    PairModel pairs;
    FakePairWindow window;
    PairStore store{settings, pairs, window};
    PosixFileSystem realFs;
    FaultyFileSystem fs{realFs};
    FolderTrash trash{realFs, tmp / "trash"};
    FakeClock clock;
    RecordingRunView view;
    ScriptedDialogs dialogsImpl;
    CountingPump pump;
    FakeDesktop desktopImpl;
    std::unique_ptr<SyncEngine> syncEngine;
    QWidget owner;
    ListWindowFactory factory = MakeFormPreviewFactory();
    std::unique_ptr<ListWindow> previewForm;
    std::deque<Step> whileShown;
    int modalShows = 0;
};

// Finding the list window's parts by the names they carry.
inline QListWidget* ListOf(formPreview& form) { return form.findChild<QListWidget*>("lstFiles"); }
inline QString LabelText(formPreview& form, const char* name) {
    return form.findChild<QLabel*>(name)->text();
}
inline QPushButton* ButtonOf(formPreview& form, const char* name) {
    return form.findChild<QPushButton*>(name);
}

inline QStringList ItemTexts(formPreview& form) {
    QStringList texts;
    QListWidget* list = ListOf(form);
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}
inline QList<bool> ItemChecks(formPreview& form) {
    QList<bool> checks;
    QListWidget* list = ListOf(form);
    for (int i = 0; i < list->count(); ++i) checks << (list->item(i)->checkState() == Qt::Checked);
    return checks;
}
inline QList<int> ItemNumbers(formPreview& form) {
    QList<int> numbers;
    QListWidget* list = ListOf(form);
    for (int i = 0; i < list->count(); ++i)
        numbers << list->item(i)->data(formPreview::kItemNumberRole).toInt();
    return numbers;
}
// The row of the first item whose text begins with prefix; -1 when none.
inline int RowStartingWith(formPreview& form, const QString& prefix) {
    QListWidget* list = ListOf(form);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(prefix)) return i;
    return -1;
}
inline void SetChecked(formPreview& form, int row, bool checked) {
    ListOf(form)->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace quillmar::test
