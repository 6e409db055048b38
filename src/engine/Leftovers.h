// What a run puts on the disk for a moment only: temporary files and folders, an old target
// set aside while its new copy takes its place, and the trash's info files. Each is noted
// before it is made, in "leftovers" beside the journal folder. A run that ends drops its notes; the
// next run after a kill starts by finishing or removing what they name, so none of it is ever
// taken for the user's data.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "RunState.h"

namespace quillmar {

class ActionLog;
class RunRecord;
class Trash;

class Leftovers {
public:
    Leftovers(FileSystem& fs, const RunState& state) : m_fs(fs), m_state(state) {}
    ~Leftovers();
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;

    // The notes may be made from several threads at once (copies of new files on workers).

    /// A temporary file or folder about to be made: removed (with its contents) when found.
    /// A run without a log file keeps no notes; that is not a failure.
    FsStatus NoteTemporary(const Path& path);
    /// target about to be renamed to aside: aside goes back to target when target is missing,
    /// else to the trash.
    FsStatus NoteAside(const Path& aside, const Path& target);
    /// A trash info file about to be written for an item that will be at trashed: the info
    /// file is removed when the item is not there. With item (where it stands now), the move
    /// is noted in the run's record too, so that an undo can bring it back.
    FsStatus NoteTrashInfo(const Path& info, const Path& trashed, const Path& item = {});
    /// For an info file noted earlier without its item: the item's move to trashed, in the
    /// run's record, just before it is made.
    void NoteTrashedItem(const Path& item, const Path& trashed, const Path& info);

    /// The record of the run, which the trash and the writers reach through here; none: not kept.
    void SetRecord(RunRecord* record) { m_runRecord = record; }
    RunRecord* record() const { return m_runRecord; }

    /// Finishes or removes what the notes of a killed run name, then drops them. A real run
    /// calls it at its start; a failure is logged and the rest goes on.
    void Settle(Trash& trash, ActionLog& log);
    /// A temporary that stays after its file took its final name (its first name could not be
    /// removed): noted again once the run's notes are dropped, so that the next run removes it
    /// rather than taking it for the user's data.
    void CarryOver(const Path& temporary);
    /// Whether path (a folder's with or without its separator) was carried over this run.
    bool Carries(const Path& path);
    /// An item noted this run stays where the run could not settle it (a set-aside old target
    /// the trash refused): the notes stay for the next start, which settles it.
    void KeepNotes();
    /// Drops the notes of a run that has ended; where temporaries were carried over, they are
    /// added to the notes, which stay for the next start.
    void Forget();

    /// "leftovers" beside the action log and the journal folder; "" when the run has no log file.
    std::string NotesPath() const;

private:
    FsStatus Note(char kind, const Path& first, const Path& second);
    FsStatus WriteNote(char kind, const Path& first, const Path& second);  // m_mutex held

    FileSystem& m_fs;
    const RunState& m_state;
    RunRecord* m_runRecord = nullptr;
    std::unique_ptr<File> m_file;
    std::string m_path;  // of m_file
    std::uint64_t m_end = 0;
    std::string m_record;
    std::vector<Path> m_carried;  // noted again by Forget
    bool m_keep = false;          // Forget keeps the notes
    std::mutex m_mutex;  // one note at a time
};

}  // namespace quillmar
