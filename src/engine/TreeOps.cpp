#include "TreeOps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "NewFileWriter.h"
#include "Path.h"

namespace quillmar {
namespace {

Path Join(const Path& folder, const std::string& name) {
    if (folder.empty()) return name;
    return EndsWithSeparator(folder) ? folder + name : folder + kPathSeparator + name;
}

// Gives a finished copy the source's owner and group where the run may, its modification
// time and, but for links, which have none of their own, its permission bits (set-id bits
// only with the source's owner and group).
FsStatus CopyAttributes(FileSystem& fs, const Path& path, const FileInfo& info) {
    const bool ownerKept = GiveSourceOwner(fs, path, info);
    if (info.type != FileType::Symlink) {
        if (FsStatus s = SetModeOrWarn(fs, path, ownerKept ? info.mode : info.mode & ~kSetIdBits); !s) return s;
    }
    return fs.SetTimes(path, info.mtime, info.mtime);
}

class TreeCopier {
public:
    TreeCopier(FileSystem& fs, Leftovers* leftovers) : m_fs(fs), m_leftovers(leftovers) {}

    // fresh: destination lies in a folder this copy has just made, so nothing can be replaced
    // there and the whole folder is thrown away on failure; items are written in place.
    FsStatus CopyEntry(const Path& source, const Path& destination, const FileInfo& info, bool fresh) {
        switch (info.type) {
            case FileType::Regular:
                return CopyFile(source, destination, fresh);
            case FileType::Symlink:
                return CopyLink(source, destination, info, fresh);
            case FileType::Directory:
                return CopyFolder(source, destination, info, fresh);
            default:
                return FsStatus::Fail(ENOTSUP, FsOp::Open, source);
        }
    }

private:
    FsStatus CopyFile(const Path& source, const Path& destination, bool fresh) {
        std::unique_ptr<File> in;
        if (FsStatus s = m_fs.OpenRead(source, in); !s) return s;
        FileInfo info;
        if (FsStatus s = in->Info(info); !s) return s;

        // Owner-only until the bytes are complete, so that a private file is never readable
        // by others while it is copied.
        NewFileWriter writer(m_fs, m_leftovers);
        std::unique_ptr<File> out;
        FsStatus created = fresh ? m_fs.CreateNew(destination, 0600, out) : writer.Create(destination, out);
        if (!created) return created;
        const Path target = fresh ? destination : writer.temporary();
        auto discard = [&](FsStatus failure) {
            if (out) (void)out->Close();
            if (fresh) (void)m_fs.Unlink(target);
            writer.Discard();
            return failure;
        };

        std::uint64_t copied = 0;
        if (FsStatus s = out->CopyFrom(*in, 0, info.size, copied); !s) return discard(s);
        // A source that changed size while it was read gives an incomplete copy.
        FileInfo after, written;
        if (FsStatus s = in->Info(after); !s) return discard(s);
        if (copied != info.size || after.size != info.size)
            return discard(FsStatus::Fail(EIO, FsOp::Read, source));
        if (FsStatus s = out->Info(written); !s) return discard(s);
        if (written.size != copied) return discard(FsStatus::Fail(EIO, FsOp::Write, target));
        FsStatus closed = out->Close();
        out.reset();
        if (!closed) return discard(closed);
        (void)in->Close();

        // Set-user-id and similar bits only once the bytes are final (a write may clear them).
        if (!fresh) {
            writer.SetSource(info);
            return writer.Commit(info.mode, info.mtime);
        }
        if (FsStatus s = CopyAttributes(m_fs, target, info); !s) return discard(s);
        return FsStatus::Ok();
    }

    FsStatus CopyLink(const Path& source, const Path& destination, const FileInfo& info, bool fresh) {
        std::string linkTarget;
        if (FsStatus s = m_fs.ReadLink(source, linkTarget); !s) return s;
        if (!fresh) {
            NewFileWriter writer(m_fs, m_leftovers);
            if (FsStatus s = writer.CreateLink(destination, linkTarget); !s) return s;
            writer.SetSource(info);
            return writer.Commit(0, info.mtime);
        }
        if (FsStatus s = m_fs.MakeLink(linkTarget, destination); !s) return s;
        if (FsStatus s = CopyAttributes(m_fs, destination, info); !s) {
            (void)m_fs.Unlink(destination);
            return s;
        }
        return FsStatus::Ok();
    }

    FsStatus CopyFolder(const Path& source, const Path& destination, const FileInfo& info, bool fresh) {
        if (fresh) {
            if (FsStatus s = m_fs.MakeFolder(destination); !s) return s;
            FsStatus s = CopyContents(source, destination, true);
            FsStatus a = CopyAttributes(m_fs, destination, info);
            return s ? a : s;
        }

        FileInfo existing;
        if (m_fs.Lstat(destination, existing)) {
            // Merge into the folder that is there; a file or link of that name stays untouched.
            if (existing.type != FileType::Directory)
                return FsStatus::Fail(ENOTDIR, FsOp::Mkdir, destination);
            FsStatus s = CopyContents(source, destination, false);
            FsStatus a = CopyAttributes(m_fs, destination, info);
            return s ? a : s;
        }

        // A new folder: built under a temporary name, so that a failure leaves nothing under
        // the destination name.
        NewFileWriter writer(m_fs, m_leftovers);
        if (FsStatus s = writer.CreateFolder(destination); !s) return s;
        if (FsStatus s = CopyContents(source, writer.temporary(), true); !s) return s;  // discarded
        writer.SetSource(info);
        return writer.Commit(info.mode, info.mtime);
    }

    FsStatus CopyContents(const Path& source, const Path& destination, bool fresh) {
        std::vector<DirEntry> entries;
        if (FsStatus s = m_fs.ListFolder(source, entries); !s) return s;
        std::sort(entries.begin(), entries.end(),
                  [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
        FsStatus first;
        for (const DirEntry& e : entries) {
            Path from = Join(source, e.name);
            FileInfo info;
            FsStatus s = m_fs.Lstat(from, info);
            if (s) s = CopyEntry(from, Join(destination, e.name), info, fresh);
            if (!s && first) first = s;
            // Inside a new folder the whole folder is discarded anyway.
            if (!s && fresh) return first;
        }
        return first;
    }

    FileSystem& m_fs;
    Leftovers* m_leftovers;
};

// What a move across file systems must find unchanged before it removes its source: every
// item below path with its size, modification time and change time (any write, truncation,
// permission change, date change or new entry moves the change time).
struct ItemState {
    FileType type;
    std::uint64_t size;
    std::int64_t mtimeNs;
    std::int64_t ctimeNs;
    std::uint64_t inode;
    bool operator==(const ItemState&) const = default;
};
using TreeState = std::vector<std::pair<Path, ItemState>>;

FsStatus TakeState(FileSystem& fs, const Path& path, TreeState& out) {
    FileInfo info;
    if (FsStatus s = fs.Lstat(path, info); !s) return s;
    out.push_back({path, {info.type, info.size, info.mtimeNs, info.ctimeNs, info.inode}});
    if (info.type != FileType::Directory) return FsStatus::Ok();
    std::vector<DirEntry> entries;
    if (FsStatus s = fs.ListFolder(path, entries); !s) return s;
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (const DirEntry& e : entries)
        if (FsStatus s = TakeState(fs, Join(path, e.name), out); !s) return s;
    return FsStatus::Ok();
}

bool SameSize(FileSystem& fs, const FileInfo& sourceInfo, const Path& copy) {
    if (sourceInfo.type == FileType::Directory) return true;  // each file was checked as it was copied
    FileInfo copyInfo;
    return fs.Lstat(copy, copyInfo) && copyInfo.type == sourceInfo.type && copyInfo.size == sourceInfo.size;
}

FsStatus RemoveBelow(FileSystem& fs, const Path& path, std::uint64_t device) {
    FileInfo info;
    if (FsStatus s = fs.Lstat(path, info); !s) return s;
    if (info.type != FileType::Directory) return fs.Unlink(path);
    if (info.device != device) return FsStatus::Fail(EXDEV, FsOp::RemoveFolder, path);
    std::vector<DirEntry> entries;
    if (FsStatus s = fs.ListFolder(path, entries); !s) return s;
    FsStatus first;
    for (const DirEntry& e : entries) {
        FsStatus s = RemoveBelow(fs, Join(path, e.name), device);
        if (!s && first) first = s;
    }
    FsStatus s = fs.RemoveFolder(path);
    return first ? s : first;
}

}  // namespace

Path WithoutTrailingSeparators(const Path& path) {
    Path out = path;
    while (out.size() > 1 && EndsWithSeparator(out)) out.pop_back();
    return out;
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text;
}

FsStatus CopyTree(FileSystem& fs, const Path& source, const Path& destination, Leftovers* leftovers) {
    Path from = WithoutTrailingSeparators(source);
    Path to = WithoutTrailingSeparators(destination);
    FileInfo info;
    if (FsStatus s = fs.Lstat(from, info); !s) return s;
    // A folder copied into itself would never end.
    if (info.type == FileType::Directory && (to == from || to.starts_with(AddBackslash(from))))
        return FsStatus::Fail(EINVAL, FsOp::Mkdir, to);
    return TreeCopier(fs, leftovers).CopyEntry(from, to, info, false);
}

FsStatus MoveTree(FileSystem& fs, const Path& source, const Path& destination, Leftovers* leftovers) {
    Path from = WithoutTrailingSeparators(source);
    Path to = WithoutTrailingSeparators(destination);
    FsStatus renamed = fs.Rename(from, to);
    if (renamed) return renamed;
    int error = renamed.error.value();

    FileInfo info;
    if (error == EXDEV) {
        if (FsStatus s = fs.Lstat(from, info); !s) return s;
        TreeState before, after;
        if (FsStatus s = TakeState(fs, from, before); !s) return s;
        if (FsStatus s = CopyTree(fs, from, to, leftovers); !s) return s;
        if (!SameSize(fs, info, to)) return FsStatus::Fail(EIO, FsOp::Write, to);
        // An edit made during the copy (even one that keeps the size) would be lost with the
        // source: the source stays, and so does the copy.
        if (FsStatus s = TakeState(fs, from, after); !s) return s;
        if (after != before) return FsStatus::Fail(ECANCELED, FsOp::Unlink, from);
        return RemoveTree(fs, from);
    }

    if (error == ENOTEMPTY || error == EEXIST) {
        // A folder onto a folder that is already there: move what it holds, then drop it.
        FileInfo there;
        if (!fs.Lstat(from, info) || info.type != FileType::Directory || !fs.Lstat(to, there) ||
            there.type != FileType::Directory)
            return renamed;
        std::vector<DirEntry> entries;
        if (FsStatus s = fs.ListFolder(from, entries); !s) return s;
        FsStatus first;
        for (const DirEntry& e : entries) {
            FsStatus s = MoveTree(fs, Join(from, e.name), Join(to, e.name), leftovers);
            if (!s && first) first = s;
        }
        if (!first) return first;
        return fs.RemoveFolder(from);
    }
    return renamed;
}

FsStatus RemoveTree(FileSystem& fs, const Path& path) {
    Path p = WithoutTrailingSeparators(path);
    FileInfo info;
    if (FsStatus s = fs.Lstat(p, info); !s) return s;
    return RemoveBelow(fs, p, info.device);
}

}  // namespace quillmar
