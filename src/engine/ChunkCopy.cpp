#include "ChunkCopy.h"

#include "Leftovers.h"
#include "RunRecord.h"

#include <algorithm>
#include <cstring>

#include "FileActions.h"  // the chunk and step sizes
#include "FileQueries.h"
#include "Leftovers.h"
#include "LogEntries.h"
#include "Path.h"
#include "RunRecord.h"
#include "TreeOps.h"
#include "UpdateNames.h"

namespace quillmar {

namespace {

bool SameItem(const FileInfo& a, const FileInfo& b) { return a.device == b.device && a.inode == b.inode; }

}  // namespace

ChunkCopy::ChunkCopy(const CopyParts& parts, CopyPlan plan, std::unique_ptr<File> source,
                     std::unique_ptr<PreparedCopy> prepared)
    : m_context(parts.context),
      m_log(parts.log),
      m_shell(parts.shell),
      m_sourceBlock(parts.sourceBlock),
      m_targetBlock(parts.targetBlock),
      m_tally(parts.tally),
      m_fs(parts.context.fs),
      m_plan(std::move(plan)),
      m_source(std::move(source)),
      m_prepared(std::move(prepared)),
      m_writer(parts.context.fs, parts.shell.leftovers()),
      m_progress(parts.context, m_plan.sourceInfo.size) {}

ChunkCopy::~ChunkCopy() { CloseAll(); }

bool ChunkCopy::Run() {
    if (!OpenTarget()) return true;
    if (m_plan.commitFirst && !StopRequested() && !CommitFirst()) return false;
    m_progress.Begin(m_plan.targetExisted, NamePart(m_plan.target));
    bool compare = m_plan.mode == CopyMode::Preview || m_plan.mode == CopyMode::InPlace ||
                   m_plan.mode == CopyMode::HardLinked;
    switch (compare ? CompareLoop() : m_prepared ? ReplayPrepared() : StreamLoop()) {
        case Outcome::Done:
            Finish();
            break;
        case Outcome::Stopped:
            CleanUp(true);
            break;
        case Outcome::Failed:
            break;  // logged and cleaned up where it failed
    }
    return true;
}

bool ChunkCopy::CommitFirst() {
    // Only a whole copy that the worker gave the source's bits and date comes here: the
    // rename is all that is left of it. One of a source that moved meanwhile takes the usual
    // way, dated to be compared again.
    if (!m_prepared) return true;
    const FileInfo& after = m_prepared->sourceAfter;
    if (!m_prepared->finishedKnown || !m_prepared->sourceAfterKnown || after.size != m_plan.sourceInfo.size || after.mtimeNs != m_plan.sourceInfo.mtimeNs ||
        m_prepared->copied != m_plan.sourceInfo.size)
        return true;
    m_writer.SetSource(m_plan.sourceInfo);
    // A failure (a name taken meanwhile, a folder on the way swapped for a link) leaves nothing
    // logged or counted: the entry is done again the serial way, which meets it as a run
    // without workers would.
    if (!m_writer.Commit(m_plan.sourceInfo.mode, m_plan.sourceInfo.mtime, {}, true)) return false;
    m_committed = true;
    LogLeftName();
    return true;
}

void ChunkCopy::LogLeftName() {
    Path name;
    FsStatus why;
    if (!m_writer.TakeLeftName(name, why)) return;
    m_log.LogError(entry::CannotDo("remove", name, why.error));
    if (Leftovers* leftovers = m_shell.leftovers()) leftovers->CarryOver(name);
}

std::string ChunkCopy::CannotOpen(const FsStatus& s) const {
    // The note of its temporary in the state folder could not be kept (that disk full): said
    // so, or the target's disk would look to be the full one.
    const std::string state = GetPath(m_context.state.logFile);
    if (!state.empty() && s.path.starts_with(state))
        return "Cannot open " + m_plan.target + " (" + OneLine(s.Describe()) + ")";
    return entry::CannotDo("open", m_plan.target, s.error);
}

bool ChunkCopy::OpenTarget() {
    const std::string& target = m_plan.target;
    FsStatus s;
    if (m_prepared) {
        if (m_prepared->failedAt == PreparedCopy::Stage::Create) {
            Fail(CannotOpen(m_prepared->failure));
            return false;
        }
        m_writer.TakeOver(*m_prepared->writer);
        return true;
    }
    switch (m_plan.mode) {
        case CopyMode::Preview:
            // A link is never read through, and a larger target would be set aside by a real
            // run: both count as empty, so the preview shows the copy the run would make.
            if (m_plan.targetInfo.type == FileType::Regular &&
                m_plan.targetInfo.size <= m_plan.sourceInfo.size) {
                s = m_fs.OpenRead(target, m_targetRead);
                m_compare = m_targetRead.get();
            }
            break;
        case CopyMode::InPlace: {
            s = m_fs.OpenWrite(target, false, false, m_out);
            m_compare = m_out.get();
            if (!s) break;
            FileInfo now;
            // Written through, another file put at the name since the look (a hard link of a
            // file outside the pair, by another user who may write the folder) would take the
            // source's bytes, date and bits.
            if (!m_out->Info(now) || !SameItem(now, m_plan.targetInfo) || now.links != 1) {
                (void)m_out->Close();
                m_out.reset();
                m_compare = nullptr;
                Fail(target + entry::kReplacedByOthers);
                return false;
            }
            m_ownCtimeNs = now.ctimeNs;
            break;
        }
        case CopyMode::NewFile:
        case CopyMode::SetAside:
        case CopyMode::ReplaceLink:
            s = m_writer.Create(target, m_out);
            break;
        case CopyMode::HardLinked:
            s = m_fs.OpenRead(target, m_targetRead);
            m_compare = m_targetRead.get();
            break;
    }
    if (s) return true;
    // Nothing was created that needs removing.
    Fail(CannotOpen(s));
    return false;
}

bool ChunkCopy::StopRequested() const { return m_context.state.stopRequested; }

ChunkCopy::Outcome ChunkCopy::CompareLoop() {
    const std::uint64_t size = m_plan.sourceInfo.size;
    const std::uint64_t targetSize = m_compare ? m_plan.targetInfo.size : 0;
    AlignedBuffer& sourceBlock = m_sourceBlock;
    AlignedBuffer& targetBlock = m_targetBlock;
    std::size_t blockSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlockSize));
    sourceBlock.Reserve(blockSize);
    if (m_compare) targetBlock.Reserve(blockSize);

    for (std::uint64_t offset = 0; offset < size;) {
        if (StopRequested()) return Outcome::Stopped;
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, kBlockSize));
        std::size_t got = 0;
        if (FsStatus s = m_source->ReadAt(offset, sourceBlock.data(), want, got); !s) {
            FailStatus(s, m_plan.source, "read");
            return Outcome::Failed;
        }
        std::size_t targetGot = 0;
        if (m_compare && offset < targetSize) {
            std::size_t targetWant =
                static_cast<std::size_t>(std::min<std::uint64_t>(targetSize - offset, want));
            if (FsStatus s = m_compare->ReadAt(offset, targetBlock.data(), targetWant, targetGot); !s) {
                FailStatus(s, m_plan.target, "read");
                return Outcome::Failed;
            }
        }
        m_changed.clear();
        for (std::size_t at = 0; at < got; at += kChunkSize) {
            if (at > 0 && StopRequested()) {
                // The changed chunks found so far in this block were not written yet.
                FlushSkipped();
                return Outcome::Stopped;
            }
            std::size_t length = std::min(kChunkSize, got - at);
            std::uint64_t position = offset + at;
            m_progress.At(position + 1);
            std::size_t targetLength = at < targetGot ? std::min(kChunkSize, targetGot - at) : 0;
            const unsigned char* chunk = sourceBlock.data() + at;
            if (targetLength == length && std::memcmp(chunk, targetBlock.data() + at, length) == 0) {
                m_skippedRun += static_cast<double>(length);
                // Once a fresh copy is under way it needs the equal chunks too.
                if (m_plan.mode == CopyMode::HardLinked && m_out) {
                    if (FsStatus s = m_out->WriteAt(position, chunk, length); !s) {
                        FailStatus(s, m_plan.target, "write");
                        return Outcome::Failed;
                    }
                }
                continue;
            }
            if (m_plan.mode == CopyMode::Preview) {
                FlushSkipped();
                WriteEntry();
                return Outcome::Done;
            }
            if (m_plan.mode == CopyMode::InPlace) {
                m_changed.push_back({at, length, targetLength});
                continue;
            }
            if (m_plan.mode == CopyMode::HardLinked && !m_out && !StartFreshCopy(position))
                return Outcome::Failed;
            if (!WriteChunk(position, chunk, length)) return Outcome::Failed;
        }
        if (!m_changed.empty() && !WriteChangedInPlace(offset, sourceBlock.data(), targetBlock.data()))
            return Outcome::Failed;
        FlushSkipped();
        offset += got;
        m_copied = offset;
        if (got < want) {
            // The source ended early: only what was read has been compared and written.
            m_sourceShrank = true;
            break;
        }
    }
    return Outcome::Done;
}

ChunkCopy::Outcome ChunkCopy::StreamLoop() {
    // Nothing to compare with: the kernel copies large steps (small ones cost it dearly); the
    // accounting still comes out per chunk, since every chunk differs from an empty target.
    const std::uint64_t size = m_plan.sourceInfo.size;
    for (std::uint64_t offset = 0; offset < size;) {
        if (StopRequested()) return Outcome::Stopped;
        std::uint64_t want = std::min<std::uint64_t>(size - offset, kCopyStep);
        m_progress.At(offset + 1);
        std::uint64_t copied = 0;
        FsStatus s = m_out->CopyFrom(*m_source, offset, want, copied);
        if (copied > 0) {
            NoteWrite();
            m_tally.CountWrittenBytes(copied);
        }
        offset += copied;
        m_copied = offset;
        if (!s) {
            if (s.op == FsOp::Read)
                FailStatus(s, m_plan.source, "read");
            else
                FailStatus(s, m_plan.target, "write");
            return Outcome::Failed;
        }
        if (copied < want) {
            m_sourceShrank = true;
            break;
        }
    }
    return Outcome::Done;
}

ChunkCopy::Outcome ChunkCopy::ReplayPrepared() {
    // StreamLoop's one step for a file this small, with the worker's outcome.
    const std::uint64_t size = m_plan.sourceInfo.size;
    if (size == 0) return Outcome::Done;
    // A copy already in place is reported whole; a stop takes effect after it.
    if (StopRequested() && !m_committed) return Outcome::Stopped;
    m_progress.At(1);
    const std::uint64_t copied = m_prepared->copied;
    if (copied > 0) {
        NoteWrite();
        m_tally.CountWrittenBytes(copied);
    }
    m_copied = copied;
    if (m_prepared->failedAt == PreparedCopy::Stage::Copy) {
        const FsStatus& s = m_prepared->failure;
        if (s.op == FsOp::Read)
            FailStatus(s, m_plan.source, "read");
        else
            FailStatus(s, m_plan.target, "write");
        return Outcome::Failed;
    }
    if (copied < size) m_sourceShrank = true;
    return Outcome::Done;
}

bool ChunkCopy::SourceAfterCopy(FileInfo& now) {
    if (m_prepared) {
        now = m_prepared->sourceAfter;
        return m_prepared->sourceAfterKnown;
    }
    return m_source->Info(now).ok();
}

bool ChunkCopy::WriteChunk(std::uint64_t position, const unsigned char* data, std::size_t length) {
    if (FsStatus s = m_out->WriteAt(position, data, length); !s) {
        FailStatus(s, m_plan.target, "write");
        return false;
    }
    NoteWrite();
    m_tally.CountWrittenBytes(length);
    return true;
}

bool ChunkCopy::WriteChangedInPlace(std::uint64_t blockOffset, const unsigned char* block,
                                    const unsigned char* old) {
    // A change by someone else since our last one would be hidden by the change time of ours.
    if (!m_changedByOthers) {
        FileInfo now;
        if (m_out->Info(now) && now.ctimeNs != m_ownCtimeNs) m_changedByOthers = true;
    }
    // All the old bytes first, in one write and one flush: one flush per block instead of one
    // per chunk is what keeps a journaled update close to the speed of a plain copy.
    for (const Changed& c : m_changed)
        if (!JournalBefore(blockOffset + c.at, block + c.at, c.length, old + c.at, c.oldLength)) return false;
    if (JournalActive()) {
        if (FsStatus s = m_journal->BeforeChange(); !s) {
            Fail(entry::CannotJournal(m_plan.target, s.Describe()));
            return false;
        }
    }
    // Then the new chunks, neighbours in one write; the bytes written stay those of the
    // changed chunks.
    for (std::size_t i = 0; i < m_changed.size();) {
        std::size_t j = i + 1;
        while (j < m_changed.size() && m_changed[j].at == m_changed[j - 1].at + m_changed[j - 1].length) ++j;
        std::size_t at = m_changed[i].at;
        std::size_t length = m_changed[j - 1].at + m_changed[j - 1].length - at;
        if (FsStatus s = m_out->WriteAt(blockOffset + at, block + at, length); !s) {
            // Whatever the failed write left is noted, so the roll back accepts the target.
            if (JournalActive()) (void)m_journal->AfterChange();
            FailStatus(s, m_plan.target, "write");
            return false;
        }
        NoteWrite();
        m_tally.CountWrittenBytes(length);
        i = j;
    }
    m_changed.clear();
    if (!JournalAfter()) return false;
    NoteOwnChange();
    return true;
}

bool ChunkCopy::JournalStart() {
    // Begun at the first change only: a target found equal needs no journal. A run without a
    // log file keeps none.
    if (m_journal) return true;
    std::string folder = JournalFolder(m_context.state);
    if (folder.empty()) return true;
    m_journal.emplace(m_fs, std::move(folder));
    if (FsStatus s = m_journal->Begin(m_plan.target, m_plan.targetInfo, *m_out); !s) {
        m_journal.reset();  // nothing was begun, so nothing is rolled back
        Fail(entry::CannotJournal(m_plan.target, s.Describe()));
        return false;
    }
    // Before the first change: a kill after it leaves the update noted, and its journal.
    if (RunRecord* record = Record()) record->NoteUpdate(m_plan.target, m_journal->path());
    return true;
}

RunRecord* ChunkCopy::Record() const {
    Leftovers* leftovers = m_shell.leftovers();
    return leftovers ? leftovers->record() : nullptr;
}

bool ChunkCopy::JournalBefore(std::uint64_t position, const unsigned char* data, std::size_t length,
                              const unsigned char* old, std::size_t oldLength) {
    if (!JournalStart()) return false;
    if (!JournalActive()) return true;
    if (oldLength == length) {
        // Only the bytes that really change need keeping: around them the new chunk holds the
        // old bytes already. A chunk with a few changed bytes costs the journal those few.
        std::size_t first = static_cast<std::size_t>(std::mismatch(data, data + length, old).first - data);
        std::size_t last = length;
        while (last > first && data[last - 1] == old[last - 1]) --last;
        position += first;
        old += first;
        length = oldLength = last - first;
    }
    FsStatus s = m_journal->SaveOld(position, length, old, oldLength);
    if (s) return true;
    Fail(entry::CannotJournal(m_plan.target, s.Describe()));
    return false;
}

bool ChunkCopy::JournalBeforeCut(std::uint64_t size) {
    if (!JournalStart()) return false;
    if (!JournalActive()) return true;
    FsStatus s = m_journal->SaveTail(size, m_plan.targetInfo.size);
    if (s) s = m_journal->BeforeChange();
    if (s) return true;
    Fail(entry::CannotJournal(m_plan.target, s.Describe()));
    return false;
}

bool ChunkCopy::JournalAfter() {
    if (!JournalActive()) return true;
    if (FsStatus s = m_journal->AfterChange(); !s) {
        Fail(entry::CannotJournal(m_plan.target, s.Describe()));
        return false;
    }
    return true;
}

bool ChunkCopy::RollBack(bool afterStop) {
    if (!m_journal || m_journal->path().empty()) return true;
    m_journal->Close();
    return ReplayJournal(m_context, m_log, m_journal->path(),
                         afterStop ? ReplayKind::AfterStop : ReplayKind::AfterFailure);
}

bool ChunkCopy::StartFreshCopy(std::uint64_t prefix) {
    // The other names keep the old contents: the new ones go to a file of their own, which
    // starts with the part found equal so far.
    if (FsStatus s = m_writer.Create(m_plan.target, m_out); !s) {
        FailStatus(s, m_plan.target, "write");
        return false;
    }
    std::uint64_t copied = 0;
    FsStatus s = prefix > 0 ? m_out->CopyFrom(*m_source, 0, prefix, copied) : FsStatus::Ok();
    if (!s) {
        FailStatus(s, s.op == FsOp::Read ? m_plan.source : m_plan.target,
                   s.op == FsOp::Read ? "read" : "write");
        return false;
    }
    if (copied < prefix) {
        Fail(m_plan.source + entry::kChangedWhileCopied);
        return false;
    }
    return true;
}

void ChunkCopy::Finish() {
    RunState& state = m_context.state;
    const std::string& target = m_plan.target;
    FlushSkipped();
    if (m_plan.mode == CopyMode::InPlace && m_plan.targetInfo.size > m_copied) {
        // A source that ended early, or a larger target that could not be set aside: what
        // lies beyond the copied part does not belong to the new contents.
        if (!JournalBeforeCut(m_copied)) return;
        if (FsStatus s = m_out->Truncate(m_copied); !s) {
            if (JournalActive()) (void)m_journal->AfterChange();
            FailStatus(s, target, "write");
            return;
        }
        if (!JournalAfter()) return;
        NoteOwnChange();
        NoteWrite();
    }
    // Equal bytes under another date or mode: set on the target's file, they would reach its
    // other names too, a source file among them perhaps. The target gets a file of its own.
    if (m_plan.mode == CopyMode::HardLinked && !m_out &&
        (m_sourceShrank || m_plan.targetInfo.mtime != m_plan.sourceInfo.mtime ||
         m_plan.targetInfo.mode != CopiedMode(m_plan.sourceInfo, m_plan.targetInfo)) &&
        !StartFreshCopy(m_copied))
        return;
    bool changed = m_sourceShrank;
    std::int64_t sourceDate = m_plan.sourceInfo.mtime;
    if (FileInfo now; SourceAfterCopy(now)) {
        // Below the second too: a file rewritten within the second it was listed in keeps its
        // whole-second date.
        changed = changed || now.size != m_plan.sourceInfo.size || now.mtime != m_plan.sourceInfo.mtime ||
                  now.mtimeNs != m_plan.sourceInfo.mtimeNs;
        sourceDate = std::min(sourceDate, now.mtime);
    }
    if (m_source) (void)m_source->Close(), m_source.reset();
    if (m_prepared && m_prepared->failedAt == PreparedCopy::Stage::Close) {
        FailStatus(m_prepared->failure, target, "write");
        return;
    }
    if (m_targetRead) (void)m_targetRead->Close(), m_targetRead.reset();
    bool foreign = false;
    if (m_out) {
        if (m_plan.mode == CopyMode::InPlace) foreign = ChangedByOthers();
        // Rewritten in place, the target reaches the disk before its date calls it complete and
        // before its journal goes: after a power cut it is then either whole or still journaled.
        FsStatus s = JournalActive() && !foreign ? m_out->Sync() : FsStatus::Ok();
        // A fresh copy takes its owner and bits through the open file, not by a name that
        // someone who may write the folder could point at a file of theirs meanwhile.
        if (m_writer.active()) {
            m_writer.SetSource(m_plan.sourceInfo);
            m_writer.SettleOpen(*m_out, m_plan.sourceInfo.mode);
        }
        FsStatus closed = m_out->Close();
        if (s) s = closed;
        m_out.reset();
        if (!s) {
            FailStatus(s, target, "write");
            return;
        }
    }
    // The new contents are whole: from here on nothing is rolled back, and the journal goes
    // once the date is set (or the update ends without one).
    if (JournalActive()) (void)m_journal->MarkDone();
    // A run that keeps a record keeps the journal with it: its old bytes are what an undo
    // of this update puts back.
    struct DropJournal {
        std::optional<UpdateJournal>& journal;
        RunRecord* record;
        const std::string& target;
        ~DropJournal() {
            if (!journal) return;
            if (record && record->active() && journal->active()) {
                const std::string path = journal->path();
                journal->Close();
                record->KeepJournal(target, path);
            } else {
                (void)journal->Remove();
            }
        }
    } dropJournal{m_journal, Record(), m_plan.target};
    m_progress.Finish();
    const bool fresh = m_writer.active() || m_committed;
    // Dated like the source, a copy of a source that changed meanwhile would look complete to
    // the next run. Dated a second before the source, it is compared again.
    if (fresh && !CommitFresh(changed ? sourceDate - 1 : m_plan.sourceInfo.mtime)) return;
    // The new contents are in place: now the update is one.
    if (m_entryDue) WriteEntry();
    // A fresh copy that took a free name is there by the rename that put it there; a target
    // rewritten in place, or one whose old file was set aside, is looked at again.
    if (fresh && m_asideName.empty()) {
        if (changed) m_log.LogError(m_plan.source + entry::kChangedWhileCopied);
        return;
    }
    FileInfo after;
    if (!m_fs.Lstat(target, after) || (after.type != FileType::Regular && after.type != FileType::Symlink)) {
        m_log.LogError(entry::DoesNotExist(target));
        return;
    }
    if (state.previewMode) return;
    // The bits and the date go by the name: one that names another file now (swapped in by
    // someone who may write the folder) is left as it is. A target with several names keeps
    // them all while nothing of it needed changing.
    if (!fresh && (!SameItem(after, m_plan.targetInfo) ||
                   (m_plan.mode == CopyMode::InPlace && after.links != 1))) {
        m_log.LogError(target + entry::kReplacedByOthers);
        return;
    }
    if (!m_asideName.empty() && after.size == m_plan.sourceInfo.size && FileExists(m_fs, m_asideName)) {
        // Into the trash under the target's own name, so that restoring it gives the old file.
        (void)m_shell.ShellDeleteAs(m_asideName, target);
        // Where it cannot go, the old target stays beside the new one, and the log says so; its
        // note stays for the next start, which sends it to the trash then.
        if (FileExists(m_fs, m_asideName)) {
            m_log.WriteLog(entry::kDeleteFailed + m_asideName, true, true);
            if (Leftovers* leftovers = m_shell.leftovers()) leftovers->KeepNotes();
        } else if (m_shell.LastDeleteWasForGood())
            m_log.WriteLog(entry::kDeletedForGood + m_asideName, false, true);
    }
    if (foreign) {
        // Someone else's bytes are in it now: dated like the source, they would pass for the
        // source's from now on.
        m_log.LogError(target + entry::kChangedByOthers);
        return;
    }
    if (changed) {
        // Dated like the source, the copy would look complete to the next run. Left undated it
        // could still carry the source's second, so it is dated a second before the source:
        // the next run compares it again.
        if (!fresh) (void)SetFileDate(m_fs, target, sourceDate - 1);
        m_log.LogError(m_plan.source + entry::kChangedWhileCopied);
        return;
    }
    if (fresh) return;  // given its bits and date before it took the target's name
    // Updated in place, the target keeps its owner: set-id bits only where that is the source's.
    if (after.type == FileType::Regular && after.mode != CopiedMode(m_plan.sourceInfo, after))
        (void)m_fs.SetMode(target, CopiedMode(m_plan.sourceInfo, after));
    (void)SetFileDate(m_fs, target, m_plan.sourceInfo.mtime);  // a complete copy merely looks newer
}

bool ChunkCopy::CommitFresh(std::int64_t date) {
    const std::string& target = m_plan.target;
    if (m_committed) return true;
    std::string aside;
    if (m_plan.mode == CopyMode::SetAside) {
        // The old target goes to the trash: it is set aside only now, at the moment the new
        // copy takes its name, and a kill in between gives it back at the next start.
        aside = FreeAsideName(m_fs, target);
        if (aside.empty()) {
            m_writer.Discard();
            m_log.LogError(entry::CannotDo("create", AsideName(target, 1),
                                                     std::make_error_code(std::errc::file_exists)));
            return false;
        }
    }
    m_writer.SetSource(m_plan.sourceInfo);
    const bool newFile = m_plan.mode == CopyMode::NewFile;
    if (FsStatus s = m_writer.Commit(m_plan.sourceInfo.mode, date, aside, newFile); !s) {
        m_log.LogError(entry::CannotDo(newFile ? "create" : "replace", target, s.error));
        return false;
    }
    LogLeftName();
    m_asideName = aside;
    return true;
}

bool ChunkCopy::ChangedByOthers() {
    FileInfo now;
    if (m_changedByOthers || !m_out->Info(now)) return m_changedByOthers;
    return now.ctimeNs != m_ownCtimeNs || now.size != m_copied;
}

void ChunkCopy::NoteOwnChange() {
    FileInfo now;
    if (m_out && m_out->Info(now)) m_ownCtimeNs = now.ctimeNs;
}

void ChunkCopy::NoteWrite() {
    if (m_entryWritten || m_entryDue) return;
    // A new file is logged as soon as its first chunk is on the disk. An existing target is
    // logged once its new contents are whole: until then a stop or a failure gives it its old
    // contents back, and the log must not call it updated.
    if (m_plan.targetExisted)
        m_entryDue = true;
    else
        WriteEntry();
}

void ChunkCopy::WriteEntry() {
    RunState& state = m_context.state;
    const std::string& verb = m_plan.targetExisted ? state.updateVerb : state.copyVerb;
    m_log.WriteLog(m_tally.UpdateEntry(verb, m_plan.source, m_plan.target, m_plan.logFullPath),
                             true, true);
    ++state.writtenCount;
    m_entryWritten = true;
    m_entryDue = false;
}

void ChunkCopy::FlushSkipped() {
    if (m_skippedRun == 0) return;
    m_tally.AddSkipped(m_skippedRun);
    m_skippedRun = 0;
}

void ChunkCopy::CloseAll() {
    for (std::unique_ptr<File>* file : {&m_source, &m_targetRead, &m_out}) {
        if (*file) (void)(*file)->Close(), file->reset();
    }
    m_compare = nullptr;
}

void ChunkCopy::CleanUp(bool stopped) {
    CloseAll();
    // Set when a stop leaves the old contents to the next run's replay.
    bool restoreLater = false;
    switch (m_plan.mode) {
        case CopyMode::SetAside:
        case CopyMode::NewFile:
        case CopyMode::ReplaceLink:
        case CopyMode::HardLinked:
            // The target's name still holds what it held (or nothing); only the fresh copy goes.
            m_writer.Discard();
            break;
        case CopyMode::InPlace:
            // The journal gives the target its old contents back: after a stop at once, after a
            // failure once the failure is logged. Without one (no log, so no journal), a partly
            // written target must not look newer than its source.
            if (m_journal) {
                m_journal->Close();
                if (stopped) restoreLater = !RollBack(true);
            } else if (m_entryDue) {
                MarkUnfinished();
            }
            break;
        case CopyMode::Preview:
            break;
    }
    m_progress.Abandon();
    if (stopped && m_plan.mode != CopyMode::Preview) LogStop(restoreLater);
}

void ChunkCopy::LogStop(bool restoreLater) {
    RunState& state = m_context.state;
    const std::string& target = m_plan.target;
    std::string shown = m_plan.logFullPath ? target : target.substr(std::min(state.targetFolder.size(), target.size()));
    const char* outcome = entry::kStoppedKept;
    if (!m_plan.targetExisted) {
        outcome = entry::kStoppedNotCopied;
        // The copy it counted is gone again.
        if (m_entryWritten) --state.writtenCount;
    } else if (restoreLater) {
        outcome = entry::kStoppedRestoredLater;
    } else if (m_plan.mode == CopyMode::InPlace && !m_journal && m_entryDue) {
        outcome = entry::kStoppedPartly;
    }
    m_log.WriteLog(entry::kStopped + shown + outcome, false, true);
    m_entryDue = false;
}

void ChunkCopy::MarkUnfinished() {
    // Partly written, the target carries the time of the writing: it would look newer than its
    // source, and the "do not update a newer target" option would keep the next run from
    // finishing it. Dated a second before the source, it is compared and completed.
    // Left with the time of its writing, it would pass for newer than its source for good.
    if (FsStatus s = SetFileDate(m_fs, m_plan.target, m_plan.sourceInfo.mtime - 1); !s)
        m_log.LogError(entry::CannotDo("set the date of", m_plan.target, s.error));
}

void ChunkCopy::Fail(const std::string& message) {
    FlushSkipped();
    CleanUp(false);
    m_log.LogError(message);
    (void)RollBack(false);
}

void ChunkCopy::FailStatus(const FsStatus& status, const std::string& path, const char* what) {
    if (path == m_plan.source) m_context.state.sourceReadFailed = true;
    Fail(entry::CannotDo(what, path, status.error));
}

}  // namespace quillmar
