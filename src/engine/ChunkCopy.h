// The copy of one file's contents for UpdateFile, once it has decided that the target needs
// work: opening, the chunk loop with its progress and stop checks, and the finish (the old
// target's clean-up, permission bits and date). Engine-internal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CopyProgress.h"
#include "CopyTally.h"
#include "FileSystem.h"
#include "NewFileWriter.h"
#include "PreparedCopy.h"
#include "UpdateJournal.h"

namespace quillmar {

class RunRecord;

// How the new contents reach the target.
enum class CopyMode {
    Preview,      // compare only: the first difference is logged, nothing is written
    InPlace,      // the existing target: only its differing chunks are rewritten
    NewFile,      // there was no target: a new file, copied whole
    SetAside,     // the old target is larger: a new file, copied whole; once it is complete
                  // the old one is set aside as target.QuillmarN and sent to the trash
    ReplaceLink,  // a link stands at the target's place: a new file, renamed over the link
    HardLinked,   // the target has other names: compared, and at the first difference a
                  // fresh copy is begun, renamed over the target at the end
};
// Every new file is written through NewFileWriter, under a temporary name: the target's name
// keeps its old contents until the new ones are complete.

struct CopyPlan {
    CopyMode mode = CopyMode::Preview;
    std::string source;
    std::string target;
    bool logFullPath = false;
    FileInfo sourceInfo;
    bool targetExisted = false;
    FileInfo targetInfo;  // as found, before any change; size 0 when there was none
    // A new file with a worker's complete copy: the rename goes first, and if the name was
    // taken meanwhile, or the target's folder cannot take it, the entry goes back to the
    // caller untouched. (The caller may have left the target unlooked-at: the rename looks.)
    bool commitFirst = false;
};

class ChunkCopy {
public:
    /// With prepared (a worker's copy of the source into a temporary, for a fresh copy only),
    /// the copy is taken from there and reported as if it were made now; source is then null.
    ChunkCopy(const CopyParts& parts, CopyPlan plan, std::unique_ptr<File> source,
              std::unique_ptr<PreparedCopy> prepared = nullptr);
    ~ChunkCopy();
    ChunkCopy(const ChunkCopy&) = delete;
    ChunkCopy& operator=(const ChunkCopy&) = delete;

    /// Does the whole copy; every failure is logged and cleaned up before it returns. False,
    /// with nothing done or logged, when a copy to commit first could not be renamed into
    /// place: the entry is then the caller's to do again, without a worker's copy.
    bool Run();

private:
    enum class Outcome { Done, Stopped, Failed };

    // A chunk of the current block that differs from the target, to be written in place.
    struct Changed {
        std::size_t at = 0;         // where it starts in the block
        std::size_t length = 0;
        std::size_t oldLength = 0;  // the target's bytes at that place (fewer past its end)
    };

    bool OpenTarget();
    // Puts a worker's complete copy in place first, refusing a taken name; false when it could
    // not (the temporary is gone then).
    bool CommitFirst();
    // The steps of a worker's copy, reported in the order the main loop would have made them.
    Outcome ReplayPrepared();
    // The source's state once its bytes were copied; false when it could not be told.
    bool SourceAfterCopy(FileInfo& now);
    Outcome CompareLoop();
    // Journals the old bytes of the block's changed chunks at once, then writes them.
    bool WriteChangedInPlace(std::uint64_t blockOffset, const unsigned char* block, const unsigned char* old);
    Outcome StreamLoop();
    void Finish();
    // A chunk of a fresh copy (the in-place writes go block by block).
    bool WriteChunk(std::uint64_t position, const unsigned char* data, std::size_t length);
    // In place, every change of the target is journaled first: the bytes it destroys are kept
    // until the update is complete, so that an update cut short can be rolled back.
    bool JournalStart();
    // The run's record, when one is kept.
    RunRecord* Record() const;
    bool JournalActive() const { return m_journal && m_journal->active(); }
    bool JournalBefore(std::uint64_t position, const unsigned char* data, std::size_t length,
                       const unsigned char* old, std::size_t oldLength);
    bool JournalBeforeCut(std::uint64_t size);
    bool JournalAfter();
    // Gives an in-place target that was stopped or failed part-way its old contents back from
    // the journal; false when the journal stays for the next run.
    bool RollBack(bool afterStop);
    bool StartFreshCopy(std::uint64_t prefix);
    // Called at every write: the "Updated: "/"Copied: " entry is due.
    void NoteWrite();
    void WriteEntry();
    // The entry of a stopped copy: which file, and that it kept its old contents.
    void LogStop(bool restoreLater);
    void FlushSkipped();
    bool StopRequested() const;
    // Undoes what a stop or a failure leaves: a fresh copy removed, an in-place target rolled
    // back.
    void CleanUp(bool stopped);
    // Whether someone else changed the in-place target while it was updated (its change time
    // or size is not what this copy left).
    bool ChangedByOthers();
    void NoteOwnChange();
    // Renames the complete fresh copy over the target (a larger old one set aside first).
    bool CommitFresh(std::int64_t date);
    // Logs the temporary's name that a commit by a second name could not remove.
    void LogLeftName();
    // Dates a target left partly written so that the next run takes it up again.
    void MarkUnfinished();
    void Fail(const std::string& message);
    void FailStatus(const FsStatus& status, const std::string& path, const char* what);
    // The entry for a target that could not be opened or made.
    std::string CannotOpen(const FsStatus& s) const;
    void CloseAll();

    SyncContext& m_context;
    ActionLog& m_log;
    ShellOps& m_shell;
    AlignedBuffer& m_sourceBlock;
    AlignedBuffer& m_targetBlock;
    CopyTally& m_tally;
    FileSystem& m_fs;
    CopyPlan m_plan;
    std::unique_ptr<File> m_source;
    std::unique_ptr<PreparedCopy> m_prepared;  // a worker's copy, taken over by m_writer
    std::unique_ptr<File> m_targetRead;  // the old target, read for comparison only
    std::unique_ptr<File> m_out;         // where the new contents go
    File* m_compare = nullptr;           // m_targetRead or, in place, m_out; null: nothing to compare
    NewFileWriter m_writer;              // the fresh copy, until it replaces the target
    std::string m_asideName;             // where a larger old target went
    bool m_committed = false;  // by CommitFirst
    std::int64_t m_ownCtimeNs = 0;       // the in-place target's change time after our last change
    bool m_changedByOthers = false;      // seen before one of our changes
    CopyProgress m_progress;
    // Made at the first in-place change.
    std::optional<UpdateJournal> m_journal;
    std::vector<Changed> m_changed;  // of the current block, in place only
    std::uint64_t m_copied = 0;    // bytes of the source that the new contents hold
    double m_skippedRun = 0;       // equal bytes not yet added to the skipped total
    bool m_entryWritten = false;
    bool m_entryDue = false;  // an existing target was written to; logged once it is whole
    bool m_sourceShrank = false;
};

}  // namespace quillmar
