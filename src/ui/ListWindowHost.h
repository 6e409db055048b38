// The main window as the list window sees it.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace quillmar {

class Desktop;
class Dialogs;
class PairStore;
class PairWindow;
class RunView;
class SyncEngine;

class ListWindowHost {
public:
    virtual ~ListWindowHost() = default;
    // The boxes, the action choice, the option boxes and the source list's selection.
    virtual PairWindow& pairWindow() = 0;
    // GetPairIndex, LoadList, DontClearLabels and the settings store.
    virtual PairStore& pairStore() = 0;
    // The run state (PreviewMode, SourceFolder, TargetFolder, StopRequested) and the run
    // procedures: InitSyncFiles, DoSyncFiles, FinishSyncFiles, DoAction.
    virtual SyncEngine& engine() = 0;
    virtual Dialogs& dialogs() = 0;
    // lblPairs, lblTotalFiles and the bar shpTotal in shpTotalBox.
    virtual RunView& runView() = 0;
    virtual Desktop& desktop() = 0;
    // The ten action names in action order, as the action choice lists them.
    virtual QStringList actionNames() const = 0;
    // The owner of the modal list window; nullptr when there is no window.
    virtual QWidget* ownerWidget() = 0;
    // The credits label's web address.
    virtual QString creditsAddress() const = 0;
};

}  // namespace quillmar
