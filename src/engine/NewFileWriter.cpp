#include "NewFileWriter.h"

#include <cerrno>
#include <cstdio>

#include "Leftovers.h"
#include "Path.h"
#include "TreeOps.h"

namespace quillmar {
namespace {

// Tries this many temporary names before giving up; only leftovers of crashed copies take any.
constexpr int kMaxTemporaryTries = 10000;
// Keeps ".name.quillmar-tmp-N" within the 255 bytes a name may have.
constexpr std::size_t kMaxNameInTemporary = 200;

// File systems that keep no permission bits (vfat, some network shares) refuse chmod; the
// copy is still complete then, so only a warning goes out.
bool IsModeUnsupported(const FsStatus& s) {
    int e = s.error.value();
    return e == EPERM || e == ENOTSUP || e == EOPNOTSUPP;
}

}  // namespace

FsStatus SetModeOrWarn(FileSystem& fs, const Path& path, std::uint32_t mode) {
    FsStatus s = fs.SetMode(path, mode);
    if (s || !IsModeUnsupported(s)) return s;
    std::fprintf(stderr, "quillmar: %s (the copy keeps its default permissions)\n",
                 OneLine(s.Describe()).c_str());
    return FsStatus::Ok();
}

Path TemporaryName(const Path& path, int n) {
    std::string name = GetFileName(path);
    if (name.empty() && path.find(kPathSeparator) == std::string::npos) name = path;
    if (name.size() > kMaxNameInTemporary) name.resize(kMaxNameInTemporary);
    return GetPath(path) + "." + name + ".quillmar-tmp-" + std::to_string(n);
}

template <typename Make>
FsStatus NewFileWriter::MakeTemporary(const Path& destination, const Path& folder, Kind kind, Make make,
                                      const std::function<bool(const Path&)>& avoid, bool ownFolder) {
    Discard();
    m_sweep = nullptr;
    m_madeDevice = m_madeInode = 0;
    m_settledOpen = SettledOpen{};
    FsStatus s;
    const Path named = folder.empty() ? destination : folder + GetFileName(destination);
    for (int n = 1; n <= kMaxTemporaryTries; ++n) {
        Path candidate = TemporaryName(named, n);
        FileInfo taken;
        // Elsewhere a name someone else holds must never be noted, since the next start would
        // remove what it names; a look first also spares a note per taken name.
        if ((!ownFolder && m_fs.Lstat(candidate, taken)) || (avoid && avoid(candidate))) continue;
        // Noted before it exists, so that no kill can leave it unnoted.
        if (m_leftovers) {
            if (s = m_leftovers->NoteTemporary(candidate); !s) return s;
        }
        s = make(candidate);
        if (s) {
            m_destination = destination;
            m_temporary = std::move(candidate);
            m_kind = kind;
            return s;
        }
        if (s.error.value() != EEXIST) {
            // Made perhaps, with the answer lost on the way back: the next start looks for it.
            if (m_leftovers && OutOfReach(s.error)) m_leftovers->CarryOver(candidate);
            return s;
        }
    }
    return s;
}

FsStatus NewFileWriter::Create(const Path& destination, std::unique_ptr<File>& out, const Path& folder,
                               bool ownFolder, const std::function<bool(const Path&)>& avoid) {
    return MakeTemporary(
        destination, folder, Kind::File,
        [&](const Path& candidate) {
            FsStatus s = m_fs.CreateNew(candidate, 0600, out);
            FileInfo made;
            if (s && out->Info(made)) {
                m_madeDevice = made.device;
                m_madeInode = made.inode;
            }
            return s;
        },
        avoid, ownFolder);
}

FsStatus NewFileWriter::CreateFolder(const Path& destination, const std::function<bool(const Path&)>& avoid) {
    return MakeTemporary(
        destination, {}, Kind::Folder,
        [&](const Path& candidate) {
            FsStatus s = m_fs.MakeFolder(candidate);
            // Its files are written under their own names: only the owner may look in meanwhile.
            if (s) (void)m_fs.SetMode(candidate, 0700);
            return s;
        },
        avoid);
}

FsStatus NewFileWriter::CreateLink(const Path& destination, const std::string& text) {
    return MakeTemporary(destination, {}, Kind::Link,
                         [&](const Path& candidate) { return m_fs.MakeLink(text, candidate); });
}

std::uint32_t CopiedMode(const FileInfo& source, const FileInfo& copy) {
    if (copy.uid == source.uid && copy.gid == source.gid) return source.mode;
    return source.mode & ~kSetIdBits;
}

bool GiveSourceOwner(FileSystem& fs, const Path& path, const FileInfo& source, const FileInfo* known) {
    FileInfo now;
    if (known)
        now = *known;
    else if (!fs.Lstat(path, now))
        return false;
    if (now.uid == source.uid && now.gid == source.gid) return true;
    const std::uint32_t user = fs.UserId();
    if (user != 0 && source.uid != user) return false;
    return fs.SetOwner(path, source.uid, source.gid).ok();
}

FsStatus NewFileWriter::Commit(std::uint32_t mode, std::int64_t mtime, const Path& aside, bool onlyIfFree) {
    if (m_temporary.empty()) return FsStatus::Fail(EBADF, FsOp::Rename, m_destination);
    auto fail = [&](FsStatus s) {
        Discard();
        return s;
    };
    const bool finished = m_finished.done && m_kind == Kind::File && m_finished.mode == mode &&
                          m_finished.mtime == mtime && m_finished.hasSource == m_hasSource &&
                          (!m_hasSource || (m_finished.uid == m_source.uid && m_finished.gid == m_source.gid));
    if (finished) {
        if (!m_finished.status) return fail(m_finished.status);
    } else if (m_kind != Kind::Folder) {
        if (FsStatus s = Settle(mode, mtime, nullptr); !s) return fail(s);
    } else if (!(m_hasSource && GiveSourceOwner(m_fs, m_temporary, m_source))) {
        mode &= ~kSetIdBits;
    }
    bool setAside = false;
    if (!aside.empty()) {
        if (m_leftovers) {
            if (FsStatus s = m_leftovers->NoteAside(aside, m_destination); !s) return fail(s);
        }
        if (FsStatus s = m_fs.Rename(m_destination, aside); !s) return fail(s);
        setAside = true;
    }
    // A name that was free, or was made free here, may have been taken since by another
    // program: its item stays.
    const bool noReplace = onlyIfFree || setAside;
    // A file may take its final name as a second name (where no rename refuses a taken name):
    // its temporary's name then goes too, on a copier where one swept it.
    bool kept = false;
    FsStatus placed = !noReplace                 ? m_fs.Rename(m_temporary, m_destination)
                      : m_kind == Kind::File ? m_fs.PlaceNoReplace(m_temporary, m_destination, kept)
                                             : m_fs.RenameNoReplace(m_temporary, m_destination);
    if (!placed) {
        if (setAside) (void)m_fs.RenameNoReplace(aside, m_destination);
        return fail(placed);
    }
    if (kept && m_sweep) {
        m_sweep->Sweep(std::move(m_temporary), m_destination);
    } else if (kept) {
        // The copy is whole under its final name; only a second name of it is left over, which
        // the caller logs.
        if (FsStatus s = m_fs.DropFirstName(m_temporary, m_destination); !s) {
            m_leftName = m_temporary;
            m_leftStatus = s;
        }
    }
    m_temporary.clear();
    m_finished = Finished{};
    if (m_kind == Kind::Folder) {
        // Set after the rename: a folder without write permission could not be moved.
        if (FsStatus s = SetModeOrWarn(m_fs, m_destination, mode); !s) return s;
        return m_fs.SetTimes(m_destination, mtime, mtime);
    }
    return FsStatus::Ok();
}

FsStatus NewFileWriter::Settle(std::uint32_t mode, std::int64_t mtime, const FileInfo* made) {
    // Owner, bits and date go by the name, in a folder that someone else may write: a file put
    // at the temporary's name since (a hard link of one's own program, to be made root's and
    // set-user-id) is given none of them.
    FileInfo now;
    if (m_kind == Kind::File && m_madeInode != 0) {
        if (FsStatus s = m_fs.Lstat(m_temporary, now); !s) return s;
        if (now.device != m_madeDevice || now.inode != m_madeInode || now.links != 1)
            return FsStatus::Fail(EEXIST, FsOp::SetOwner, m_temporary);
        made = &now;
        if (SettledOpenFor(mode)) return m_settledOpen.status ? m_fs.SetTimes(m_temporary, mtime, mtime) : m_settledOpen.status;
    }
    // The owner before the bits: a change of owner clears set-id bits.
    const bool ownerKept = m_hasSource && GiveSourceOwner(m_fs, m_temporary, m_source, made);
    if (!ownerKept) mode &= ~kSetIdBits;
    if (m_kind == Kind::File) {
        if (FsStatus s = SetModeOrWarn(m_fs, m_temporary, mode); !s) return s;
    }
    return m_fs.SetTimes(m_temporary, mtime, mtime);
}

void NewFileWriter::SettleOpen(File& out, std::uint32_t mode) {
    m_settledOpen = SettledOpen{};
    if (m_kind != Kind::File || m_temporary.empty() || m_madeInode == 0) return;
    // As GiveSourceOwner, through the file; the owner before the bits, since a change of
    // owner clears set-id bits.
    bool ownerKept = false;
    if (m_hasSource) {
        FileInfo now;
        if (!out.Info(now)) return;
        if (now.uid == m_source.uid && now.gid == m_source.gid) {
            ownerKept = true;
        } else if (const std::uint32_t user = m_fs.UserId(); user == 0 || m_source.uid == user) {
            FsStatus s = out.SetOwner(m_source.uid, m_source.gid);
            if (!s && (s.error.value() == ENOTSUP || s.error.value() == EOPNOTSUPP)) return;
            ownerKept = s.ok();
        }
    }
    FsStatus s = out.SetMode(ownerKept ? mode : mode & ~kSetIdBits);
    if (!s && s.error.value() == ENOTSUP && s.path.empty()) return;  // a file that cannot: by the name
    if (!s && IsModeUnsupported(s)) {
        std::fprintf(stderr, "quillmar: %s (the copy keeps its default permissions)\n", OneLine(s.Describe()).c_str());
        s = FsStatus::Ok();
    }
    m_settledOpen = {true, mode, m_hasSource, m_source.uid, m_source.gid, s};
}

bool NewFileWriter::SettledOpenFor(std::uint32_t mode) const {
    return m_settledOpen.done && m_settledOpen.mode == mode && m_settledOpen.hasSource == m_hasSource &&
           (!m_hasSource || (m_settledOpen.uid == m_source.uid && m_settledOpen.gid == m_source.gid));
}

FsStatus NewFileWriter::Finish(std::uint32_t mode, std::int64_t mtime, const FileInfo& made) {
    if (m_temporary.empty() || m_kind != Kind::File) return FsStatus::Fail(EBADF, FsOp::SetMode, m_destination);
    m_finished = Finished{};
    m_finished.status = Settle(mode, mtime, &made);
    m_finished.done = true;
    m_finished.mode = mode;
    m_finished.mtime = mtime;
    m_finished.hasSource = m_hasSource;
    m_finished.uid = m_source.uid;
    m_finished.gid = m_source.gid;
    return m_finished.status;
}

void NewFileWriter::TakeOver(NewFileWriter& other) {
    Discard();
    m_destination = std::move(other.m_destination);
    m_temporary = std::move(other.m_temporary);
    m_kind = other.m_kind;
    m_sweep = other.m_sweep;
    m_madeDevice = other.m_madeDevice;
    m_madeInode = other.m_madeInode;
    m_finished = other.m_finished;
    m_settledOpen = other.m_settledOpen;
    other.m_finished = Finished{};
    other.m_settledOpen = SettledOpen{};
    other.m_temporary.clear();
    other.m_destination.clear();
}

FsStatus NewFileWriter::Discard() {
    if (m_temporary.empty()) return FsStatus::Ok();
    FsStatus s = m_kind == Kind::Folder ? RemoveTree(m_fs, m_temporary) : m_fs.Unlink(m_temporary);
    // One that stays (its mount broken, say) is the next run's to remove: the run's notes are
    // dropped at its end.
    if (!s && m_leftovers) m_leftovers->CarryOver(m_temporary);
    m_temporary.clear();
    m_finished = Finished{};
    return s;
}

}  // namespace quillmar
