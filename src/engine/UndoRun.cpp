#include "UndoRun.h"

#include <algorithm>
#include <map>
#include <set>

#include "Clock.h"
#include "FileQueries.h"
#include "JournalRecords.h"
#include "LogEntries.h"
#include "Path.h"
#include "StateFolder.h"
#include "SyncEngine.h"
#include "TreeOps.h"
#include "UpdateJournal.h"

namespace quillmar {

using record::Entry;
using record::ItemState;
using record::Kind;

namespace {

constexpr std::size_t kBeforeStart = 1 + 16;  // a journal's Before record: type, offset, change length

std::vector<std::string> Names(FileSystem& fs, const std::string& logFile) {
    return record::RecordNames(fs, record::RecordsFolder(logFile));
}

bool AnythingAt(FileSystem& fs, const Path& path) {
    FileInfo info;
    return fs.Lstat(path, info).ok();
}

class Undoer {
public:
    /// done: the changes an undo of the same run that was cut off took back already; with
    /// any, the change it was at may be taken back already too.
    Undoer(SyncEngine& engine, const record::Parsed& parsed, const std::string& chunks, bool preview,
           const std::set<std::size_t>& done, bool resuming)
        : m_engine(engine), m_context(engine.context()), m_fs(m_context.fs), m_raw(engine.rawFs()),
          m_log(engine.log), m_parsed(parsed), m_chunks(chunks), m_preview(preview), m_done(done),
          m_resuming(resuming) {}

    void Run() {
        const bool noting = !m_preview && m_engine.record.active();
        for (std::size_t i = m_parsed.entries.size(); i-- > 0;) {
            if (m_context.state.stopRequested) {
                m_log.WriteLog(std::string(entry::kStopped) + "the undo; the changes before this one stay as the run left them",
                               false, true);
                if (noting) m_engine.record.NoteTaken(0, true);
                return;
            }
            if (m_done.count(i)) continue;
            m_at = i;
            Take(m_parsed.entries[i]);
            if (noting) m_engine.record.NoteTaken(i, false);
        }
    }

private:
    enum class Check { Same, Gone, Changed };

    // Whether anything stands at path; in a preview, as the undo would have left it.
    bool There(const Path& path) {
        if (m_preview) {
            auto it = m_ours.find(path);
            if (it != m_ours.end()) return it->second;
        }
        return AnythingAt(m_raw, Current(path));
    }

    // Where the run left the item that the undo has (or, in a preview, would have) at path:
    // where the undo moved it back from, or the folder holding it came back from. Each entry
    // is resolved as it is made (moved back from where it came out of the trash, say), since a
    // place the undo fills later holds another item.
    Path Origin(const Path& path) const {
        if (m_cameFrom.empty()) return path;
        auto it = m_cameFrom.find(path);
        if (it != m_cameFrom.end()) return it->second;
        for (std::size_t cut = path.rfind(kPathSeparator); cut != Path::npos && cut > 0;
             cut = path.rfind(kPathSeparator, cut - 1)) {
            it = m_cameFrom.find(path.substr(0, cut));
            if (it != m_cameFrom.end()) return it->second + path.substr(cut);
        }
        return path;
    }
    // The item at from is (would be) at to now, and so is what the undo put below from
    // before: a folder it brought back into one it then brings back in turn.
    void CameFrom(const Path& to, const Path& from) {
        const Path origin = Origin(from);
        const Path below = WithoutTrailingSeparators(from) + kPathSeparator;
        std::vector<std::pair<Path, Path>> inside;
        for (auto it = m_cameFrom.lower_bound(below); it != m_cameFrom.end() && it->first.starts_with(below); ++it)
            inside.emplace_back(WithoutTrailingSeparators(to) + it->first.substr(below.size() - 1), it->second);
        m_cameFrom[to] = origin;
        for (auto& [path, where] : inside) m_cameFrom[std::move(path)] = std::move(where);
    }
    // Where that item stands now: a preview moves nothing.
    Path Current(const Path& path) const { return m_preview ? Origin(path) : path; }

    // Whether path is what the run left there; paths this undo has put back are its own.
    Check Verify(const Path& path) {
        FileInfo info;
        if (m_ours.count(path)) return There(path) ? Check::Same : Check::Gone;
        // Below a folder the undo brought back, an item is known by where the run left it.
        const Path origin = Origin(path);
        const bool present = m_raw.Lstat(Current(path), info).ok();
        auto it = m_parsed.finals.find(origin);
        if (it == m_parsed.finals.end()) it = m_parsed.finals.find(path);
        if (it == m_parsed.finals.end()) return Check::Changed;  // never noted: nothing is known
        ItemState now = present ? record::StateOf(info) : ItemState{};
        if (!record::SameItem(it->second, now) && !OwnChangeOfAnotherName(it->second, now)) return Check::Changed;
        return present ? Check::Same : Check::Gone;
    }

    // A file with other names shares its change time with them: this undo's own move or change
    // of one name moves the change time that the others show. Only that change time, left by
    // this undo and not moved since, passes for the run's.
    bool OwnChangeOfAnotherName(const ItemState& recorded, const ItemState& now) const {
        if (!now.present || recorded.type != now.type || recorded.device != now.device ||
            recorded.inode != now.inode || recorded.size != now.size || recorded.mtimeNs != now.mtimeNs)
            return false;
        auto it = m_ownChanges.find({now.device, now.inode});
        return it != m_ownChanges.end() && it->second == now.ctimeNs;
    }
    // After this undo changed the item at path: the change time it left, for a file with other
    // names (a lone name's own entry is checked before the change, never after).
    void ChangedHere(const Path& path) {
        FileInfo info;
        if (m_preview || !m_raw.Lstat(path, info) || info.type == FileType::Directory || info.links < 2) return;
        m_ownChanges[{info.device, info.inode}] = info.ctimeNs;
    }

    void NotUndone(const Path& path, const std::string& why) {
        m_log.WriteLog(entry::TwoLines(entry::kNotUndone + path, why), false, true);
    }

    static bool AtOrBelow(const Path& path, const Path& folder) {
        return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                                  path[folder.size()] == kPathSeparator);
    }

    // A move to another file system notes the rename it tried first, then the copy renamed into
    // place, then the removal of the source: the copy moves back where the source was.
    bool MovedBack(const Entry& removed) {
        for (std::size_t i = m_at; i-- > 0;) {
            const Entry& r = m_parsed.entries[i];
            // Something else was made where the source stood since: that removal is its own.
            if ((r.kind == Kind::New && r.a == removed.a) || (r.kind == Kind::Renamed && r.b == removed.a)) return false;
            if (r.kind != Kind::Renamed || r.flag) continue;
            const Path from = WithoutTrailingSeparators(r.a);
            if (!AtOrBelow(removed.a, from)) continue;
            const Path copy = WithoutTrailingSeparators(r.b) + removed.a.substr(from.size());
            bool copied = false;
            for (std::size_t j = i + 1; j < m_at && !copied; ++j) {
                const Entry& c = m_parsed.entries[j];
                copied = c.kind == Kind::Renamed && c.flag && AtOrBelow(copy, WithoutTrailingSeparators(c.b));
            }
            if (!copied || Verify(copy) != Check::Same) return false;
            // The source still there as it was: a kill came before its removal, and the copy's
            // own change sends the copy to the trash.
            FileInfo there;
            if (m_raw.Lstat(removed.a, there) && there.type == removed.type && there.mode == removed.mode &&
                there.mtime == removed.mtime)
                return true;
            MoveBack(copy, removed.a);
            return true;
        }
        return false;
    }

    // Resuming a cut-off undo: the change it was at when it ended may be taken back already,
    // which leaves nothing where the run left its item.
    bool TakenAlready(Check c, const Path& path) { return m_resuming && c == Check::Changed && !There(path); }

    // The run's info file of an item no longer in the trash (an undo cut off between the two
    // took it back already) would show the trash an item that is not there.
    void DropInfo(const Path& info) {
        FileInfo there;
        if (!m_preview && !info.empty() && m_raw.Lstat(info, there) && there.type == FileType::Regular) (void)m_raw.Unlink(info);
    }

    bool IsBackAlready(const Entry& e) {
        FileInfo info;
        if (!m_raw.Lstat(e.a, info)) return false;
        if (e.kind == Kind::Mode) return info.mode == e.mode;
        if (e.kind == Kind::Date) return info.mtime == e.mtime;
        if (e.kind == Kind::Removed) return info.type == e.type && info.mode == e.mode && info.mtime == e.mtime;
        return info.uid == e.uid && info.gid == e.gid;
    }

    // The usual refusal for a path that is not as the run left it.
    void Refuse(const Path& path, Check c) {
        NotUndone(path, c == Check::Gone ? "It is no longer there." : "It was changed after the run; it is left as it is.");
    }

    void Done(const char* verb, const Path& path, bool counted = true) {
        m_log.WriteLog(verb + path, m_preview, true);
        if (counted) ++m_context.state.writtenCount;
    }

    bool MakeParents(const Path& path) {
        const Path folder = GetPath(path);
        if (FolderExists(m_fs, folder)) return true;
        if (m_preview) return true;
        return m_engine.shell.MakeSureFolderExists(folder);
    }

    // A new item of the run goes to the trash, where it can still be had.
    void ToTrash(const Path& path) {
        if (m_preview) {
            m_ours[path] = false;
            Done(entry::kUndoTrashed, path, false);
            return;
        }
        (void)m_engine.shell.ShellDelete(path, kFlagsDelete);
        if (AnythingAt(m_raw, path)) {
            NotUndone(path, "It could not be moved to the trash.");
            return;
        }
        ++m_context.state.deletedCount;
        if (m_engine.shell.LastDeleteWasForGood()) {
            ++m_context.state.deletedForGoodCount;
            m_log.WriteLog(entry::kDeletedForGood + path, false, true);
        } else {
            m_log.WriteLog(entry::kUndoTrashed + path, false, true);
        }
        m_ours[path] = false;
    }

    void Take(const Entry& e) {
        switch (e.kind) {
            case Kind::New: {
                Check c = Verify(e.a);
                if (c == Check::Gone && !m_ours.count(e.a)) return;  // a temporary, or already gone
                if (TakenAlready(c, e.a)) return;
                if (c != Check::Same) return Refuse(e.a, c);
                if (e.type != FileType::Directory) return ToTrash(e.a);
                if (m_preview) {
                    m_ours[e.a] = false;
                    return Done(entry::kUndoRemoved, e.a, false);
                }
                if (FsStatus s = m_fs.RemoveFolder(e.a); !s) {
                    // Items put there after the run (or left by this undo) keep their folder.
                    if (s.error == std::errc::directory_not_empty)
                        return NotUndone(e.a, "It holds items the run did not make; it is left as it is.");
                    return NotUndone(e.a, "It could not be removed: " + s.Describe());
                }
                m_ours[e.a] = false;
                return Done(entry::kUndoRemoved, e.a, false);
            }
            case Kind::Renamed: {
                // Nothing there as the run left it: a temporary that never reached its place, or
                // a rename a kill cut off after it was noted.
                Check c = Verify(e.b);
                if (c == Check::Gone || TakenAlready(c, e.b)) return;
                if (c != Check::Same) return Refuse(e.b, c);
                if (e.flag) return ToTrash(e.b);
                return MoveBack(e.b, e.a);
            }
            case Kind::Trashed: {
                // Nothing there as the run left it: the move never happened (a kill came first),
                // or this undo brought the item back already for a later entry of the same name.
                Check c = Verify(e.b);
                if (c == Check::Gone || TakenAlready(c, e.b)) return DropInfo(e.c);
                if (c != Check::Same) return NotUndone(e.a, "It is no longer in the trash as the run left it (" + e.b + ").");
                return FromTrash(e);
            }
            case Kind::Gone:
                return NotUndone(e.a, "It was deleted for good (no trash could take it); it cannot come back.");
            case Kind::Removed:
                if (e.type != FileType::Directory) {
                    if (MovedBack(e) || (m_resuming && IsBackAlready(e))) return;
                    return NotUndone(e.a, "It was removed without the trash; it cannot come back.");
                }
                if (There(e.a)) return;
                if (m_preview) {
                    m_ours[e.a] = true;
                    return Done(entry::kUndoFolder, e.a, false);
                }
                if (!MakeParents(e.a) || !m_fs.MakeFolder(e.a)) return NotUndone(e.a, "The folder could not be made again.");
                (void)m_fs.SetMode(e.a, e.mode);
                m_ours[e.a] = true;
                return Done(entry::kUndoFolder, e.a, false);
            case Kind::Mode:
            case Kind::Date:
            case Kind::Owner: {
                Check c = Verify(e.a);
                if (c != Check::Same && m_resuming && IsBackAlready(e)) return;
                if (c != Check::Same) return Refuse(e.a, c);
                const char* verb = e.kind == Kind::Mode ? entry::kUndoMode
                                   : e.kind == Kind::Date ? entry::kUndoDate
                                                          : entry::kUndoOwner;
                if (!m_preview) {
                    FsStatus s = e.kind == Kind::Mode   ? m_fs.SetMode(e.a, e.mode)
                                 : e.kind == Kind::Date ? SetFileDate(m_fs, e.a, e.mtime)
                                                        : m_fs.SetOwner(e.a, e.uid, e.gid);
                    if (!s) return NotUndone(e.a, "It could not be changed back: " + s.Describe());
                    ChangedHere(e.a);
                }
                m_ours[e.a] = true;
                m_log.WriteLog(verb + e.a, m_preview, true);
                return;
            }
            case Kind::Overwritten:
                if (e.type == FileType::Symlink) return LinkBack(e);
                if (e.type == FileType::Regular && e.uid > 1)
                    return NotUndone(e.a, "It was a second name of a file with other names; that name cannot come back.");
                return NotUndone(e.a, "It was replaced without the trash; its old contents were not kept.");
            case Kind::Updated:
                return ContentsBack(e);
            default:
                return;
        }
    }

    void MoveBack(const Path& from, const Path& to) {
        if (There(to)) return NotUndone(to, "Another item stands in its place; " + from + " is left as it is.");
        if (m_preview) {
            m_ours[from] = false;
            m_ours[to] = true;
            CameFrom(to, from);
            m_log.WriteLog(entry::TwoLines(entry::kUndoMovedBack + to, entry::kFrom + from), true, true);
            return;
        }
        if (!MakeParents(to)) return NotUndone(to, "Its folder could not be made again.");
        FsStatus s = m_fs.RenameNoReplace(from, to);
        if (!s && s.error == std::errc::cross_device_link) s = MoveTree(m_fs, from, to, &m_engine.leftovers);
        if (!s) {
            if (s.error == std::errc::file_exists) return NotUndone(to, "Another item stands in its place; " + from + " is left as it is.");
            return NotUndone(to, "It could not be moved back from " + from + ": " + s.Describe());
        }
        m_ours[from] = false;
        m_ours[to] = true;
        CameFrom(to, from);
        ChangedHere(to);
        m_log.WriteLog(entry::TwoLines(entry::kUndoMovedBack + to, entry::kFrom + from), false, true);
        ++m_context.state.writtenCount;
    }

    void FromTrash(const Entry& e) {
        if (There(e.a)) return NotUndone(e.a, "Another item stands in its place; it stays in the trash.");
        if (m_preview) {
            m_ours[e.a] = true;
            CameFrom(e.a, e.b);
            return Done(entry::kUndoRestored, e.a, false);
        }
        if (!MakeParents(e.a)) return NotUndone(e.a, "Its folder could not be made again; it stays in the trash.");
        FileInfo item;
        (void)m_raw.Lstat(e.b, item);
        // Noted as a new item of this undo: its own undo sends it to the trash again, with an
        // info file of its own.
        if (m_engine.record.active()) m_engine.record.NoteNew(e.a, item.type, false);
        if (FsStatus s = m_raw.RenameNoReplace(e.b, e.a); !s) {
            if (m_engine.record.active()) m_engine.record.NoteUnmade(e.a);
            return NotUndone(e.a, "It could not come back from the trash: " + s.Describe());
        }
        FileInfo info;
        if (!e.c.empty() && m_raw.Lstat(e.c, info) && info.type == FileType::Regular) (void)m_raw.Unlink(e.c);
        m_ours[e.a] = true;
        m_ours[e.b] = false;
        CameFrom(e.a, e.b);
        ChangedHere(e.a);
        Done(entry::kUndoRestored, e.a);
    }

    void LinkBack(const Entry& e) {
        std::string text;
        if (m_resuming && m_raw.ReadLink(e.a, text) && text == e.b) return;  // made again already
        if (There(e.a)) return NotUndone(e.a, "Another item stands in its place; the old link is not made again.");
        if (m_preview) {
            m_ours[e.a] = true;
            return Done(entry::kUndoLink, e.a, false);
        }
        if (FsStatus s = m_fs.MakeLink(e.b, e.a); !s) return NotUndone(e.a, "The old link could not be made again: " + s.Describe());
        (void)SetFileDate(m_fs, e.a, e.mtime);
        m_ours[e.a] = true;
        Done(entry::kUndoLink, e.a);
    }

    // The old bytes of an in-place update go back in place, each change journaled as an update
    // of its own, so that a kill leaves the target whole and the undo can be taken back too.
    void ContentsBack(const Entry& e) {
        if (e.c.empty()) return;  // the update did not finish: it was rolled back
        Check c = Verify(e.a);
        if (c != Check::Same) return Refuse(e.a, c);
        const std::string journalPath = m_chunks + e.c;
        std::unique_ptr<File> journalFile;
        FileInfo journalInfo;
        if (!m_raw.Lstat(journalPath, journalInfo) || !m_raw.OpenRead(journalPath, journalFile))
            return NotUndone(e.a, "Its old contents are no longer kept (the oldest go once the kept contents pass the limit).");
        journal::Parsed parsed;
        FsStatus s = journal::ParseJournal(*journalFile, journalInfo.size, parsed);
        FileInfo targetInfo, opened;
        // Only a journal of the user's own, with one name, gives bytes back.
        if (s && (!journalFile->Info(opened) || opened.uid != m_raw.UserId() || (opened.mode & 022) != 0 ||
                  opened.links != 1 || journalInfo.type != FileType::Regular))
            s = FsStatus::Fail(EPERM, FsOp::Open, journalPath);
        if (!s || !parsed.headerValid || parsed.header.target != e.a || !m_raw.Lstat(Current(e.a), targetInfo) ||
            targetInfo.device != parsed.header.device || targetInfo.inode != parsed.header.inode) {
            (void)journalFile->Close();
            return NotUndone(e.a, "Its kept old contents do not belong to it; it is left as it is.");
        }
        if (m_preview) {
            (void)journalFile->Close();
            m_ours[e.a] = true;
            return Done(entry::kUndoContents, e.a, false);
        }
        std::unique_ptr<File> target;
        if (s = m_fs.OpenWrite(e.a, false, false, target); !s) {
            (void)journalFile->Close();
            return NotUndone(e.a, "It could not be opened: " + s.Describe());
        }
        UpdateJournal writer(m_raw, JournalFolder(m_context.state));
        s = writer.Begin(e.a, targetInfo, *target);
        if (s && m_engine.record.active()) m_engine.record.NoteUpdate(e.a, writer.path());
        std::vector<unsigned char> old, current;
        for (auto r = parsed.records.rbegin(); s && r != parsed.records.rend(); ++r) {
            if (r->type != journal::RecordType::Before || r->payloadLength <= kBeforeStart) continue;
            const std::size_t length = r->payloadLength - kBeforeStart;
            old.resize(length);
            current.resize(length);
            std::size_t got = 0, now = 0;
            if (s = journalFile->ReadAt(r->payloadAt + kBeforeStart, old.data(), length, got); !s) break;
            if (got != length) {
                s = FsStatus::Fail(EIO, FsOp::Read, journalPath);
                break;
            }
            if (s = target->ReadAt(r->offset, current.data(), length, now); !s) break;
            if (s = writer.SaveOld(r->offset, length, current.data(), now); !s) break;
            if (s = writer.BeforeChange(); !s) break;
            s = target->WriteAt(r->offset, old.data(), length);
            FsStatus noted = writer.AfterChange();
            if (s) s = noted;
        }
        FileInfo now;
        if (s) s = target->Info(now);
        if (s && now.size > parsed.header.oldSize) {
            s = writer.SaveTail(parsed.header.oldSize, now.size);
            if (s) s = writer.BeforeChange();
            if (s) s = target->Truncate(parsed.header.oldSize);
            if (s) s = writer.AfterChange();
        }
        if (s) s = target->Sync();
        FsStatus closed = target->Close();
        (void)journalFile->Close();
        if (s) s = closed;
        if (s) s = writer.MarkDone();
        if (!s) {
            // Left to the next run's start, which rolls the target back to what the run left.
            writer.Close();
            return NotUndone(e.a, "Its old contents could not be put back: " + s.Describe());
        }
        // The date it had before the update: writing moved it without a date entry of its own.
        (void)SetFileDate(m_fs, e.a, parsed.header.oldMtime);
        const std::string written = writer.path();
        writer.Close();
        if (m_engine.record.active())
            m_engine.record.KeepJournal(e.a, written);
        else
            (void)m_raw.Unlink(written);
        m_ours[e.a] = true;
        Done(entry::kUndoContents, e.a);
    }

    SyncEngine& m_engine;
    SyncContext& m_context;
    FileSystem& m_fs;   // records what the undo changes
    FileSystem& m_raw;  // reads, and the moves out of the trash (noted by hand)
    ActionLog& m_log;
    const record::Parsed& m_parsed;
    std::string m_chunks;
    bool m_preview;
    const std::set<std::size_t>& m_done;
    bool m_resuming;
    std::size_t m_at = 0;  // the index of the change being taken back
    std::map<Path, bool> m_ours;  // paths this undo has acted on: whether an item stands there now
    std::map<Path, Path> m_cameFrom;  // paths the undo moved (would move) items to: from where
    // Files with other names this undo moved or changed: the change time it left on each.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::int64_t> m_ownChanges;
};

void NoteWhatStandsNow(FileSystem& fs, record::Parsed& parsed) {
    for (const Entry& e : parsed.entries) {
        const bool moved = e.kind == Kind::Renamed || e.kind == Kind::Trashed;
        const bool touched = e.kind == Kind::New || e.kind == Kind::Mode || e.kind == Kind::Date ||
                             e.kind == Kind::Owner || e.kind == Kind::Updated || e.kind == Kind::Overwritten;
        if (!moved && !touched) continue;
        const Path& path = moved ? e.b : e.a;
        if (parsed.finals.count(path)) continue;
        FileInfo info;
        parsed.finals[path] = fs.Lstat(path, info) ? record::StateOf(info) : ItemState{};
    }
}

}  // namespace

std::vector<PastRun> ListPastRuns(FileSystem& fs, const std::string& logFile) {
    std::vector<PastRun> runs;
    if (logFile.empty()) return runs;
    const std::string folder = record::RecordsFolder(logFile);
    // Who may write there may plant a record, and an undo would move what it names.
    if (!OwnStateFolder(fs, GetPath(logFile), fs.UserId()) || !OwnStateFolder(fs, folder, fs.UserId())) return runs;
    for (const std::string& name : Names(fs, logFile)) {
        record::Parsed parsed;
        if (!record::ReadRecord(fs, folder + name, parsed)) continue;
        PastRun run;
        run.name = name;
        run.startedAt = parsed.startedAt;
        run.undo = parsed.undo;
        run.undoes = parsed.undoes;
        run.complete = parsed.complete;
        run.broken = parsed.broken;
        run.cutOff = parsed.undo && (parsed.cutOff || !parsed.complete);
        run.changes = parsed.entries.size();
        for (const std::string& kept : parsed.kept) {
            FileInfo info;
            if (!fs.Lstat(record::ChunksFolder(folder, name) + kept, info)) run.chunksDropped = true;
        }
        runs.push_back(std::move(run));
    }
    std::map<std::string, bool> forward;
    for (PastRun& run : runs) {
        auto it = forward.find(run.undoes);
        run.forward = !run.undo || (it != forward.end() && !it->second);
        forward[run.name] = run.forward;
    }
    // An undo that is not taken back itself takes back the run it names.
    std::set<std::string> takenBack;
    for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
        r->takenBack = takenBack.count(r->name) > 0;
        if (!r->takenBack && r->undo && !r->cutOff) takenBack.insert(r->undoes);
    }
    return runs;
}

std::string ChooseRunToUndo(FileSystem& fs, const std::string& logFile, std::size_t n, std::string& problem) {
    std::vector<PastRun> runs = ListPastRuns(fs, logFile);
    const std::string where = record::RecordsFolder(logFile);
    auto usable = [&](const PastRun& run) -> bool {
        if (run.broken) {
            problem = "the run started at " + FormatDateTime(run.startedAt) +
                      " can no longer be undone: its record could not be written in full";
            return false;
        }
        return true;
    };
    if (n == 0) {
        for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
            // A killed run may have noted nothing yet and still have left items behind, which
            // the undo's start settles (and notes in its record).
            if (!r->forward || r->takenBack || (r->changes == 0 && r->complete)) continue;
            return usable(*r) ? r->name : std::string();
        }
        problem = runs.empty() ? "no run can be undone: no run records are kept in " + where
                               : "no run can be undone: every kept run was taken back or changed nothing (records are kept in " +
                                     where + ")";
        return {};
    }
    if (n > runs.size()) {
        problem = "there is no run " + std::to_string(n) + " to undo: the records of the last " +
                  std::to_string(runs.size()) + " runs are kept (older ones are pruned)";
        return {};
    }
    const std::size_t at = runs.size() - n;
    if (runs[at].takenBack) {
        problem = "the run started at " + FormatDateTime(runs[at].startedAt) + " was taken back already";
        return {};
    }
    for (std::size_t i = at + 1; i < runs.size(); ++i) {
        if (runs[i].forward && !runs[i].takenBack && runs[i].changes > 0) {
            problem = "the run started at " + FormatDateTime(runs[i].startedAt) +
                      " came after it and is not taken back yet: runs are undone newest first";
            return {};
        }
    }
    return usable(runs[at]) ? runs[at].name : std::string();
}

std::string DescribeUndo(FileSystem& fs, const std::string& logFile, const std::string& name) {
    record::Parsed parsed;
    if (!record::ReadRecord(fs, record::RecordsFolder(logFile) + name, parsed)) return {};
    std::size_t made = 0, back = 0, attributes = 0, contents = 0, lost = 0;
    for (const Entry& e : parsed.entries) {
        switch (e.kind) {
            case Kind::New:
                if (e.type != FileType::Directory) ++made;
                break;
            case Kind::Renamed:
                if (e.flag) ++made;
                else ++back;
                break;
            case Kind::Trashed:
                ++back;
                break;
            case Kind::Mode:
            case Kind::Date:
            case Kind::Owner:
                ++attributes;
                break;
            case Kind::Updated:
                ++contents;
                break;
            case Kind::Gone:
            case Kind::Overwritten:
                ++lost;
                break;
            default:
                break;
        }
    }
    std::string text = std::string(parsed.undo ? "This takes back the undo started at " : "This takes back the run started at ") +
                       FormatDateTime(parsed.startedAt) + ": " + std::to_string(made) +
                       " items it made go to the trash, " + std::to_string(back) +
                       " items come back from the trash or move back, " + std::to_string(contents) +
                       " files get their old contents back and " + std::to_string(attributes) +
                       " permissions or dates are set back.";
    if (lost > 0) text += " " + std::to_string(lost) + " items were deleted for good and cannot come back.";
    text += " Items changed since the run are left as they are. Go on?";
    return text;
}

bool UndoPastRun(SyncEngine& engine, const std::string& name, bool preview, std::string& problem) {
    SyncContext& context = engine.context();
    RunState& state = context.state;
    const std::string folder = record::RecordsFolder(state.logFile);
    record::Parsed parsed;
    if (name.empty() || !record::ReadRecord(engine.rawFs(), folder + name, parsed)) {
        problem = "the record " + folder + name + " cannot be read";
        return false;
    }
    state.previewMode = preview;
    state.sourceFolder.clear();
    state.targetFolder.clear();
    if (!preview) engine.frame.SetUndoing(name);
    engine.frame.InitSyncFiles();
    if (state.runRefused) {
        engine.frame.FinishSyncFiles();
        problem = entry::kRunInProgress;
        return false;
    }
    // Read again: the start of this run completes the record of a run that was killed.
    (void)record::ReadRecord(engine.rawFs(), folder + name, parsed);
    // A preview completes nothing: what a killed run left at each item it touched is then what
    // stands there now, as the completion would note it.
    if (!parsed.complete) NoteWhatStandsNow(engine.rawFs(), parsed);
    // An item that later runs changed and their undos put back is as this run left it, but
    // for its change time: the newest record that saw it so says what it should show now. One
    // that a later record shows otherwise was changed in between (by the user before the later
    // run, say), and stays as the run's own state tells.
    // An undo of this run that was cut off took back some of its changes already.
    std::set<std::string> cutOff;
    for (const PastRun& run : ListPastRuns(engine.rawFs(), state.logFile))
        if (run.cutOff && !run.takenBack && run.undoes == name && run.name != engine.record.name()) cutOff.insert(run.name);
    std::set<std::size_t> done;
    const std::vector<std::string> names = Names(engine.rawFs(), state.logFile);
    for (auto it = std::upper_bound(names.begin(), names.end(), name); it != names.end(); ++it) {
        if (*it == engine.record.name()) break;  // this undo's own
        record::Parsed later;
        if (!record::ReadRecord(engine.rawFs(), folder + *it, later)) continue;
        if (cutOff.count(*it)) done.insert(later.taken.begin(), later.taken.end());
        for (const auto& [path, itemState] : later.finals) {
            auto mine = parsed.finals.find(path);
            // A cut-off undo of this run moved its items on itself: its state is theirs now.
            if (mine != parsed.finals.end() &&
                (cutOff.count(*it) || record::SameButForChangeTime(mine->second, itemState)))
                mine->second = itemState;
        }
    }
    engine.log.WriteLog(entry::kUndoing + FormatDateTime(parsed.startedAt) + " (" + folder + name + ")", false, true);
    {
        // No change of the undo passes through a link inside the trees the run worked in.
        ConfinedTo confined(context.fs, parsed.folders, {GetPath(state.logFile)});
        Undoer(engine, parsed, record::ChunksFolder(folder, name), preview, done, !cutOff.empty()).Run();
    }
    engine.frame.FinishSyncFiles();
    return true;
}

}  // namespace quillmar
