#include "Leftovers.h"

#include <algorithm>
#include <vector>

#include "ActionLog.h"
#include "LogEntries.h"
#include "Path.h"
#include "RunRecord.h"
#include "Trash.h"
#include "TreeOps.h"
#include "UpdateJournal.h"

namespace quillmar {
namespace {

// A note is its kind and two paths, each ended by a NUL (no path holds one). A note cut short
// by a kill lacks its last NUL and is passed over: every path read back is whole.
enum Kind : char { kTemporary = 'T', kAside = 'A', kTrashInfo = 'I' };

struct NoteRead {
    char kind;
    Path first;
    Path second;
};

std::vector<NoteRead> ParseNotes(const std::string& text) {
    std::vector<NoteRead> notes;
    std::size_t at = 0;
    while (at < text.size()) {
        char kind = text[at];
        std::size_t firstEnd = text.find('\0', at + 1);
        if (firstEnd == std::string::npos) break;
        std::size_t secondEnd = text.find('\0', firstEnd + 1);
        if (secondEnd == std::string::npos) break;
        notes.push_back({kind, text.substr(at + 1, firstEnd - at - 1),
                         text.substr(firstEnd + 1, secondEnd - firstEnd - 1)});
        at = secondEnd + 1;
    }
    return notes;
}

// Reads the notes, which must be the user's own: whoever could write them could name any
// file for removal.
FsStatus ReadNotes(FileSystem& fs, const Path& path, std::string& out) {
    std::unique_ptr<File> file;
    if (FsStatus s = fs.OpenRead(path, file); !s) return s;
    FileInfo info, folder;
    FsStatus s = file->Info(info);
    if (s && (info.uid != fs.UserId() || (info.mode & 022) != 0 || info.links != 1 ||
              !fs.Lstat(WithoutTrailingSeparators(GetPath(path)), folder) || folder.uid != fs.UserId() ||
              (folder.mode & 022) != 0))
        s = FsStatus::Fail(EPERM, FsOp::Open, path);
    if (s) {
        out.resize(static_cast<std::size_t>(info.size));
        std::size_t got = 0;
        s = file->ReadAt(0, out.data(), out.size(), got);
        out.resize(got);
    }
    (void)file->Close();
    return s;
}

}  // namespace

// A run that never finished leaves its notes for the next start: closed, not removed.
Leftovers::~Leftovers() = default;

std::string Leftovers::NotesPath() const {
    if (m_state.logFile.empty()) return {};
    return GetPath(m_state.logFile) + "leftovers";
}

FsStatus Leftovers::NoteTemporary(const Path& path) { return Note(kTemporary, path, {}); }

FsStatus Leftovers::NoteAside(const Path& aside, const Path& target) { return Note(kAside, aside, target); }

FsStatus Leftovers::NoteTrashInfo(const Path& info, const Path& trashed, const Path& item) {
    FsStatus s = Note(kTrashInfo, info, trashed);
    if (s && m_runRecord && !item.empty() && !m_state.previewMode) m_runRecord->NoteTrashed(item, trashed, info);
    return s;
}

void Leftovers::NoteTrashedItem(const Path& item, const Path& trashed, const Path& info) {
    if (m_runRecord && !m_state.previewMode) m_runRecord->NoteTrashed(item, trashed, info);
}

FsStatus Leftovers::Note(char kind, const Path& first, const Path& second) {
    if (m_state.previewMode) return FsStatus::Ok();
    std::lock_guard<std::mutex> lock(m_mutex);
    return WriteNote(kind, first, second);
}

FsStatus Leftovers::WriteNote(char kind, const Path& first, const Path& second) {
    std::string path = NotesPath();
    if (path.empty()) return FsStatus::Ok();
    if (!m_file || m_path != path) {
        m_file.reset();
        FsStatus opened = m_fs.OpenWrite(path, true, false, m_file);
        if (!opened && opened.error == std::errc::no_such_file_or_directory) {
            if (FsStatus s = MakeJournalFolder(m_fs, GetPath(path)); !s) return s;
            opened = m_fs.OpenWrite(path, true, false, m_file);
        }
        if (!opened) return opened;
        // It names the user's files: only the owner may read it.
        (void)m_fs.SetMode(path, 0600);
        FileInfo info;
        if (FsStatus s = m_file->Info(info); !s) {
            m_file.reset();
            return s;
        }
        m_path = path;
        m_end = info.size;
    }
    // One write per note; no flush: a note only has to outlive a kill of this process, and
    // after a power cut the files it names were not on the disk either.
    m_record.assign(1, kind);
    m_record += first;
    m_record += '\0';
    m_record += second;
    m_record += '\0';
    if (FsStatus s = m_file->WriteAt(m_end, m_record.data(), m_record.size()); !s) return s;
    m_end += m_record.size();
    return FsStatus::Ok();
}

void Leftovers::Settle(Trash& trash, ActionLog& log) {
    if (m_state.previewMode) return;
    std::string path = NotesPath();
    if (path.empty()) return;
    // Notes of this process's own earlier run are settled like any others.
    m_file.reset();
    m_path.clear();
    std::string text;
    if (FsStatus s = ReadNotes(m_fs, path, text); !s) {
        if (s.error != std::errc::no_such_file_or_directory) log.LogError(entry::CannotDo("read", path, s.error));
        return;
    }
    for (const NoteRead& note : ParseNotes(text)) {
        FileInfo info;
        if (!m_fs.Lstat(note.first, info)) continue;  // renamed into place, or never made
        FsStatus s;
        const char* what = "remove";
        switch (note.kind) {
            case kTemporary:
                s = RemoveTree(m_fs, note.first);
                break;
            case kAside: {
                FileInfo target;
                if (!m_fs.Lstat(note.second, target)) {
                    what = "rename";
                    s = m_fs.RenameNoReplace(note.first, note.second);
                } else {
                    // Under the target's name, as a run sends it: restored, it is the old file.
                    TrashOutcome outcome;
                    s = trash.MoveToTrash(note.first, note.second, outcome);
                }
                break;
            }
            case kTrashInfo: {
                FileInfo trashed;
                if (m_fs.Lstat(note.second, trashed)) break;
                // The info file of a move into the trash that never happened: the trash's own,
                // no change to the trees that a resumed record should note.
                if (m_runRecord) m_runRecord->SetPaused(true);
                s = m_fs.Unlink(note.first);
                if (m_runRecord) m_runRecord->SetPaused(false);
                break;
            }
            default:
                break;
        }
        if (!s) log.LogError(entry::CannotDo(what, note.first, s.error));
    }
    (void)m_fs.Unlink(path);
}

void Leftovers::CarryOver(const Path& temporary) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_carried.push_back(temporary);
}

bool Leftovers::Carries(const Path& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Asked for every extra of a removal pass: nothing carried, nothing to compare.
    if (m_carried.empty()) return false;
    const Path key = WithoutTrailingSeparators(path);
    return std::find(m_carried.begin(), m_carried.end(), key) != m_carried.end();
}

void Leftovers::KeepNotes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keep = true;
}

void Leftovers::Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Carried temporaries are added to the notes, which then stay for the next start: the
    // others name nothing left by then, and no moment between a removal of the notes and a
    // new file of them lets a kill lose the carried ones.
    for (const Path& temporary : m_carried) (void)WriteNote(kTemporary, temporary, {});
    const bool keep = !m_carried.empty() || m_keep;
    m_carried.clear();
    m_keep = false;
    if (!m_file) return;
    (void)m_file->Close();
    m_file.reset();
    if (!keep) (void)m_fs.Unlink(m_path);
    m_path.clear();
    m_end = 0;
}

}  // namespace quillmar
