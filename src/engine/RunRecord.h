// The record of a real run: every change it makes to the trees, in order, so that the run can
// be taken back. It lives in "runs/" beside the action log ("20261224T174823Z-001.record",
// owner-only), with the journals of its in-place updates kept in "<name>.chunks/" instead of
// being dropped. Each change is noted before it is made, stored into the record's file mapped
// in memory (no flush: like the leftovers' notes, a note only has to outlive a kill of this
// process, and a store into the mapping does, without a call per note; where the file cannot
// be mapped, each note is one write). A temporary is noted only as it is renamed into place,
// since one that never gets there is the leftovers' to remove. When the run ends, the state of
// every item it left behind is noted
// (identity, size, times), which is how an undo tells an item someone changed since. A run that
// was killed has its record completed by the next run's start.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FileSystem.h"

namespace quillmar {

namespace record {

/// What the file system showed of an item: present or not, and its identity and state.
struct ItemState {
    bool present = false;
    FileType type = FileType::None;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    std::uint32_t mode = 0;
};
ItemState StateOf(const FileInfo& info);
/// True when now is the item the record left: the same file (device, inode, type) and, but for
/// folders (whose times move with every entry made or removed in them), its size, modification
/// and change time to the nanosecond. Absent matches absent.
bool SameItem(const ItemState& recorded, const ItemState& now);
/// True when a later record shows the item as this one left it but for its change time (and
/// the parts of a second of its date, which an undo sets in whole seconds): what a later run
/// changed and its undo put back. An item someone changed in between has another size or date.
bool SameButForChangeTime(const ItemState& recorded, const ItemState& later);

enum class Kind : char {
    New = 'N',        // a = path made (file, folder or link)
    Renamed = 'R',    // a = from, b = to; flag: the item was made by this run (a temporary)
    Trashed = 'T',    // a = where it stood, b = where it is in the trash, c = its info file
    Gone = 'G',       // a = deleted for good (no trash could take it)
    Removed = 'X',    // a = removed path; type, mode, mtime: what it was
    Mode = 'M',       // a = path, mode = the old permission bits
    Date = 'D',       // a = path, mtime = the old modification time (seconds)
    Owner = 'W',      // a = path, uid, gid = the old owner
    Overwritten = 'O',  // a = path replaced by a rename; type, b = its link text, mtime
    Updated = 'U',    // a = target updated in place, b = its journal in the journal folder;
                      // read back, c = its journal's name in the chunks folder once it was kept
    Kept = 'K',       // a = target, b = its journal's name in the chunks folder
    Confined = 'P',   // a = a folder the run worked below
    Final = 'F',      // a = path, state: what the run left there
    Unmade = 'Z',     // a = path noted as New, or as a rename's destination, that was not made after all
    Taken = 'Y',      // an undo's: mtime = the index of the undone run's change it took back;
                      // flag: the undo was cut off (killed or stopped) before it took back all
};

struct Entry {
    Kind kind = Kind::New;
    std::string a, b, c;
    FileType type = FileType::None;
    bool flag = false;
    std::uint32_t mode = 0;
    std::uint32_t uid = 0, gid = 0;
    std::int64_t mtime = 0;
    ItemState state;
};

struct Parsed {
    bool valid = false;      // the magic and the header are there
    bool undo = false;       // the run was an undo
    std::string undoes;      // the record it took back
    std::int64_t startedAt = 0;
    bool complete = false;   // the run ended (or its record was completed after a kill)
    bool broken = false;     // a note could not be written: the record misses changes
    std::vector<Entry> entries;        // the changes, in order (Final and Kept folded in below)
    std::map<std::string, ItemState> finals;
    std::vector<std::string> kept;  // the names of every kept journal, each also in its Updated entry's c
    std::vector<std::string> folders;
    std::set<std::size_t> taken;  // an undo's: the changes of the run it names that it took back
    bool cutOff = false;          // an undo's: it ended before it took back all of them
    std::uint64_t validEnd = 0;  // where the entries that could be read end
};

/// Reads a record; a torn last entry is left out. False when it cannot be read or is no record.
bool ReadRecord(FileSystem& fs, const std::string& path, Parsed& out);

/// "runs/" beside the action log.
std::string RecordsFolder(const std::string& logFile);
/// The records in folder, oldest first (names only: "20261224T174823Z-001.record").
std::vector<std::string> RecordNames(FileSystem& fs, const std::string& folder);
/// "<folder><name without .record>.chunks/"
std::string ChunksFolder(const std::string& folder, const std::string& name);

}  // namespace record

class RunRecord {
public:
    /// fs: the file system the record itself is written with (never a recording one).
    explicit RunRecord(FileSystem& fs) : m_fs(fs) {}
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    /// Starts the record of a real run (an undo names the record it takes back). Without a log
    /// file, or where the state folder is not the user's own, no record is kept (the run is
    /// then not undoable; the returned text says why, "" otherwise).
    std::string Open(const std::string& logFile, std::int64_t now, const std::string& undoes = {});
    /// Notes what the run left at every item it touched, and the end; then prunes old records.
    void Close();
    bool active() const { return m_active.load(std::memory_order_relaxed); }
    /// While paused, nothing is noted (the replay of journals left behind gives targets their
    /// old state back, which an undo has no need to take back).
    void SetPaused(bool paused) {
        std::lock_guard lock(m_mutex);
        if (m_file) m_active = !paused;
    }
    /// A note could not be written: the record misses changes, and the run cannot be undone.
    bool broken() const { return m_broken; }
    const std::string& name() const { return m_name; }
    /// How many runs are kept, and how many bytes of kept journals at most.
    void SetLimits(std::size_t runs, std::uint64_t keptBytes) {
        m_runsKept = runs;
        m_keptBytes = keptBytes;
    }

    /// At the start of a run: the journals of a killed run's in-place updates that were complete
    /// are kept for its record (before the journals left behind are replayed).
    void KeepLeftBehindJournals(const std::string& logFile);
    /// Opens the record of a killed run again, so that what the start of this run settles of it
    /// is noted there; Close then completes it. False when there is none.
    bool ResumeLeftBehind(const std::string& logFile);

    /// True when a change at path is to be noted: a record is open, the path is not below the
    /// state folder, and it is not inside an item this run made.
    bool Wants(const Path& path);
    /// Notes, each before its change (a temporary's New is only kept in memory: the leftovers'
    /// notes cover it until it is renamed into place).
    void NoteNew(const Path& path, FileType type, bool temporary);
    /// Takes back the New of path, or the rename onto it, which did not happen after all.
    void NoteUnmade(const Path& path);
    /// True when from was made by this run (the rename then only moves a new item).
    bool NoteRenamed(const Path& from, const Path& to, const FileInfo* overwritten, const std::string& linkText);
    void NoteTrashed(const Path& item, const Path& trashed, const Path& info);
    void NoteGone(const Path& path);
    void NoteRemoved(const Path& path, const FileInfo& info);
    void NoteMode(const Path& path, std::uint32_t oldMode);
    void NoteDate(const Path& path, std::int64_t oldMtime);
    void NoteOwner(const Path& path, std::uint32_t uid, std::uint32_t gid);
    void NoteConfined(const std::vector<Path>& folders);
    /// An undo's: the change at index of the run it takes back is taken back (or passed over);
    /// with cutOff, the undo ends before it took back every change.
    void NoteTaken(std::size_t index, bool cutOff);
    void NoteUpdate(const Path& target, const Path& journal);
    /// Moves the finished journal of target into the chunks folder instead of dropping it;
    /// removes it when that fails (the update is then noted without its old contents).
    void KeepJournal(const Path& target, const Path& journal);
    /// A new item that is gone again before it was renamed into place (a discarded temporary).
    void Forget(const Path& path);

private:
    record::Entry& Scratch(record::Kind kind);
    void Append(const record::Entry& e, bool now);
    void AppendMark(char mark);
    void AppendNote(bool now);
    void WriteQueued();
    bool Store(const std::string& framed);
    void Unmap();
    void AddResult(const Path& path);
    void AddHolder(Path folder);
    void AddMoved(const Path& from, const Path& to);
    std::vector<std::string> WentAlong(const std::vector<record::ItemState>& states,
                                       const std::vector<std::uint64_t>& steps) const;
    void Created(Path path);
    bool CreatedLocked(const Path& path) const;
    void Prune();

    FileSystem& m_fs;
    std::mutex m_mutex;
    std::atomic<bool> m_active{false};
    bool m_completing = false;  // resumed to complete a killed run's record
    bool m_broken = false;
    std::string m_folder;  // runs/
    std::string m_name;
    std::string m_path;
    std::string m_stateFolder;  // ends with the separator
    std::unique_ptr<File> m_file;
    std::uint64_t m_end = 0;
    std::string m_queued;
    record::Entry m_scratch;  // the entry being noted
    std::string m_note;       // its frame and payload
    char* m_mapped = nullptr;  // the window of the file notes are stored into
    std::uint64_t m_mappedAt = 0;
    std::size_t m_mappedLength = 0;
    bool m_writes = false;  // the file could not be mapped: notes are written
    bool m_grown = false;   // the file may be longer than its notes, up to its last window
    std::unordered_set<std::string> m_created;     // items this run made, at their names now
    std::unordered_set<std::string> m_temporaries;  // of them, the temporaries: what is inside
                                                    // one goes with it
    bool m_temporaryNamesCreated = false;  // one of them has a temporary's name
    std::vector<std::string> m_results;  // the paths whose state the end notes (with repeats)
    // Folders of the user's that the run moved or sent to the trash while they held results:
    // where each went. What the run put in one before it went along is noted at the end where
    // it stands then.
    struct Move {
        std::uint64_t step;  // when it was noted, counted with the results
        std::string to;
    };
    std::unordered_map<std::string, std::vector<Move>> m_movedTo;  // each folder's moves, in order
    std::vector<std::uint64_t> m_resultSteps;  // when each of m_results was noted
    std::uint64_t m_step = 0;
    std::set<std::string> m_holders;  // the folders that hold results, and all above them
    std::unordered_set<std::string> m_confined;
    int m_keptCount = 0;
    std::size_t m_runsKept = 20;
    std::uint64_t m_keptBytes = 1ull << 30;
};

}  // namespace quillmar
