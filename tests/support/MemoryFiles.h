// A file system that keeps a few chosen files in memory and passes every other call to the real
// one. A kept file is sparse: only the bytes written to it are stored, the rest reads as zeros,
// so a 5 GiB file costs a few kilobytes and is read at the speed of memory. Its folder stays on
// the disk. Renames between a kept file and a disk file fail with EXDEV, as they would between
// two file systems.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ForwardingFileSystem.h"

namespace quillmar::test {

class MemoryFiles final : public ForwardingFileSystem {
public:
    explicit MemoryFiles(FileSystem& real) : ForwardingFileSystem(real) {}

    // From now on path is a file of this memory: created by the first OpenWrite or CreateNew
    // with create, as on the disk. A file already on the disk at path is not looked at.
    void Keep(const Path& path) { m_kept.insert(path); }

    // Until a file is kept every call goes straight to the real file system, so the run's
    // workers may use it; kept files are not guarded against them.
    bool ThreadSafe() const override { return m_kept.empty() && real().ThreadSafe(); }

    // Bytes written to a kept file (through WriteAt or CopyFrom) since it was made.
    std::uint64_t BytesWrittenTo(const Path& path) const;

    // More written bytes than this in one file fail with ENOSPC: a fault that rewrites a
    // whole large file ends the test instead of filling the memory.
    static constexpr std::uint64_t kWrittenLimit = 64u << 20;

    FsStatus Lstat(const Path& path, FileInfo& out) override;
    // The batched lstat of a folder's names would pass the kept files by: none while any is kept.
    bool LstatsNamesAside() override { return m_kept.empty() && ForwardingFileSystem::LstatsNamesAside(); }
    FsStatus Stat(const Path& path, FileInfo& out) override;
    FsStatus ListFolder(const Path& folder, std::vector<DirEntry>& out) override;
    // Folders read aside would pass the kept files by: none while any is kept.
    bool ReadsFoldersAside() override { return m_kept.empty() && ForwardingFileSystem::ReadsFoldersAside(); }
    FsStatus ReadFolder(const Path& folder, FolderRead& out) override;
    FsStatus OpenRead(const Path& path, std::unique_ptr<File>& out) override;
    FsStatus OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) override;
    FsStatus CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out) override;
    FsStatus Append(const Path& path, const void* data, std::size_t n) override;
    FsStatus Rename(const Path& from, const Path& to) override;
    FsStatus Unlink(const Path& path) override;
    FsStatus SetTimes(const Path& path, std::int64_t atime, std::int64_t mtime) override;
    FsStatus SetMode(const Path& path, std::uint32_t mode) override;
    FsStatus ReadLink(const Path& path, std::string& target) override;
    FsStatus SetOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) override;

    struct Node {
        std::uint64_t size = 0;
        std::map<std::uint64_t, std::string> data;  // written ranges, apart and not touching
        std::uint64_t written = 0;
        std::int64_t mtime = 0;
        std::int64_t ctimeNs = 0;
        std::uint32_t mode = 0644;
        std::uint64_t inode = 0;
    };

private:
    void AddKept(const Path& folder, std::vector<DirEntry>& out) const;
    class MemoryFile;

    bool IsKept(const Path& path) const { return m_kept.count(path) != 0; }
    Node* Find(const Path& path);
    void Fill(const Node& node, FileInfo& out);
    FsStatus Make(const Path& path, std::uint32_t mode, bool exclusive, std::unique_ptr<File>& out);
    void Touch(Node& node) { node.ctimeNs = ++m_clockNs; }

    std::set<Path> m_kept;
    std::map<Path, std::shared_ptr<Node>> m_files;
    std::uint64_t m_nextInode = 1;
    std::int64_t m_clockNs = 1'700'000'000'000'000'000;
};

}  // namespace quillmar::test
