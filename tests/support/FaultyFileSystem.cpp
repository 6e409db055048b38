#include "FaultyFileSystem.h"

namespace quillmar::test {
namespace {

class FaultyFile final : public ForwardingFile {
public:
    FaultyFile(FaultyFileSystem& owner, std::unique_ptr<File> real, Path path)
        : ForwardingFile(std::move(real)), m_owner(owner), m_path(std::move(path)) {}

    FsStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override {
        got = 0;
        if (FsStatus s = m_owner.Check(FsOp::Read, m_path); !s) return s;
        return ForwardingFile::ReadAt(offset, buffer, n, got);
    }
    FsStatus WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override {
        if (FsStatus s = m_owner.Check(FsOp::Write, m_path); !s) return s;
        FsStatus s = ForwardingFile::WriteAt(offset, buffer, n);
        if (s) Count(n);
        return s;
    }
    FsStatus Truncate(std::uint64_t size) override {
        if (FsStatus s = m_owner.Check(FsOp::Truncate, m_path); !s) return s;
        return ForwardingFile::Truncate(size);
    }
    FsStatus Sync() override {
        if (FsStatus s = m_owner.Check(FsOp::Sync, m_path); !s) return s;
        return ForwardingFile::Sync();
    }
    FsStatus CopyFrom(File& source, std::uint64_t offset, std::uint64_t length, std::uint64_t& copied) override {
        // A read or write fault has to meet the block it names, so the copy goes through ReadAt
        // and WriteAt above; otherwise the real copy runs, as it does in a real run.
        if (m_owner.copyBlockByBlock || m_owner.HasFault(FsOp::Read) || m_owner.HasFault(FsOp::Write))
            return File::CopyFrom(source, offset, length, copied);
        FsStatus s = ForwardingFile::CopyFrom(source, offset, length, copied);
        Count(copied);
        if (s && m_owner.copiesLoseBytes > 0 && copied > 0) {
            FileInfo info;
            if (real().Info(info) && info.size >= m_owner.copiesLoseBytes)
                (void)real().Truncate(info.size - m_owner.copiesLoseBytes);
        }
        return s;
    }
    FsStatus SetOwner(std::uint32_t uid, std::uint32_t gid) override {
        if (FsStatus s = m_owner.Check(FsOp::SetOwner, m_path); !s) return s;
        return ForwardingFile::SetOwner(uid, gid);
    }
    FsStatus SetMode(std::uint32_t mode) override {
        if (FsStatus s = m_owner.Check(FsOp::SetMode, m_path); !s) return s;
        return ForwardingFile::SetMode(mode);
    }
    FsStatus Close() override {
        if (FsStatus s = m_owner.Check(FsOp::Close, m_path); !s) {
            (void)ForwardingFile::Close();
            return s;
        }
        return ForwardingFile::Close();
    }

private:
    void Count(std::uint64_t n) { m_owner.CountWritten(m_path, n); }

    FaultyFileSystem& m_owner;
    Path m_path;
};

}  // namespace

void FaultyFileSystem::Record(std::string call) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    calls.push_back(std::move(call));
}

void FaultyFileSystem::CountWritten(const Path& path, std::uint64_t n) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    bytesWritten += n;
    bytesWrittenTo[path] += n;
}

FsStatus FaultyFileSystem::Check(FsOp op, const Path& path) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ++callCounts[op];
    if (beforeCall) beforeCall(op, path);
    for (Fault& f : m_faults) {
        if (f.op != op) continue;
        if (!f.pathContains.empty() && path.find(f.pathContains) == std::string::npos) continue;
        if (f.workersOnly && std::this_thread::get_id() == f.addedOn) continue;
        ++f.seen;
        if (f.nth == 0 || f.seen == f.nth) {
            ++injected;
            return FsStatus::Fail(f.error, op, path);
        }
    }
    return FsStatus::Ok();
}

bool FaultyFileSystem::HasFault(FsOp op, bool counted) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const Fault& f : m_faults)
        if (f.op == op && (!counted || f.nth != 0)) return true;
    return false;
}

FsStatus FaultyFileSystem::Lstat(const Path& path, FileInfo& out) {
    if (FsStatus s = Check(FsOp::Stat, path); !s) return s;
    return real().Lstat(path, out);
}
FsStatus FaultyFileSystem::Stat(const Path& path, FileInfo& out) {
    if (FsStatus s = Check(FsOp::Stat, path); !s) return s;
    return real().Stat(path, out);
}
FsStatus FaultyFileSystem::ListFolder(const Path& folder, std::vector<DirEntry>& out) {
    if (FsStatus s = Check(FsOp::List, folder); !s) return s;
    return real().ListFolder(folder, out);
}
FsStatus FaultyFileSystem::ReadFolder(const Path& folder, FolderRead& out) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ++folderReads[std::this_thread::get_id()];
    }
    if (FsStatus s = Check(FsOp::List, folder); !s) return s;
    return real().ReadFolder(folder, out);
}
FsStatus FaultyFileSystem::OpenRead(const Path& path, std::unique_ptr<File>& out) {
    if (FsStatus s = Check(FsOp::Open, path); !s) return s;
    std::unique_ptr<File> file;
    FsStatus s = real().OpenRead(path, file);
    if (s) out = std::make_unique<FaultyFile>(*this, std::move(file), path);
    return s;
}
FsStatus FaultyFileSystem::OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) {
    Record("open-write " + path);
    if (FsStatus s = Check(FsOp::Open, path); !s) return s;
    std::unique_ptr<File> file;
    FsStatus s = real().OpenWrite(path, create, exclusive, file);
    if (s) out = std::make_unique<FaultyFile>(*this, std::move(file), path);
    return s;
}
FsStatus FaultyFileSystem::CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out) {
    Record("open-write " + path);
    if (FsStatus s = Check(FsOp::Open, path); !s) return s;
    std::unique_ptr<File> file;
    FsStatus s = real().CreateNew(path, mode, file);
    if (s) out = std::make_unique<FaultyFile>(*this, std::move(file), path);
    return s;
}
FsStatus FaultyFileSystem::Rename(const Path& from, const Path& to) {
    Record("rename " + from + " " + to);
    if (FsStatus s = Check(FsOp::Rename, from); !s) return s;
    return real().Rename(from, to);
}
FsStatus FaultyFileSystem::RenameNoReplace(const Path& from, const Path& to) {
    Record("rename " + from + " " + to);
    if (FsStatus s = Check(FsOp::Rename, from); !s) return s;
    return real().RenameNoReplace(from, to);
}
FsStatus FaultyFileSystem::PlaceNoReplace(const Path& from, const Path& to, bool& fromKept) {
    Record("rename " + from + " " + to);
    fromKept = false;
    if (FsStatus s = Check(FsOp::Rename, from); !s) return s;
    return real().PlaceNoReplace(from, to, fromKept);
}
FsStatus FaultyFileSystem::DropFirstName(const Path& from, const Path& to) {
    Record("unlink " + from);
    if (FsStatus s = Check(FsOp::Unlink, from); !s) return s;
    return real().DropFirstName(from, to);
}
FsStatus FaultyFileSystem::Unlink(const Path& path) {
    Record("unlink " + path);
    if (FsStatus s = Check(FsOp::Unlink, path); !s) return s;
    return real().Unlink(path);
}
FsStatus FaultyFileSystem::RemoveFolder(const Path& path) {
    Record("rmdir " + path);
    if (FsStatus s = Check(FsOp::RemoveFolder, path); !s) return s;
    return real().RemoveFolder(path);
}
FsStatus FaultyFileSystem::MakeFolder(const Path& path) {
    Record("mkdir " + path);
    if (FsStatus s = Check(FsOp::Mkdir, path); !s) return s;
    return real().MakeFolder(path);
}
FsStatus FaultyFileSystem::SetTimes(const Path& path, std::int64_t atime, std::int64_t mtime) {
    Record("set-times " + path);
    if (FsStatus s = Check(FsOp::SetTimes, path); !s) return s;
    return real().SetTimes(path, atime, mtime);
}
FsStatus FaultyFileSystem::SetMode(const Path& path, std::uint32_t mode) {
    Record("set-mode " + path);
    if (FsStatus s = Check(FsOp::SetMode, path); !s) return s;
    return real().SetMode(path, mode);
}
FsStatus FaultyFileSystem::ReadLink(const Path& path, std::string& target) {
    if (FsStatus s = Check(FsOp::ReadLink, path); !s) return s;
    return real().ReadLink(path, target);
}
FsStatus FaultyFileSystem::MakeLink(const std::string& target, const Path& link) {
    Record("symlink " + link);
    if (FsStatus s = Check(FsOp::MakeLink, link); !s) return s;
    return real().MakeLink(target, link);
}
FsStatus FaultyFileSystem::SyncFileSystem(const Path& path) {
    if (FsStatus s = Check(FsOp::Sync, path); !s) return s;
    return real().SyncFileSystem(path);
}
FsStatus FaultyFileSystem::SetOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) {
    Record("set-owner " + path);
    if (FsStatus s = Check(FsOp::SetOwner, path); !s) return s;
    return real().SetOwner(path, uid, gid);
}

}  // namespace quillmar::test
