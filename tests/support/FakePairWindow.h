// The main window as the pair store (PairWindow) and a run (PairInputs) see it: the four boxes,
// the action choice, the two option boxes and the source list's selection, for the store, list
// window and main window tests. Every box change is recorded with the store's DontClearLabels
// flag at that moment. With `pairs` set, selecting a pair shows it as the main window does (its
// texts and action from the pair list, its options from the store); without, a selection only
// moves the position.
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <string>

#include "PairInputs.h"
#include "PairModel.h"
#include "PairStore.h"
#include "PairWindow.h"
#include "SyncAction.h"

namespace quillmar::test {

class FakePairWindow final : public PairWindow, public PairInputs {
public:
    struct BoxChange {
        int box;
        QString text;
        bool dontClearLabels;  // the store's flag when the change came
    };

    PairModel* pairs = nullptr;
    PairStore* store = nullptr;
    QString boxes[4];
    int action = 0;
    int updateByDate = 1;
    int readOnly = 0;
    int selected = -1;
    QList<int> selections;  // every SelectPair, in order
    QList<BoxChange> changes;
    int copyFilesClosed = 0;

    // PairWindow
    QString BoxText(int box) const override { return boxes[box]; }
    void SetBoxText(int box, const QString& text) override {
        changes.append({box, text, store != nullptr && store->DontClearLabels});
        boxes[box] = text;
    }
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
        if (!pairs) {
            selected = position;
            return;
        }
        selected = position < pairs->Count() ? position : -1;
        if (selected < 0) return;
        for (int box = 0; box < 4; ++box) boxes[box] = pairs->Text(selected, box);
        SetSelectedAction(pairs->Action(selected));
        const FolderPair stored = store->ReadStoredPair(selected + 1);
        updateByDate = stored.UpdateNewer;
        readOnly = stored.ReadOnly;
    }
    void CloseCopyFiles() override { ++copyFilesClosed; }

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

// A window holding values no load would produce, so that a store test sees what LoadList set.
inline FakePairWindow UnloadedWindow() {
    FakePairWindow window;
    window.boxes[0] = "old source";
    window.boxes[1] = "old target";
    window.boxes[2] = "old exclude";
    window.boxes[3] = "old description";
    window.action = 7;
    window.updateByDate = 0;
    window.readOnly = 1;
    return window;
}

}  // namespace quillmar::test
