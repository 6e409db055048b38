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

#include "Desktop.h"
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
#include "formPreview.h"
#include "formPreviewFactory.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quillmar::test {

// One application object for the whole test program, made on first use.
inline void EnsureTestApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

struct AppGuard {
    AppGuard() { EnsureTestApp(); }
};

class RecordingDesktop final : public Desktop {
public:
    std::vector<std::string> openedPaths;
    std::vector<QString> openedUrls;
    bool ctrlHeld = false;
    void OpenPath(const std::string& path) override { openedPaths.push_back(path); }
    void OpenUrl(const QString& address) override { openedUrls.push_back(address); }
    bool CtrlHeld() override { return ctrlHeld; }
};

// The four boxes, the action choice and the option boxes of the main window, for the store
// (PairWindow) and for the engine (PairInputs). Selecting a pair shows it as the main window does:
// its texts and action from the pair list, its options from the store.
class FakeMainWindow final : public PairWindow, public PairInputs {
public:
    PairModel* pairs = nullptr;
    PairStore* store = nullptr;
    QString boxes[4];
    int action = 0;
    int updateByDate = 1;
    int readOnly = 0;
    int selected = -1;
    QList<int> selections;  // every SelectPair, in order

    // PairWindow
    QString BoxText(int box) const override { return boxes[box]; }
    void SetBoxText(int box, const QString& text) override { boxes[box] = text; }
    int SelectedAction() const override { return action; }
    void SetSelectedAction(int value) override {
        if (IsValidAction(value)) action = value;
    }
    int UpdateByDate() const override { return updateByDate; }
    void SetUpdateByDate(int state) override { updateByDate = state; }
    int ReadOnlyAllowed() const override { return readOnly; }
    void SetReadOnlyAllowed(int state) override { readOnly = state; }
    int SelectedPair() const override { return selected; }
    void SelectPair(int position) override {
        selections.append(position);
        selected = position < pairs->Count() ? position : -1;
        if (selected < 0) return;
        for (int box = 0; box < 4; ++box) boxes[box] = pairs->Text(selected, box);
        SetSelectedAction(pairs->Action(selected));
        const FolderPair stored = store->ReadStoredPair(selected + 1);
        updateByDate = stored.UpdateNewer;
        readOnly = stored.ReadOnly;
    }

    // PairInputs
    std::string SourceText() override { return boxes[0].toStdString(); }
    std::string TargetText() override { return boxes[1].toStdString(); }
    std::string ExcludeText() override { return boxes[2].toStdString(); }
    std::string DescriptionText() override { return boxes[3].toStdString(); }
    std::optional<SyncAction> SelectedSyncAction() override { return ActionFromNumber(action); }
    int UpdateByDate() override { return updateByDate; }
    int ReadOnlyAllowed() override { return readOnly; }
    void StorePair(const std::string& source, const std::string& target, const std::string& exclude,
                   const std::string& description) override {
        store->StorePair(QString::fromStdString(source), QString::fromStdString(target),
                         QString::fromStdString(exclude), QString::fromStdString(description));
    }
};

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

    AppGuard app;
    TempDir tmp;
    SettingsStore settings{QString::fromStdString(tmp / "Quillmar.conf")};
    PairModel pairs;
    FakeMainWindow window;
    PairStore store{settings, pairs, window};
    PosixFileSystem realFs;
    FaultyFileSystem fs{realFs};
    FolderTrash trash{realFs, tmp / "trash"};
    FakeClock clock;
    RecordingRunView view;
    ScriptedDialogs dialogsImpl;
    CountingPump pump;
    RecordingDesktop desktopImpl;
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
