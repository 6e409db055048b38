// The real file system, through POSIX calls.
#pragma once

#include <atomic>
#include <memory>

#include "FileSystem.h"

namespace quillmar {

class PosixFileSystem final : public FileSystem {
public:
    PosixFileSystem() = default;
    ~PosixFileSystem() override;
    PosixFileSystem(const PosixFileSystem&) = delete;
    PosixFileSystem& operator=(const PosixFileSystem&) = delete;

    FsStatus Lstat(const Path& path, FileInfo& out) override;
    FsStatus LstatAfresh(const Path& path, FileInfo& out) override;
    FsStatus Stat(const Path& path, FileInfo& out) override;
    FsStatus TypeOf(const Path& path, bool followLink, FileType& out) override;
    /// Opens the folder once (below a confining folder with OpenFolderBeneath from the
    /// confining folder's handle) and asks fstatat for every name.
    bool LstatsNamesAside() override { return true; }
    FsStatus LstatNames(const Path& folder, const std::vector<std::string>& names, std::vector<NameInfo>& out,
                        FileInfo& folderInfo) override;
    FsStatus ListFolder(const Path& folder, std::vector<DirEntry>& out) override;
    /// Opens the folder as LstatNames does, from a handle of its own, and reads it with readdir.
    bool ReadsFoldersAside() override { return true; }
    FsStatus ReadFolder(const Path& folder, FolderRead& out) override;
    FsStatus OpenRead(const Path& path, std::unique_ptr<File>& out) override;
    FsStatus OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) override;
    FsStatus CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out) override;
    FsStatus Append(const Path& path, const void* data, std::size_t n) override;
    FsStatus Rename(const Path& from, const Path& to) override;
    FsStatus RenameNoReplace(const Path& from, const Path& to) override;
    FsStatus PlaceNoReplace(const Path& from, const Path& to, bool& fromKept) override;
    FsStatus DropFirstName(const Path& from, const Path& to) override;
    FsStatus Unlink(const Path& path) override;
    FsStatus RemoveFolder(const Path& path) override;
    FsStatus MakeFolder(const Path& path) override;
    FsStatus SetTimes(const Path& path, std::int64_t atime, std::int64_t mtime) override;
    FsStatus SetMode(const Path& path, std::uint32_t mode) override;
    FsStatus ReadLink(const Path& path, std::string& target) override;
    FsStatus MakeLink(const std::string& target, const Path& link) override;
    FsStatus SyncFileSystem(const Path& path) override;
    FsStatus SetOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) override;
    std::uint32_t UserId() override;
    /// Safe for threads while the confinement stays as it is: ConfineBelow only between runs.
    bool ThreadSafe() const override { return true; }
    /// Below a confining folder, each change opens the path's folder with openat2
    /// (RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH) from a handle of the confining folder, or walks
    /// there folder by folder where the kernel has no openat2, and acts on the last name with
    /// the *at call.
    void ConfineBelow(const std::vector<Path>& folders, const std::vector<Path>& except) override;
    /// By the file system's type (statfs), and for ext4 and F2FS by the folder's case-folding
    /// flag.
    bool MayFoldCase(const Path& folder) override;
    /// By the file system's type (statfs): FUSE, NFS, SMB and CIFS, Ceph, AFS, 9P.
    bool CallsAreRoundTrips(const Path& folder) override;
    /// From /proc/self/mountinfo, read at each call: a mount may come or go between runs.
    std::vector<DevicePlace> PlacesShown(const Path& folder) override;

private:
    // The folder that holds a path, as a handle and the last name; owns the handle when it
    // opened one.
    struct Root;
    struct Parent {
        int fd = -100;  // AT_FDCWD: the path is not confined, name is the whole path
        std::string name;
        bool owned = false;
        Root* root = nullptr;  // the confining folder it was reached from
        ~Parent();
        Parent() = default;
        Parent(const Parent&) = delete;
        Parent& operator=(const Parent&) = delete;
    };
    struct Root {
        Path text;  // ends with the separator
        // Opened when the confinement begins, or where it was not there yet (a target folder
        // may be made after the confinement begins) at the first change below it; workers may
        // race to open it then, and the first one wins.
        std::atomic<int> fd{-1};
        // The file system below it refused RENAME_NOREPLACE once (FUSE and some network
        // mounts): it is not asked again, since on a FUSE mount each refusal costs a trip to
        // its daemon.
        std::atomic<bool> noReplaceRefused{false};
        // It refused a second name for a file too (none kept, or none for this user): the
        // checked rename is all that is left.
        std::atomic<bool> linksRefused{false};
    };
    FsStatus OpenParent(const Path& path, FsOp op, Parent& out);
    // The folder handle and name a rename from `from` (opened as source) puts `to` at:
    // source's own handle within one folder, else destination opened for it.
    FsStatus DestinationOf(const Path& from, const Path& to, const Parent& source, Parent& destination, int& folder,
                           std::string& name);
    // The rename that refuses a taken name; with fromKept, a file placed under a second name
    // keeps its first one too (see PlaceNoReplace).
    FsStatus NoReplace(const Path& from, const Path& to, bool* fromKept);
    void CloseRoots();
    // A handle of folder (O_PATH, or O_RDONLY forReading), reached from a handle of its own of
    // the confining folder without following a link below it; -1 with errno on failure.
    int OpenFolder(const Path& folder, bool forReading);

    std::vector<std::unique_ptr<Root>> m_roots;
    std::vector<Path> m_free;  // each ends with the separator
};

}  // namespace quillmar
