#include "RecordingFileSystem.h"

#include "Path.h"
#include "TreeOps.h"

namespace quillmar {

namespace {

// Asked of every call on a temporary, from the workers too: looks at the bytes in place.
bool EndsInTemporaryName(std::string_view path) {
    const std::size_t slash = path.rfind(kPathSeparator);
    if (slash == std::string_view::npos) return false;
    const std::string_view name = path.substr(slash + 1);
    const std::size_t at = name.rfind(".quillmar-tmp-");
    if (name.empty() || name[0] != '.' || at == std::string_view::npos || at == 0) return false;
    const std::size_t digits = at + 14;
    return digits < name.size() && name.find_first_not_of("0123456789", digits) == std::string_view::npos;
}

}  // namespace

bool IsTemporaryName(const Path& path) { return EndsInTemporaryName(path); }

bool InTemporary(const Path& path) {
    // Each name of the path, from the end: a temporary's is ".name.quillmar-tmp-N".
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == kPathSeparator) --end;
    while (end > 0) {
        const std::size_t start = path.rfind(kPathSeparator, end - 1);
        const std::size_t from = start == Path::npos ? 0 : start + 1;
        if (end > from && path[from] == '.' && EndsInTemporaryName(std::string_view(path).substr(0, end))) return true;
        if (start == Path::npos || start == 0) break;
        end = start;
    }
    return false;
}

FsStatus RecordingFileSystem::OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) {
    FileInfo before;
    const bool making = create && m_record.Wants(path) && !real().Lstat(path, before);
    return Making(path, FileType::Regular, making, [&] { return real().OpenWrite(path, create, exclusive, out); });
}

FsStatus RecordingFileSystem::CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out) {
    // A temporary and what is made inside one are noted when renamed into place.
    if (!m_record.active() || InTemporary(path)) return real().CreateNew(path, mode, out);
    return Making(path, FileType::Regular, m_record.Wants(path), [&] { return real().CreateNew(path, mode, out); });
}

FsStatus RecordingFileSystem::MakeFolder(const Path& path) {
    if (!m_record.active() || InTemporary(path)) return real().MakeFolder(path);
    return Making(path, FileType::Directory, m_record.Wants(path), [&] { return real().MakeFolder(path); });
}

FsStatus RecordingFileSystem::MakeLink(const std::string& target, const Path& link) {
    if (!m_record.active() || InTemporary(link)) return real().MakeLink(target, link);
    return Making(link, FileType::Symlink, m_record.Wants(link), [&] { return real().MakeLink(target, link); });
}

template <class Make>
FsStatus RecordingFileSystem::Making(const Path& path, FileType type, bool noted, Make make) {
    // Noted before it is made, so that a kill just after leaves nothing made outside the record;
    // when it could not be made after all (it was there already), the note is taken back.
    if (noted) m_record.NoteNew(path, type, IsTemporaryName(path));
    FsStatus s = make();
    if (!s && noted) m_record.NoteUnmade(path);
    return s;
}

template <class Act>
FsStatus RecordingFileSystem::Renaming(const Path& from, const Path& to, bool replace, Act act) {
    if (!m_record.active() || (InTemporary(to)) || (!m_record.Wants(from) && !m_record.Wants(to))) return act();
    FileInfo there;
    std::string linkText;
    const bool overwrites = replace && real().Lstat(to, there) && there.type != FileType::Directory;
    if (overwrites && there.type == FileType::Symlink) (void)real().ReadLink(to, linkText);
    m_record.NoteRenamed(from, to, overwrites ? &there : nullptr, linkText);
    FsStatus s = act();
    // Refused, it changed nothing: an undo must not take the item that stands there (someone
    // else's, a name taken meanwhile) for the run's. A move to another file system keeps its
    // note: it goes on by copying, and its undo moves the copy back. A temporary never goes
    // on by copying: refused there too, it was not put in place. Nor does a copy take the
    // place of a folder, or put a folder where a file stands: that move ends here.
    if (!s && (s.error != std::errc::cross_device_link || IsTemporaryName(WithoutTrailingSeparators(from)) ||
               FolderAgainstFile(from, to)))
        m_record.NoteUnmade(to);
    return s;
}

bool RecordingFileSystem::FolderAgainstFile(const Path& from, const Path& to) {
    FileInfo source, destination;
    return real().Lstat(to, destination) && real().Lstat(from, source) &&
           (source.type == FileType::Directory) != (destination.type == FileType::Directory);
}

FsStatus RecordingFileSystem::Rename(const Path& from, const Path& to) {
    return Renaming(from, to, true, [&] { return real().Rename(from, to); });
}

FsStatus RecordingFileSystem::RenameNoReplace(const Path& from, const Path& to) {
    return Renaming(from, to, false, [&] { return real().RenameNoReplace(from, to); });
}

// A file placed under a second name is noted as renamed: its temporary name is the run's own
// and goes soon after.
FsStatus RecordingFileSystem::PlaceNoReplace(const Path& from, const Path& to, bool& fromKept) {
    fromKept = false;
    return Renaming(from, to, false, [&] { return real().PlaceNoReplace(from, to, fromKept); });
}

FsStatus RecordingFileSystem::Unlink(const Path& path) {
    if (!m_record.active() || InTemporary(path)) return real().Unlink(path);
    if (!m_record.Wants(path)) {
        FsStatus s = real().Unlink(path);
        if (s) m_record.Forget(path);
        return s;
    }
    FileInfo info;
    if (real().Lstat(path, info)) m_record.NoteRemoved(path, info);
    return real().Unlink(path);
}

FsStatus RecordingFileSystem::RemoveFolder(const Path& path) {
    if (!m_record.active() || InTemporary(path)) return real().RemoveFolder(path);
    if (!m_record.Wants(path)) {
        FsStatus s = real().RemoveFolder(path);
        if (s) m_record.Forget(path);
        return s;
    }
    FileInfo info;
    if (real().Lstat(path, info)) m_record.NoteRemoved(path, info);
    return real().RemoveFolder(path);
}

FsStatus RecordingFileSystem::SetTimes(const Path& path, std::int64_t atime, std::int64_t mtime) {
    if (!m_record.active() || InTemporary(path)) return real().SetTimes(path, atime, mtime);
    FileInfo info;
    if (m_record.Wants(path) && real().Lstat(path, info)) {
        // A date set to what it is already changes nothing worth taking back.
        if (info.mtime == mtime && info.mtimeNs == mtime * 1'000'000'000) return real().SetTimes(path, atime, mtime);
        m_record.NoteDate(path, info.mtime);
    }
    return real().SetTimes(path, atime, mtime);
}

FsStatus RecordingFileSystem::SetMode(const Path& path, std::uint32_t mode) {
    if (!m_record.active() || InTemporary(path)) return real().SetMode(path, mode);
    FileInfo info;
    if (m_record.Wants(path) && real().Lstat(path, info) && info.mode != (mode & 07777))
        m_record.NoteMode(path, info.mode);
    return real().SetMode(path, mode);
}

FsStatus RecordingFileSystem::SetOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) {
    if (!m_record.active() || InTemporary(path)) return real().SetOwner(path, uid, gid);
    FileInfo info;
    if (m_record.Wants(path) && real().Lstat(path, info) && (info.uid != uid || info.gid != gid))
        m_record.NoteOwner(path, info.uid, info.gid);
    return real().SetOwner(path, uid, gid);
}

void RecordingFileSystem::ConfineBelow(const std::vector<Path>& folders, const std::vector<Path>& except) {
    if (!folders.empty() && m_record.active()) m_record.NoteConfined(folders);
    real().ConfineBelow(folders, except);
}

}  // namespace quillmar
