// Crash-safe in-place updates. Before a chunk of an existing target is overwritten in place,
// its old bytes go to a journal kept outside the trees (beside the action log, in "journal/");
// the journal goes once the update is complete. A run that finds journals left behind (the
// program was killed, crashed or stopped during an update) first gives each target its old
// contents back, so no target stays half old, half new.
#pragma once

#include <cstdint>
#include <string>

#include "ActionLog.h"
#include "FileSystem.h"
#include "JournalRecords.h"
#include "SyncContext.h"

namespace quillmar {

/// The journal folder of a run: "journal/" beside the action log; "" (no journals) when the
/// run has no log file. "/s/Quillmar/Quillmar.log" -> "/s/Quillmar/journal/".
std::string JournalFolder(const RunState& state);
/// Makes folder (ending with the separator) with its missing parents, owner-only: what it
/// holds are other files' bytes and names.
FsStatus MakeJournalFolder(FileSystem& fs, const std::string& folder);
/// "<folder><FNV-1a of the target path>.journal"
std::string JournalPath(const std::string& folder, const std::string& target);

/// The journal of one in-place update. Every change of the target is bracketed:
///   SaveOld (the bytes it destroys) ... BeforeChange, the change itself, AfterChange.
/// Several SaveOld calls may precede one BeforeChange: their records go to the journal in one
/// write and reach the disk with one flush, and the writes that follow form one change.
/// A failing call leaves the journal as far as it got; the caller must then not change the
/// target (a journal that misses a change cannot give the old contents back).
class UpdateJournal {
public:
    UpdateJournal(FileSystem& fs, std::string folder) : m_fs(fs), m_folder(std::move(folder)) {}
    ~UpdateJournal() { Close(); }
    UpdateJournal(const UpdateJournal&) = delete;
    UpdateJournal& operator=(const UpdateJournal&) = delete;

    /// Starts the journal of target (open as targetFile), with its state as found before the
    /// update (before: size, permission bits, date). Creates the folder when missing. Fails
    /// when a journal of this target is already there (an earlier update of it has not been
    /// rolled back) or cannot be written; nothing is left behind then.
    FsStatus Begin(const std::string& target, const FileInfo& before, File& targetFile);
    /// Goes on with an existing journal (its valid records end at `end`; a torn record after
    /// them is cut off), for a roll back of targetFile that brackets its own changes too.
    FsStatus Continue(std::string path, std::unique_ptr<File> journalFile, std::uint64_t end,
                      File& targetFile);
    bool active() const { return m_file != nullptr; }
    const std::string& path() const { return m_path; }

    /// Keeps the target's bytes [offset, offset + oldLength) that the next change overwrites
    /// or cuts off; changeLength is how far the change reaches (it may pass the file's end).
    /// The record waits in memory (up to a few megabytes) until BeforeChange writes it.
    FsStatus SaveOld(std::uint64_t offset, std::uint64_t changeLength, const void* oldBytes,
                     std::size_t oldLength);
    /// Keeps the target's bytes from `from` to its end, read from the target, before it is
    /// cut to `from` bytes.
    FsStatus SaveTail(std::uint64_t from, std::uint64_t targetSize);
    /// Writes the kept bytes, makes them durable (one flush) and marks that a change begins now.
    FsStatus BeforeChange();
    /// How often the journal has been flushed to the disk since Begin.
    int flushes() const { return m_flushes; }
    /// Notes the target's size and times after the change.
    FsStatus AfterChange();
    /// The target's contents are whole again: a journal that ends here is dropped without a
    /// roll back.
    FsStatus MarkDone();
    /// Closes and removes the journal (the update is complete).
    FsStatus Remove();
    /// Closes the journal and leaves it in its folder, for a roll back.
    void Close();

private:
    // Adds a record to those waiting; Append also writes them all out.
    void Queue(const std::string& start, const void* rest = nullptr, std::size_t restLength = 0);
    FsStatus Append(const std::string& start, const void* rest = nullptr, std::size_t restLength = 0);
    FsStatus WriteQueued();
    FsStatus Flush();

    FileSystem& m_fs;
    std::string m_folder;
    std::string m_path;
    std::unique_ptr<File> m_file;
    File* m_target = nullptr;
    std::uint64_t m_end = 0;  // where the next record goes
    bool m_unsynced = false;  // old bytes kept but not yet on the disk
    int m_flushes = 0;
    std::string m_queued;     // records not yet written, in order; reused
};

/// Gives every target with a journal in the run's journal folder its old contents back
/// (reverse order of the records, then its old size, permission bits and date), logs
/// "Restored: " + target, and removes the journal. A real run only; a preview does nothing.
/// A target that is not the file the journal was written for, or was changed by someone
/// since, is left alone: its journal is renamed to ".journal.kept-N" and an "Error: " entry
/// names the target. A restore that fails is logged and keeps the journal for the next run.
void ReplayJournals(SyncContext& context, ActionLog& log);
/// Why a journal is replayed.
enum class ReplayKind {
    LeftBehind,    // found at the start of a run: "Restored: " is logged, and a stop ends the
                   // restore part-way (the journal stays for the next run)
    AfterFailure,  // an update that failed part-way: "Restored: " is logged
    AfterStop,     // an update that was stopped: its caller says so in the log itself
};
/// The same for one journal file. True when the journal is gone afterwards. A large target
/// shows "Restoring <name>" with its progress, and events are let through meanwhile.
bool ReplayJournal(SyncContext& context, ActionLog& log, const std::string& journalPath,
                   ReplayKind kind = ReplayKind::LeftBehind);

}  // namespace quillmar
