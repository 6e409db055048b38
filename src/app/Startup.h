// Loading the main window: the log's place, the title, the stored pairs, and what the command
// line asks for (an action, a pair, options, a batch).
#pragma once

#include <QString>
#include <string>

#include "CommandLine.h"

namespace quillmar {

class PairStore;
class PairWindow;
class SyncEngine;

// What the startup works on: the main window, or the batch that runs without one. The pair
// list, the boxes and the engine are the same either way; the rest is what a window adds.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    virtual PairStore& pairStore() = 0;
    virtual PairWindow& pairWindow() = 0;
    virtual SyncEngine& engine() = 0;
    virtual void SetTitle(const QString& title) = 0;
    virtual void SetCompareAll(bool on) = 0;
    virtual void SetCommandSwitches(const std::string& switches) = 0;
    // The action's name and the source's last folder: "Publish Documents".
    virtual QString GetDefaultDescription(const QString& source) const = 0;
    // Shows the window; nothing without one.
    virtual void Show() = 0;
    // The current pair, run or previewed as the Run and Preview buttons do.
    virtual void RunCurrentPair(bool preview) = 0;
    // A batch of the command line's switches (RunPairs from the command line).
    virtual void RunCommandLineBatch() = 0;
    // Ends a command-line run: what is pending is stored, the window closes.
    virtual void CloseWindow() = 0;
};

enum class StartupEnd {
    Interactive,  // the window is shown and waits for the user
    BatchDone,    // a command-line batch or one named pair ran and closed the window
    NotStarted,   // --run or --preview named no stored pair; nothing ran, nothing was stored
    NothingStored,  // a batch found no stored pair at all; nothing ran
    NothingToUndo,  // --undo found no run it could take back; nothing ran
};

/// Runs the startup sequence on a freshly made window. The help request is answered before a
/// window exists (it needs no display), so it is not handled here.
StartupEnd Form_Load(StartupHost& host, const CommandLine& line, const std::string& logFile);

/// Makes the first pair whose entry in `column` equals `text` (letter case ignored) current and
/// returns its position; the number of pairs when there is none.
int SelectPairByText(StartupHost& host, int column, const QString& text);
/// The same for the first entry that contains `text`.
int SelectPairByPart(StartupHost& host, int column, const QString& text);

}  // namespace quillmar
