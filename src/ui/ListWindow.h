// The list window (pair manager, preview list, log viewer) as the main window sees it. The
// main window creates one through a factory, so tests and runs without a display can put
// their own in its place.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "PreviewList.h"

namespace quillmar {

class ListWindowHost;

class ListWindow : public PreviewList {
public:
    // Fills the window as pair manager from the settings store.
    virtual void FillList() = 0;
    // The log viewer: the log's lines in blue, title "Quillmar Log", the Run button hidden.
    virtual void ShowLogLines(const QStringList& lines) = 0;
    // The log viewer's command that opens the whole log file in the desktop's own program.
    virtual void OfferLogFile(const std::string& /*path*/) {}
    // The log viewer's list of kept runs (the last one first: date, pairs, summary); choosing
    // row n calls open(n).
    virtual void OfferPastRuns(const QStringList& /*rows*/, std::function<void(int)> /*open*/) {}
    // The log viewer's "Undo Last Run" command.
    virtual void OfferUndo(std::function<void()> /*undo*/) {}
    // Shows the window modally, owned by the main window; returns when it has closed.
    virtual void ExecModal() = 0;
    // Closes the window (with its write-back in the pair manager).
    virtual void CloseWindow() = 0;
    // The settings file may have changed on disk: a pair manager without changes of its own
    // shows the list as it is now.
    virtual void PairsChangedOnDisk() {}
};

using ListWindowFactory = std::function<std::unique_ptr<ListWindow>(ListWindowHost&)>;

}  // namespace quillmar
