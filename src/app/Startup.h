// Loading the main window: the log's place, the title, the stored pairs, and what the command
// line asks for (an action, a pair, options, a batch).
#pragma once

#include <QString>
#include <string>

#include "CommandLine.h"

namespace quillmar {

class formSync;

enum class StartupEnd {
    Interactive,  // the window is shown and waits for the user
    BatchDone,    // a command-line batch or one named pair ran and closed the window
    NotStarted,   // --run or --preview named no stored pair; nothing ran, nothing was stored
    NothingStored,  // a batch found no stored pair at all; nothing ran
    NothingToUndo,  // --undo found no run it could take back; nothing ran
};

/// Runs the startup sequence on a freshly made window. The help request is answered before a
/// window exists (it needs no display), so it is not handled here.
StartupEnd Form_Load(formSync& window, const CommandLine& line, const std::string& logFile);

/// Makes the first pair whose entry in `column` equals `text` (letter case ignored) current and
/// returns its position; the number of pairs when there is none.
int SelectPairByText(formSync& window, int column, const QString& text);
/// The same for the first entry that contains `text`.
int SelectPairByPart(formSync& window, int column, const QString& text);

}  // namespace quillmar
