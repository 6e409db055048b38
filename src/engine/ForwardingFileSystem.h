// A file system that hands every call to another one. Wrappers that watch or fail a few calls
// (the tests' faults, the bench's byte counter) derive from it and override only those, so a
// call they do not name always reaches the real file system, the kernel's copy included.
#pragma once

#include <memory>
#include <utility>

#include "FileSystem.h"

namespace quillmar {

/// An open file that hands every call to the file it wraps. A copy between two wrapped files
/// hands the wrapped source over, so the real file's own copy (copy_file_range) does the work.
class ForwardingFile : public File {
public:
    explicit ForwardingFile(std::unique_ptr<File> real) : m_real(std::move(real)) {}

    File& real() { return *m_real; }
    /// The innermost file behind any number of wrappers.
    static File& Unwrapped(File& file) {
        File* f = &file;
        while (auto* w = dynamic_cast<ForwardingFile*>(f)) f = w->m_real.get();
        return *f;
    }

    FsStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override {
        return m_real->ReadAt(offset, buffer, n, got);
    }
    FsStatus WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override {
        return m_real->WriteAt(offset, buffer, n);
    }
    FsStatus Truncate(std::uint64_t size) override { return m_real->Truncate(size); }
    FsStatus Info(FileInfo& out) override { return m_real->Info(out); }
    FsStatus CopyFrom(File& source, std::uint64_t offset, std::uint64_t length, std::uint64_t& copied) override {
        return m_real->CopyFrom(Unwrapped(source), offset, length, copied);
    }
    FsStatus Sync() override { return m_real->Sync(); }
    FsStatus SetOwner(std::uint32_t uid, std::uint32_t gid) override { return m_real->SetOwner(uid, gid); }
    FsStatus SetMode(std::uint32_t mode) override { return m_real->SetMode(mode); }
    FsStatus Close() override { return m_real->Close(); }

private:
    std::unique_ptr<File> m_real;
};

class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem& real) : m_real(real) {}

    FileSystem& real() { return m_real; }
    const FileSystem& real() const { return m_real; }

    FsStatus Lstat(const Path& path, FileInfo& out) override { return m_real.Lstat(path, out); }
    FsStatus LstatAfresh(const Path& path, FileInfo& out) override { return m_real.LstatAfresh(path, out); }
    FsStatus Stat(const Path& path, FileInfo& out) override { return m_real.Stat(path, out); }
    bool LstatsNamesAside() override { return m_real.LstatsNamesAside(); }
    FsStatus LstatNames(const Path& folder, const std::vector<std::string>& names, std::vector<NameInfo>& out,
                        FileInfo& folderInfo) override {
        return m_real.LstatNames(folder, names, out, folderInfo);
    }
    FsStatus ListFolder(const Path& folder, std::vector<DirEntry>& out) override {
        return m_real.ListFolder(folder, out);
    }
    bool ReadsFoldersAside() override { return m_real.ReadsFoldersAside(); }
    FsStatus ReadFolder(const Path& folder, FolderRead& out) override { return m_real.ReadFolder(folder, out); }
    FsStatus OpenRead(const Path& path, std::unique_ptr<File>& out) override { return m_real.OpenRead(path, out); }
    FsStatus OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) override {
        return m_real.OpenWrite(path, create, exclusive, out);
    }
    FsStatus CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out) override {
        return m_real.CreateNew(path, mode, out);
    }
    FsStatus Append(const Path& path, const void* data, std::size_t n) override {
        return m_real.Append(path, data, n);
    }
    FsStatus Rename(const Path& from, const Path& to) override { return m_real.Rename(from, to); }
    FsStatus RenameNoReplace(const Path& from, const Path& to) override { return m_real.RenameNoReplace(from, to); }
    FsStatus PlaceNoReplace(const Path& from, const Path& to, bool& fromKept) override {
        return m_real.PlaceNoReplace(from, to, fromKept);
    }
    FsStatus DropFirstName(const Path& from, const Path& to) override { return m_real.DropFirstName(from, to); }
    FsStatus Unlink(const Path& path) override { return m_real.Unlink(path); }
    FsStatus RemoveFolder(const Path& path) override { return m_real.RemoveFolder(path); }
    FsStatus MakeFolder(const Path& path) override { return m_real.MakeFolder(path); }
    FsStatus SetTimes(const Path& path, std::int64_t atime, std::int64_t mtime) override {
        return m_real.SetTimes(path, atime, mtime);
    }
    FsStatus SetMode(const Path& path, std::uint32_t mode) override { return m_real.SetMode(path, mode); }
    FsStatus ReadLink(const Path& path, std::string& target) override { return m_real.ReadLink(path, target); }
    FsStatus MakeLink(const std::string& target, const Path& link) override { return m_real.MakeLink(target, link); }
    FsStatus SyncFileSystem(const Path& path) override { return m_real.SyncFileSystem(path); }
    FsStatus SetOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) override {
        return m_real.SetOwner(path, uid, gid);
    }
    std::uint32_t UserId() override { return m_real.UserId(); }
    bool MayFoldCase(const Path& folder) override { return m_real.MayFoldCase(folder); }
    bool CallsAreRoundTrips(const Path& folder) override { return m_real.CallsAreRoundTrips(folder); }
    std::vector<DevicePlace> PlacesShown(const Path& folder) override { return m_real.PlacesShown(folder); }
    void ConfineBelow(const std::vector<Path>& folders, const std::vector<Path>& except) override {
        m_real.ConfineBelow(folders, except);
    }

private:
    FileSystem& m_real;
};

}  // namespace quillmar
