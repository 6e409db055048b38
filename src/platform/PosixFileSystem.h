// The real file system, through POSIX calls.
#pragma once

#include "FileSystem.h"

namespace quillmar {

class PosixFileSystem final : public FileSystem {
public:
    FsStatus Lstat(const Path& path, FileInfo& out) override;
    FsStatus Stat(const Path& path, FileInfo& out) override;
    FsStatus ListFolder(const Path& folder, std::vector<DirEntry>& out) override;
    FsStatus OpenRead(const Path& path, std::unique_ptr<File>& out) override;
    FsStatus OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) override;
    FsStatus Append(const Path& path, const void* data, std::size_t n) override;
    FsStatus Rename(const Path& from, const Path& to) override;
    FsStatus Unlink(const Path& path) override;
    FsStatus RemoveFolder(const Path& path) override;
    FsStatus MakeFolder(const Path& path) override;
    FsStatus SetTimes(const Path& path, std::int64_t atime, std::int64_t mtime) override;
    FsStatus SetMode(const Path& path, std::uint32_t mode) override;
    FsStatus ReadLink(const Path& path, std::string& target) override;
    FsStatus MakeLink(const std::string& target, const Path& link) override;
    FsStatus SetOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) override;
    std::uint32_t UserId() override;
};

}  // namespace quillmar
