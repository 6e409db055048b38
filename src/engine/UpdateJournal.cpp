// The writing side of the update journal.
#include "UpdateJournal.h"

#include <algorithm>
#include <vector>

#include "MissingFolders.h"
#include "Path.h"

namespace quillmar {

using journal::RecordType;

namespace {

// The tail of a target that is cut short is kept in pieces of this size.
constexpr std::size_t kTailPiece = 1 << 20;
// Records waiting for their write are written out once they hold this much, so that memory
// stays bounded whatever the caller keeps between two changes.
constexpr std::size_t kQueueLimit = 4 << 20;

}  // namespace

FsStatus MakeJournalFolder(FileSystem& fs, const std::string& folder) {
    if (FolderExists(fs, folder)) return FsStatus::Ok();
    if (FsStatus s = MakeMissingFolders(fs, folder); !s) return s;
    // Journals hold other files' bytes: only their owner may look in.
    (void)fs.SetMode(folder, 0700);
    return FsStatus::Ok();
}

std::string JournalFolder(const RunState& state) {
    if (state.logFile.empty()) return {};
    return GetPath(state.logFile) + "journal" + kPathSeparator;
}

std::string JournalPath(const std::string& folder, const std::string& target) {
    return folder + journal::Fnv1aHex(target) + ".journal";
}

FsStatus UpdateJournal::Begin(const std::string& target, const FileInfo& before, File& targetFile) {
    Close();
    if (m_folder.empty()) return FsStatus::Fail(ENOENT, FsOp::Open, "journal/");
    if (FsStatus s = MakeJournalFolder(m_fs, AddBackslash(m_folder)); !s) return s;
    FileInfo now;
    if (FsStatus s = targetFile.Info(now); !s) return s;

    journal::Header header;
    header.target = target;
    header.device = now.device;
    header.inode = now.inode;
    header.oldSize = before.size;
    header.oldMode = before.mode;
    header.oldMtime = before.mtime;
    header.initial = journal::StateOf(now);

    std::string path = JournalPath(m_folder, target);
    std::unique_ptr<File> file;
    // Exclusive: a journal already there belongs to an update not yet rolled back.
    if (FsStatus s = m_fs.OpenWrite(path, true, true, file); !s) return s;
    (void)m_fs.SetMode(path, 0600);
    std::string payload = journal::HeaderPayload(header);
    std::string bytes = std::string(journal::kMagic) + journal::FrameFor(payload) + payload;
    if (FsStatus s = file->WriteAt(0, bytes.data(), bytes.size()); !s) {
        (void)file->Close();
        (void)m_fs.Unlink(path);
        return s;
    }
    m_path = std::move(path);
    m_file = std::move(file);
    m_target = &targetFile;
    m_end = bytes.size();
    m_queued.clear();
    m_flushes = 0;
    // The header reaches the disk with the first kept bytes, in the flush before the target's
    // first change: a journal that cannot be read is always one whose target was never touched.
    m_unsynced = true;
    return FsStatus::Ok();
}

FsStatus UpdateJournal::Continue(std::string path, std::unique_ptr<File> journalFile, std::uint64_t end,
                                 File& targetFile) {
    Close();
    if (FsStatus s = journalFile->Truncate(end); !s) return s;
    m_path = std::move(path);
    m_file = std::move(journalFile);
    m_target = &targetFile;
    m_end = end;
    m_queued.clear();
    m_flushes = 0;
    m_unsynced = false;
    return FsStatus::Ok();
}

void UpdateJournal::Queue(const std::string& start, const void* rest, std::size_t restLength) {
    // Frame, fixed part and bytes of a record stay together.
    m_queued += journal::FrameFor(start, rest, restLength);
    m_queued += start;
    if (restLength > 0) m_queued.append(static_cast<const char*>(rest), restLength);
}

FsStatus UpdateJournal::WriteQueued() {
    if (!m_file) return FsStatus::Fail(EBADF, FsOp::Write, m_path);
    if (m_queued.empty()) return FsStatus::Ok();
    FsStatus s = m_file->WriteAt(m_end, m_queued.data(), m_queued.size());
    // A failed write leaves the end where it was: the next replay cuts off whatever it left.
    if (s) m_end += m_queued.size();
    m_queued.clear();
    return s;
}

FsStatus UpdateJournal::Append(const std::string& start, const void* rest, std::size_t restLength) {
    if (!m_file) return FsStatus::Fail(EBADF, FsOp::Write, m_path);
    Queue(start, rest, restLength);
    return WriteQueued();
}

FsStatus UpdateJournal::Flush() {
    if (FsStatus s = m_file->Sync(); !s) return s;
    ++m_flushes;
    m_unsynced = false;
    return FsStatus::Ok();
}

FsStatus UpdateJournal::SaveOld(std::uint64_t offset, std::uint64_t changeLength, const void* oldBytes,
                                std::size_t oldLength) {
    if (!m_file) return FsStatus::Fail(EBADF, FsOp::Write, m_path);
    Queue(journal::BeforePayloadStart(offset, changeLength), oldBytes, oldLength);
    // Bytes past the old end need no sync: the replay cuts the target to its old size anyway.
    if (oldLength > 0) m_unsynced = true;
    return m_queued.size() >= kQueueLimit ? WriteQueued() : FsStatus::Ok();
}

FsStatus UpdateJournal::SaveTail(std::uint64_t from, std::uint64_t targetSize) {
    if (!m_target) return FsStatus::Fail(EBADF, FsOp::Read, m_path);
    std::vector<unsigned char> piece;
    for (std::uint64_t at = from; at < targetSize;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(targetSize - at, kTailPiece));
        piece.resize(want);
        std::size_t got = 0;
        if (FsStatus s = m_target->ReadAt(at, piece.data(), want, got); !s) return s;
        if (got == 0) break;
        if (FsStatus s = SaveOld(at, got, piece.data(), got); !s) return s;
        at += got;
    }
    return FsStatus::Ok();
}

FsStatus UpdateJournal::BeforeChange() {
    if (FsStatus s = WriteQueued(); !s) return s;
    // The old bytes must be on the disk before the target's new ones can be.
    if (m_unsynced)
        if (FsStatus s = Flush(); !s) return s;
    // Written after the sync, so the journal's own date is that of the change about to come.
    return Append(std::string(1, static_cast<char>(RecordType::Writing)));
}

FsStatus UpdateJournal::AfterChange() {
    if (!m_target) return FsStatus::Fail(EBADF, FsOp::Stat, m_path);
    FileInfo now;
    if (FsStatus s = m_target->Info(now); !s) return s;
    return Append(journal::StatePayload(journal::StateOf(now)));
}

FsStatus UpdateJournal::MarkDone() { return Append(std::string(1, static_cast<char>(RecordType::Done))); }

FsStatus UpdateJournal::Remove() {
    if (!m_file) return FsStatus::Ok();
    Close();
    return m_fs.Unlink(m_path);
}

void UpdateJournal::Close() {
    // Records still waiting belong to a change that never began: the target does not need them.
    m_queued.clear();
    if (m_file) (void)m_file->Close();
    m_file.reset();
    m_target = nullptr;
}

}  // namespace quillmar
