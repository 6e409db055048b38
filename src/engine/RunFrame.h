// The frame of every run: counters, verbs, log start and the closing entry, the summary, and
// the preview list shown at the end of a preview run.
#pragma once

#include "ActionLog.h"
#include "Leftovers.h"
#include "RunRecord.h"

namespace quillmar {

class RunFrame {
public:
    /// leftovers: what a killed run left is settled at the start of each real run (none: not).
    /// record: each real run keeps one, completed at the next start after a kill (none: not).
    RunFrame(SyncContext& context, ActionLog& log, Leftovers* leftovers = nullptr, RunRecord* record = nullptr)
        : m_context(context), m_log(log), m_leftovers(leftovers), m_record(record) {}
    /// The next real run that starts is the undo of the record named (its own record says so).
    void SetUndoing(const std::string& recordName) { m_undoing = recordName; }

    /// Starts a run: clears the stop request, resets counters and verbs, starts the elapsed
    /// time, creates a new preview list in a preview run, disables the inputs and starts a new
    /// log. A failing log write loses the entry only. A real run then gives the targets of
    /// updates cut short earlier their old contents back (ReplayJournals), and finishes or
    /// removes the temporaries, set-aside targets and trash info files a killed run left.
    /// The outermost run first takes the run lock. While another process holds it the run does
    /// not start: "Another Quillmar run is in progress; this run did not start." in a warning
    /// box, runRefused and StopRequested set, the failure counted for the exit status, and
    /// nothing else is touched (the log belongs to the other run).
    void InitSyncFiles();
    /// Ends a run: writes the closing "Done.  " entry, re-enables the inputs, shows the preview
    /// list modally in a preview run (a run started from it may close it), closes any list
    /// window left, and shows the summary when the run that ended last was not a preview.
    void FinishSyncFiles();
    /// The elapsed-time text for the timer's tick ("59 Secs", "1 Mins 1 Secs", "1 Hours 0 Mins").
    void ElapsedTimerTick();

private:
    SyncContext& m_context;
    ActionLog& m_log;
    Leftovers* m_leftovers;
    RunRecord* m_record;
    std::string m_undoing;
    // Runs begun and not yet finished: a run started from the preview list runs inside another.
    int m_depth = 0;
};

/// "59 Secs", "1 Mins 1 Secs", "2 Hours 5 Mins".
std::string ElapsedText(long long seconds);
/// The main window's summary after a real run: "3 Files Copied, 1 File Removed", ...,
/// "View Log - 0 Copied/Removed"; of the deleted, those deleted for good are counted apart
/// ("1 File Removed, 2 Files Deleted for Good"); a run that logged errors counts them:
/// "3 Files Copied, 2 Errors", and "View Log - 1 Error" when nothing was copied or removed.
std::string SummaryText(long long written, long long deleted, long long deletedForGood = 0, long long errors = 0);

}  // namespace quillmar
