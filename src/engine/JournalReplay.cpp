// The replay of update journals left behind: old contents back, or the target left alone when
// someone else has changed it since.
#include <algorithm>
#include <vector>

#include "CopyProgress.h"
#include "FileQueries.h"
#include "LogEntries.h"
#include "Path.h"
#include "StateFolder.h"
#include "TreeOps.h"
#include "UpdateJournal.h"
#include "UpdateNames.h"

namespace quillmar {

using journal::RecordType;

namespace {

constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::size_t kBeforeStart = 1 + 16;  // type, offset, change length

// How much later than the journal's own last write the target may have changed when the
// program died in the middle of a change (after its "Writing" record, before its "State"
// record). The change is one write or truncation, issued right after that record.
constexpr std::int64_t kChangeGraceNs = 2'000'000'000;

constexpr std::uint32_t kSetIdBits = 06000;

// A journal the run may trust: a regular file with one name, the user's own, that no one else
// may write, and still the file the folder listing named.
bool OwnJournal(const FileInfo& opened, const FileInfo& listed, std::uint32_t user) {
    return opened.type == FileType::Regular && opened.uid == user && (opened.mode & 022) == 0 &&
           opened.links == 1 && opened.device == listed.device && opened.inode == listed.inode;
}

// The state folder and its journal folder must be the user's own (OwnStateFolder): who may
// write there may plant a journal.
bool OwnFolder(FileSystem& fs, const std::string& folder, std::uint32_t user) {
    return OwnStateFolder(fs, folder, user);
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Renames the journal to the first free "<journal>.kept-N"; "" when that fails.
std::string KeepAside(FileSystem& fs, const std::string& journalPath) {
    for (int n = 1; n < 1000; ++n) {
        std::string kept = journalPath + ".kept-" + std::to_string(n);
        FileInfo info;
        if (fs.Lstat(kept, info)) continue;
        return fs.Rename(journalPath, kept) ? kept : std::string();
    }
    return {};
}

// Whether the target is still the file the journal was written for, left as the journal's
// last entry says.
//
// The file's identity is its device and inode: a file put in its place (a new copy, a rename)
// has another inode. Whether anyone changed it since is told by its size, modification time
// and change time, all to the nanosecond: the journal notes them after every change it makes,
// and no write, truncation, permission or date change leaves the change time as it was. When
// the program died during a change (its "Writing" record is the last one), the target's state
// was never noted; it is then accepted when its change time is no later than the journal's own
// last write plus a short grace: that record is written right before the change, while any
// other program's change comes after a restart.
bool Untouched(const journal::Parsed& parsed, const FileInfo& target, const FileInfo& journalFile) {
    const journal::Header& header = parsed.header;
    if (target.type != FileType::Regular || target.device != header.device || target.inode != header.inode)
        return false;
    journal::TargetState last = header.initial;
    bool changing = false;
    for (const journal::Record& r : parsed.records) {
        if (r.type == RecordType::State) {
            last = r.state;
            changing = false;
        } else if (r.type == RecordType::Writing) {
            changing = true;
        }
    }
    if (journal::StateOf(target) == last) return true;
    return changing && target.ctimeNs >= last.ctimeNs &&
           target.ctimeNs <= journalFile.mtimeNs + kChangeGraceNs;
}

// Puts the old bytes back (newest first, so every byte ends as it was before the first change),
// then the old size; each change bracketed in the journal, so a replay cut short is accepted
// by the next one. A large target shows its progress; with `stoppable`, a stop ends the restore
// between two changes and sets `stopped`.
FsStatus Restore(UpdateJournal& writer, File& journalFile, File& target, const journal::Parsed& parsed,
                 SyncContext& context, bool stoppable, bool& stopped) {
    std::uint64_t total = 0;
    for (const journal::Record& r : parsed.records)
        if (r.type == RecordType::Before && r.payloadLength > kBeforeStart) total += r.payloadLength - kBeforeStart;
    CopyProgress progress(context, total);
    progress.Begin("Restoring " + std::string(NamePart(parsed.header.target)));
    struct Shown {
        CopyProgress& progress;
        bool finished = false;
        ~Shown() {
            if (!finished) progress.Abandon();
        }
    } shown{progress};
    std::uint64_t restored = 0;
    std::vector<unsigned char> bytes;
    auto change = [&](auto&& doIt) -> FsStatus {
        if (FsStatus s = writer.BeforeChange(); !s) return s;
        FsStatus s = doIt();
        // Noted even after a failure: whatever the failed call left is the target's state now.
        FsStatus noted = writer.AfterChange();
        return s ? noted : s;
    };
    for (auto r = parsed.records.rbegin(); r != parsed.records.rend(); ++r) {
        if (r->type != RecordType::Before || r->payloadLength <= kBeforeStart) continue;
        if (stoppable && context.state.stopRequested) {
            stopped = true;
            return FsStatus::Ok();
        }
        std::size_t length = r->payloadLength - kBeforeStart;
        progress.At(restored + 1);
        restored += length;
        bytes.resize(length);
        std::size_t got = 0;
        if (FsStatus s = journalFile.ReadAt(r->payloadAt + kBeforeStart, bytes.data(), length, got); !s)
            return s;
        if (got != length) return FsStatus::Fail(EIO, FsOp::Read, writer.path());
        if (FsStatus s = change([&] { return target.WriteAt(r->offset, bytes.data(), length); }); !s)
            return s;
    }
    if (FsStatus s = change([&] { return target.Truncate(parsed.header.oldSize); }); !s) return s;
    progress.Finish();
    shown.finished = true;
    // The old contents are on the disk before the journal that holds them goes.
    return target.Sync();
}

}  // namespace

bool ReplayJournal(SyncContext& context, ActionLog& log, const std::string& journalPath, ReplayKind kind) {
    FileSystem& fs = context.fs;
    FileInfo journalInfo;
    if (!fs.Lstat(journalPath, journalInfo)) return true;
    // Only a regular file of our own is a journal: a link, a FIFO or a folder under that name,
    // or another user's file, is set aside once, so that it neither stalls nor fails every
    // later run, and never writes a byte.
    auto foreign = [&] {
        log.LogError(entry::JournalForeign(journalPath, KeepAside(fs, journalPath)));
        return false;
    };
    if (journalInfo.type != FileType::Regular) return foreign();
    std::unique_ptr<File> journalFile;
    journal::Parsed parsed;
    FsStatus s = fs.OpenWrite(journalPath, false, false, journalFile);
    // Checked on the open file: the name may have been swapped since the lstat.
    FileInfo opened;
    if (s && (!journalFile->Info(opened) || !OwnJournal(opened, journalInfo, fs.UserId()))) {
        (void)journalFile->Close();
        return foreign();
    }
    if (!s && (s.error == std::errc::too_many_symbolic_link_levels || s.error == std::errc::invalid_argument))
        return foreign();
    if (s) s = journal::ParseJournal(*journalFile, opened.size, parsed);
    if (!s) {
        log.LogError(entry::CannotDo("read", journalPath, s.error));
        return false;
    }
    if (!parsed.headerComplete) {
        // Cut short while it began: its target was never touched.
        (void)journalFile->Close();
        return fs.Unlink(journalPath).ok();
    }
    if (!parsed.headerValid) {
        (void)journalFile->Close();
        log.LogError(entry::JournalDamaged(journalPath, KeepAside(fs, journalPath)));
        return false;
    }
    const journal::Header& header = parsed.header;
    const std::string& targetPath = header.target;
    bool done = std::any_of(parsed.records.begin(), parsed.records.end(),
                            [](const journal::Record& r) { return r.type == RecordType::Done; });
    if (done) {
        // The target's contents were whole (all new) when the program stopped.
        (void)journalFile->Close();
        return fs.Unlink(journalPath).ok();
    }

    FileInfo targetInfo;
    std::unique_ptr<File> target;
    // A target out of reach just now (its mount's daemon gone, a share dropped) is not known to
    // be changed: its journal stays where the next start replays it, once it can be reached.
    auto outOfReach = [&](const FsStatus& s) {
        if (s || !OutOfReach(s.error)) return false;
        if (journalFile) (void)journalFile->Close();
        log.LogError(entry::CannotDo("restore", targetPath, s.error));
        return true;
    };
    const FsStatus looked = fs.Lstat(targetPath, targetInfo);
    if (outOfReach(looked)) return false;
    bool same = looked && Untouched(parsed, targetInfo, journalInfo);
    // Opened without following links; the open file must still be the one checked above.
    if (same) {
        const FsStatus opened = fs.OpenWrite(targetPath, false, false, target);
        if (outOfReach(opened)) return false;
        same = opened && target->Info(targetInfo) && targetInfo.device == header.device &&
               targetInfo.inode == header.inode;
    }
    if (!same) {
        target.reset();
        (void)journalFile->Close();
        log.LogError(entry::JournalKept(targetPath, KeepAside(fs, journalPath)));
        return false;
    }

    UpdateJournal writer(fs, GetPath(journalPath));
    bool stopped = false;
    s = writer.Continue(journalPath, std::move(journalFile), parsed.validEnd, *target);
    // The writer owns the journal file now; Restore reads the old bytes through it.
    if (s) {
        std::unique_ptr<File> reader;
        s = fs.OpenRead(journalPath, reader);
        if (s) s = Restore(writer, *reader, *target, parsed, context, kind == ReplayKind::LeftBehind, stopped);
    }
    FsStatus closed = target->Close();
    if (s && stopped) {
        // Partly restored, and each change noted: the next run's replay takes it up again.
        writer.Close();
        log.WriteLog(entry::kStopped + targetPath + entry::kStoppedRestoredLater, false, true);
        return false;
    }
    if (s) s = closed;
    if (s) s = writer.MarkDone();
    if (!s) {
        writer.Close();
        log.LogError(entry::CannotDo("restore", targetPath, s.error));
        return false;
    }
    // Contents and size are the old ones now; the permission bits and the date follow. Never
    // the set-user-id or set-group-id bit: a journal does not hand out privileges.
    const std::uint32_t oldMode = header.oldMode & ~kSetIdBits;
    if (FileInfo now; fs.Lstat(targetPath, now) && now.mode != oldMode) (void)fs.SetMode(targetPath, oldMode);
    // Given back its old contents, the target must not carry the time of the replay: it would
    // pass for newer than its source, and the next run would leave it old.
    if (FsStatus dated = SetFileDate(fs, targetPath, header.oldMtime); !dated)
        log.LogError(entry::CannotDo("set the date of", targetPath, dated.error));
    (void)writer.Remove();
    if (kind != ReplayKind::AfterStop) log.WriteLog(entry::kRestored + targetPath, false, true);
    return true;
}

void ReplayJournals(SyncContext& context, ActionLog& log) {
    if (context.state.previewMode) return;
    const std::string folder = JournalFolder(context.state);
    if (folder.empty()) return;
    FileInfo folderInfo;
    if (!context.fs.Lstat(WithoutTrailingSeparators(folder), folderInfo)) return;  // no update was ever interrupted here
    const std::uint32_t user = context.fs.UserId();
    const std::string stateFolder = GetPath(WithoutTrailingSeparators(folder));
    if (!OwnFolder(context.fs, stateFolder, user)) {
        log.LogError(entry::StateFolderForeign(stateFolder));
        return;
    }
    if (!OwnFolder(context.fs, folder, user)) {
        log.LogError(entry::StateFolderForeign(folder));
        return;
    }
    std::vector<DirEntry> entries;
    if (FsStatus s = context.fs.ListFolder(folder, entries); !s) {
        // No folder: no update was ever interrupted here.
        if (s.error != std::errc::no_such_file_or_directory)
            log.LogError(entry::CannotDo("read", folder, s.error));
        return;
    }
    std::vector<std::string> names;
    for (const DirEntry& e : entries)
        if (EndsWith(e.name, kJournalSuffix)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // A stop leaves the rest to the next run.
        if (context.state.stopRequested) break;
        ReplayJournal(context, log, folder + name);
    }
}

}  // namespace quillmar
