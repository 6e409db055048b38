// The state of the run in progress, held once by the main window's engine. A run started from
// the preview list while the outer run waits for that list shares this state: it resets the
// counters and starts a new log, and the outer run then reports what the inner one did.
#pragma once

#include <cstdint>
#include <string>

#include "FileQueries.h"

namespace quillmar {

struct RunState {
    bool previewMode = false;    // the run only lists what it would do
    bool compareAll = false;     // compare every file chunk by chunk
    bool allowMassRemoval = false;  // a mirror may remove most of its target without asking
    int workers = 0;  // worker threads beside the main loop (WorkerCount); 0: as many as cores, at most 8
    bool workersAsked = false;  // workers is a number the user asked for, not the CPUs'
    bool stopRequested = false;  // Escape, the Stop button, a failed check
    std::string sourceFolder;    // folders of the pair being run; log entries are relative to them
    std::string targetFolder;
    double skippedBytes = 0;
    double writtenBytes = 0;
    std::int32_t writtenCount = 0;
    std::int32_t deletedCount = 0;
    // Of deletedCount, the items deleted for good: their mount had no trash and none could be
    // made. The summary counts them apart.
    std::int32_t deletedForGoodCount = 0;
    // What the skipped and written labels show now; reset with the counters, so that the
    // first count of a run is always shown.
    SizeTextKey skippedShown;
    SizeTextKey writtenShown;
    std::string copyVerb = "Copied: ";
    std::string moveVerb = "Moved: ";
    std::string updateVerb = "Updated: ";
    std::string deleteVerb = "Deleted: ";
    std::string logFile;  // full path of the action log
    std::string title;    // "Quillmar x.y", the first words of every log
    // Start of the run for the elapsed-time display; 0 when no run is on (the timer's empty tag).
    std::int64_t runStartedAt = 0;
    bool runStartKnown = false;
    // "Error: " and "... Failed: " entries written since the program started; the exit
    // status of a command-line run is 1 when any were written.
    int failedEntries = 0;
    // failedEntries when the current run began: the run's own errors are the difference.
    int failedAtRunStart = 0;
    // Set by InitSyncFiles while another process's run holds the run lock: the refused run's
    // callers find StopRequested set, and nothing of it reaches the disk or the log.
    bool runRefused = false;
    // Set when the main pass of the pair in progress could not read a source file (it was
    // listed but is gone, or could not be opened, checked or read): Refresh then removes
    // nothing, since a source that failed may still hold what the target has.
    bool sourceReadFailed = false;
    // How many run records are kept for undo, and how many bytes of old contents of in-place
    // updates they may keep together (the oldest go first).
    std::size_t runsKept = 20;
    std::uint64_t keptChunkBytes = 1ull << 30;
    // Set once this run's log could not be written and the user was told.
    bool logFailureReported = false;
};

}  // namespace quillmar
