// A disk that can lose power. It keeps, for every file written through it, the contents as of
// that file's last flush (File::Sync) and the writes since. CutPower() stops every later call
// (EIO, as a dead machine answers nothing) and leaves each file as a power cut may leave it:
// its flushed contents plus some of the writes made since (none, all, or the first few, in
// the order they were made). Names, dates and modes count as kept: they are the file system's
// own journal's business, and the engine's order of data before names is what is under test.
#pragma once

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "ForwardingFileSystem.h"
#include "MemoryFileSystem.h"

namespace quillmar::test {

class LossyFileSystem final : public ForwardingFileSystem {
public:
    explicit LossyFileSystem(fuzz::MemoryFileSystem& disk) : ForwardingFileSystem(disk), m_disk(disk) {}

    // The power goes once this many data writes (writes and truncations) have been made; 0: never.
    int cutAfterWrites = 0;
    int writes = 0;
    bool dead = false;

    // How many unflushed writes survive for files whose path contains `where` ("" every file);
    // -1 keeps them all. Files that no rule names lose every unflushed write.
    struct Keep {
        std::string where;
        int writes;
    };
    // Gives every file the contents the power cut leaves it with.
    void Settle(const std::vector<Keep>& keep) {
        for (auto& [path, pending] : m_pending) {
            fuzz::MemoryFileSystem::Node* node = m_disk.Find(path);
            if (!node) continue;
            int n = 0;
            for (const Keep& k : keep) {
                if (path.find(k.where) != std::string::npos) {
                    n = k.writes;
                    break;
                }
            }
            std::string data = pending.flushed;
            for (std::size_t i = 0; i < pending.ops.size() && (n < 0 || static_cast<int>(i) < n); ++i) {
                const Op& op = pending.ops[i];
                if (op.truncate) {
                    data.resize(op.offset);
                } else {
                    if (data.size() < op.offset + op.bytes.size()) data.resize(op.offset + op.bytes.size());
                    data.replace(op.offset, op.bytes.size(), op.bytes);
                }
            }
            node->data = data;
        }
        m_pending.clear();
    }

    FsStatus Lstat(const Path& p, FileInfo& out) override { return Alive(FsOp::Stat, p) ? ForwardingFileSystem::Lstat(p, out) : Dead(FsOp::Stat, p); }
    FsStatus Stat(const Path& p, FileInfo& out) override { return Alive(FsOp::Stat, p) ? ForwardingFileSystem::Stat(p, out) : Dead(FsOp::Stat, p); }
    FsStatus ListFolder(const Path& p, std::vector<DirEntry>& out) override {
        return Alive(FsOp::List, p) ? ForwardingFileSystem::ListFolder(p, out) : Dead(FsOp::List, p);
    }
    bool ReadsFoldersAside() override { return false; }
    FsStatus ReadFolder(const Path& p, FolderRead& out) override {
        return Alive(FsOp::List, p) ? ForwardingFileSystem::ReadFolder(p, out) : Dead(FsOp::List, p);
    }
    FsStatus OpenRead(const Path& p, std::unique_ptr<File>& out) override {
        if (!Alive(FsOp::Open, p)) return Dead(FsOp::Open, p);
        return Wrap(ForwardingFileSystem::OpenRead(p, out), p, out);
    }
    FsStatus OpenWrite(const Path& p, bool create, bool exclusive, std::unique_ptr<File>& out) override {
        if (!Alive(FsOp::Open, p)) return Dead(FsOp::Open, p);
        return Wrap(ForwardingFileSystem::OpenWrite(p, create, exclusive, out), p, out);
    }
    FsStatus Append(const Path& p, const void* data, std::size_t n) override { return FileSystem::Append(p, data, n); }
    FsStatus Rename(const Path& a, const Path& b) override {
        if (!Alive(FsOp::Rename, a)) return Dead(FsOp::Rename, a);
        FsStatus s = ForwardingFileSystem::Rename(a, b);
        if (s && m_pending.count(Key(a))) {
            m_pending[Key(b)] = m_pending[Key(a)];
            m_pending.erase(Key(a));
        }
        return s;
    }
    FsStatus Unlink(const Path& p) override {
        if (!Alive(FsOp::Unlink, p)) return Dead(FsOp::Unlink, p);
        FsStatus s = ForwardingFileSystem::Unlink(p);
        if (s) m_pending.erase(Key(p));
        return s;
    }
    FsStatus RemoveFolder(const Path& p) override {
        return Alive(FsOp::RemoveFolder, p) ? ForwardingFileSystem::RemoveFolder(p) : Dead(FsOp::RemoveFolder, p);
    }
    FsStatus MakeFolder(const Path& p) override {
        return Alive(FsOp::Mkdir, p) ? ForwardingFileSystem::MakeFolder(p) : Dead(FsOp::Mkdir, p);
    }
    FsStatus SetTimes(const Path& p, std::int64_t a, std::int64_t m) override {
        return Alive(FsOp::SetTimes, p) ? ForwardingFileSystem::SetTimes(p, a, m) : Dead(FsOp::SetTimes, p);
    }
    FsStatus SetMode(const Path& p, std::uint32_t mode) override {
        return Alive(FsOp::SetMode, p) ? ForwardingFileSystem::SetMode(p, mode) : Dead(FsOp::SetMode, p);
    }
    FsStatus ReadLink(const Path& p, std::string& t) override {
        return Alive(FsOp::ReadLink, p) ? ForwardingFileSystem::ReadLink(p, t) : Dead(FsOp::ReadLink, p);
    }
    FsStatus MakeLink(const std::string& t, const Path& l) override {
        return Alive(FsOp::MakeLink, l) ? ForwardingFileSystem::MakeLink(t, l) : Dead(FsOp::MakeLink, l);
    }

private:
    struct Op {
        bool truncate = false;
        std::uint64_t offset = 0;  // the new size for a truncation
        std::string bytes;
    };
    struct Pending {
        std::string flushed;
        std::vector<Op> ops;
    };

    class LossyFile final : public ForwardingFile {
    public:
        LossyFile(LossyFileSystem& owner, std::unique_ptr<File> real, Path path)
            : ForwardingFile(std::move(real)), m_owner(owner), m_path(std::move(path)) {}
        FsStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override {
            got = 0;
            if (m_owner.dead) return m_owner.Dead(FsOp::Read, m_path);
            return ForwardingFile::ReadAt(offset, buffer, n, got);
        }
        FsStatus WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override {
            if (m_owner.dead) return m_owner.Dead(FsOp::Write, m_path);
            m_owner.Track(m_path).ops.push_back({false, offset, std::string(static_cast<const char*>(buffer), n)});
            FsStatus s = ForwardingFile::WriteAt(offset, buffer, n);
            m_owner.Wrote();
            return s;
        }
        FsStatus Truncate(std::uint64_t size) override {
            if (m_owner.dead) return m_owner.Dead(FsOp::Truncate, m_path);
            m_owner.Track(m_path).ops.push_back({true, size, {}});
            FsStatus s = ForwardingFile::Truncate(size);
            m_owner.Wrote();
            return s;
        }
        FsStatus CopyFrom(File& source, std::uint64_t offset, std::uint64_t length, std::uint64_t& copied) override {
            return File::CopyFrom(source, offset, length, copied);  // block by block, so each write counts
        }
        FsStatus Sync() override {
            if (m_owner.dead) return m_owner.Dead(FsOp::Sync, m_path);
            Pending& p = m_owner.Track(m_path);
            p.flushed = m_owner.Contents(m_path);
            p.ops.clear();
            return FsStatus::Ok();
        }
        FsStatus Close() override { return ForwardingFile::Close(); }

    private:
        LossyFileSystem& m_owner;
        Path m_path;
    };

    static std::string Key(const Path& p) {
        std::string k = p;
        while (k.size() > 1 && k.back() == '/') k.pop_back();
        return k;
    }
    bool Alive(FsOp, const Path&) const { return !dead; }
    FsStatus Dead(FsOp op, const Path& p) const { return FsStatus::Fail(EIO, op, p); }
    std::string Contents(const Path& p) {
        fuzz::MemoryFileSystem::Node* node = m_disk.Find(p);
        return node ? node->data : std::string();
    }
    // Starts keeping a file's flushed contents at its first write.
    Pending& Track(const Path& p) {
        auto [it, added] = m_pending.try_emplace(Key(p));
        if (added) it->second.flushed = Contents(p);
        return it->second;
    }
    void Wrote() {
        if (cutAfterWrites > 0 && ++writes >= cutAfterWrites) dead = true;
    }
    FsStatus Wrap(FsStatus s, const Path& p, std::unique_ptr<File>& out) {
        if (s) out = std::make_unique<LossyFile>(*this, std::move(out), Key(p));
        return s;
    }

    fuzz::MemoryFileSystem& m_disk;
    std::map<std::string, Pending> m_pending;
};

}  // namespace quillmar::test
