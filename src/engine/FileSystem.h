// The engine's only door to files and folders. Paths are byte strings, exactly as the
// file system returns them; nothing here assumes they are valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace quillmar {

using Path = std::string;

enum class FileType { None, Regular, Directory, Symlink, Other };

struct FileInfo {
    FileType type = FileType::None;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;  // whole seconds since the epoch
    std::uint32_t mode = 0;  // permission bits, mode & 07777
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    std::uint64_t links = 0;  // hard link count
    // The same times to the nanosecond, as the file system keeps them. The change time moves
    // with every write, truncation, permission or date change, and cannot be set back.
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    std::uint32_t uid = 0;  // owner
    std::uint32_t gid = 0;  // group
};

// One folder entry; type is None when the listing could not tell (the caller then asks Lstat).
struct DirEntry {
    std::string name;
    FileType type = FileType::None;
};

// A folder of a device that a folder's tree shows: the folder itself, or a mount below it.
struct DevicePlace {
    std::string device;  // the device as the system's mount table names it ("8:1")
    Path place;          // the folder on that device, from the device's own top ("/srv/data")
    Path below;          // where below the asked folder it shows ("media/usb/"); empty for the folder itself
};

// One name's answer of FileSystem::LstatNames.
struct NameInfo {
    std::error_code error;  // empty when info holds the entry
    FileInfo info;
};

// A folder's entries as FileSystem::ReadFolder found them.
struct FolderRead {
    std::vector<DirEntry> entries;  // "." and ".." left out, in no particular order
    FileInfo info;                  // the folder itself, as it was opened
    // When the reading began, on the clock that dates changes (info.ctimeNs), taken before
    // the folder was looked at; 0 when unknown.
    std::int64_t readAtNs = 0;
};

enum class FsOp { Stat, List, Open, Read, Write, Truncate, Close, Rename, Unlink, RemoveFolder, Mkdir,
                  SetTimes, SetMode, SetOwner, ReadLink, MakeLink, Sync, Other };

const char* FsOpName(FsOp op);

// The outcome of one file-system call: empty error on success.
struct FsStatus {
    std::error_code error;
    FsOp op = FsOp::Other;
    Path path;

    bool ok() const { return !error; }
    explicit operator bool() const { return ok(); }
    // "rename of /a/b: No space left on device"
    std::string Describe() const;

    static FsStatus Ok() { return {}; }
    static FsStatus Fail(int errnum, FsOp op, Path path) {
        return {std::error_code(errnum, std::generic_category()), op, std::move(path)};
    }
};

// True for a failure that tells nothing of the item, only that its file system cannot be
// reached now (a FUSE daemon gone, a share dropped): what the call did there is not known.
bool OutOfReach(const std::error_code& error);

// An open file. Offsets are 0-based and 64-bit.
class File {
public:
    virtual ~File() = default;
    // Reads up to n bytes at offset; got < n only at the end of the file.
    virtual FsStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) = 0;
    // Writes all n bytes at offset or fails.
    virtual FsStatus WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) = 0;
    virtual FsStatus Truncate(std::uint64_t size) = 0;
    virtual FsStatus Info(FileInfo& out) = 0;
    // Copies up to length bytes from source (at offset) to this file (at the same offset);
    // copied < length when the source ended early. The POSIX file uses copy_file_range where
    // it can and leaves the source's holes unwritten (this file must hold nothing in that
    // range: a new file); others read and write in blocks.
    virtual FsStatus CopyFrom(File& source, std::uint64_t offset, std::uint64_t length, std::uint64_t& copied);
    // Returns once the data written so far is on the disk (fdatasync); files kept only in
    // memory have nothing to do.
    virtual FsStatus Sync() { return FsStatus::Ok(); }
    // Give the open file an owner and group, or permission bits, through itself: a name may
    // hold another file by then, put there by someone who may write its folder. Files that
    // cannot answer ENOTSUP (the default), and the caller goes by the name.
    virtual FsStatus SetOwner(std::uint32_t uid, std::uint32_t gid);
    virtual FsStatus SetMode(std::uint32_t mode);
    virtual FsStatus Close() = 0;
    // Maps length bytes from offset (a multiple of 1 MiB) for storing into, with their blocks
    // allocated first (the file grows to offset + length where it is shorter), so that a full
    // disk answers here and not at a store. What is stored there is in the file as if written,
    // and outlives a kill of the process, without a call per store. The mapping lasts until
    // Unmap, past Close too. Files that cannot answer ENOTSUP (the default): the caller writes.
    virtual FsStatus MapForWriting(std::uint64_t offset, std::size_t length, char*& at);
    virtual void Unmap(char* at, std::size_t length);
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Never follows a link at path itself.
    virtual FsStatus Lstat(const Path& path, FileInfo& out) = 0;
    // True when LstatNames may be called from other threads while this file system serves the
    // run's own calls. Asked once per pass, on the run's thread; false by default.
    virtual bool LstatsNamesAside() { return false; }
    // Lstats each of `names` (single names, no separator) in `folder` ("/s/docs/"), never
    // following a link at a name, into out (one answer per name, in order), and gives the
    // folder's own identity as it was opened in folderInfo. Below a folder of ConfineBelow no
    // link on the way to `folder` is followed (ELOOP, ENOTDIR); a folder that cannot be opened
    // gives its failure, which every name then answers too. Only called where
    // LstatsNamesAside says so; the default asks Stat and Lstat.
    virtual FsStatus LstatNames(const Path& folder, const std::vector<std::string>& names,
                                std::vector<NameInfo>& out, FileInfo& folderInfo);
    // As Lstat, asked of the far side itself where a mount keeps what it last heard of an item
    // (FUSE, NFS): what another process did there meanwhile, such as removing a second name
    // of the item, may not have reached what the mount keeps. The default is Lstat.
    virtual FsStatus LstatAfresh(const Path& path, FileInfo& out) { return Lstat(path, out); }
    // Follows links.
    virtual FsStatus Stat(const Path& path, FileInfo& out) = 0;
    // The type of what stands at path (through a link only with followLink). Only the type is
    // asked, which never changes for an item: a network mount may answer it from what it holds
    // already, where a Stat would ask the far side. The default asks Stat or Lstat.
    virtual FsStatus TypeOf(const Path& path, bool followLink, FileType& out);
    // Entries of a folder, "." and ".." left out, in no particular order.
    virtual FsStatus ListFolder(const Path& folder, std::vector<DirEntry>& out) = 0;
    // True when ReadFolder may be called from other threads while this file system serves the
    // run's own calls. Asked once per listing, on the run's thread; false by default.
    virtual bool ReadsFoldersAside() { return false; }
    // The entries of a folder as ListFolder gives them (a type the listing cannot tell may be
    // asked of the folder without following a link), with the folder's own identity as it was
    // opened. The folder is reached as LstatNames reaches it: below a folder of ConfineBelow no
    // link on the way nor at the folder is followed (ELOOP, ENOTDIR). The default asks Stat
    // and ListFolder, and knows no time.
    virtual FsStatus ReadFolder(const Path& folder, FolderRead& out);
    // Opens an existing regular file for reading; refuses links, FIFOs and devices.
    virtual FsStatus OpenRead(const Path& path, std::unique_ptr<File>& out) = 0;
    // Opens a regular file for reading and writing, never through a link. With create, a missing
    // file is created (mode 0666 under the umask); with exclusive, an existing one is refused.
    virtual FsStatus OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) = 0;
    // Creates a new regular file that nothing else has that name, with exactly these permission
    // bits from the start (no umask), so that no one else may read it while it is written. The
    // default goes through OpenWrite and SetMode.
    virtual FsStatus CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out);
    // Adds n bytes at the end of a regular file, never through a link; a missing file is
    // created (mode 0666 under the umask). Opens, writes and closes in one call. The default
    // goes through OpenWrite; the POSIX one appends with O_APPEND.
    virtual FsStatus Append(const Path& path, const void* data, std::size_t n);
    virtual FsStatus Rename(const Path& from, const Path& to) = 0;
    // Renames only when nothing stands at `to` (EEXIST otherwise), so that a check for an item
    // in the way cannot be overtaken by one that appears meanwhile. The default checks first.
    virtual FsStatus RenameNoReplace(const Path& from, const Path& to);
    // As RenameNoReplace, for a file the caller made and alone uses. Where the file system can
    // refuse a taken name only by giving the file a second name (a hard link, on mounts without
    // RENAME_NOREPLACE), `from` keeps its name as well and fromKept says so: the caller removes
    // it, off its own thread if it likes. The default renames.
    virtual FsStatus PlaceNoReplace(const Path& from, const Path& to, bool& fromKept);
    // Removes from, the first name of a file that PlaceNoReplace put at `to` as well. `to` then
    // looks as the removal left it (one name, its change time), also on a mount that keeps what
    // it last heard of an item. The default unlinks.
    virtual FsStatus DropFirstName(const Path& from, const Path& to);
    virtual FsStatus Unlink(const Path& path) = 0;
    virtual FsStatus RemoveFolder(const Path& path) = 0;
    virtual FsStatus MakeFolder(const Path& path) = 0;
    // Access and modification time in whole seconds; never follows a link at path.
    virtual FsStatus SetTimes(const Path& path, std::int64_t atime, std::int64_t mtime) = 0;
    virtual FsStatus SetMode(const Path& path, std::uint32_t mode) = 0;
    virtual FsStatus ReadLink(const Path& path, std::string& target) = 0;
    virtual FsStatus MakeLink(const std::string& target, const Path& link) = 0;
    // Returns once everything written to the file system that holds path is on the disk
    // (syncfs); file systems kept only in memory have nothing to do.
    virtual FsStatus SyncFileSystem(const Path& path) {
        (void)path;
        return FsStatus::Ok();
    }
    // Gives path (never through a link at path itself) this owner and group.
    virtual FsStatus SetOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) = 0;
    // The user the run acts as (the effective user id): files it makes belong to it, and only
    // its own journals and state are trusted.
    virtual std::uint32_t UserId() = 0;
    // True when the file system of the folder may take names that differ only in letter case
    // for one (FAT, exFAT, SMB shares, FUSE file systems, an ext4 folder made case-folding);
    // false when it surely keeps them apart, or the folder cannot be asked.
    virtual bool MayFoldCase(const Path& folder) {
        (void)folder;
        return false;
    }
    // True when each call on folder's file system waits for another party (a network share,
    // a FUSE daemon): there only calls in flight at the same time gain, so more of them run
    // side by side. False for a local disk, or when the folder cannot be asked.
    virtual bool CallsAreRoundTrips(const Path& folder) {
        (void)folder;
        return false;
    }
    // The folders of devices that the tree below folder shows, as the system's mount table
    // tells: the folder's own first (one that does not exist yet lies in its nearest existing
    // ancestor), then one for every mount below it. Empty where that is not known. A bind
    // mount shows one folder of a device in two places; this is how a pair learns that its
    // two trees show the same files.
    virtual std::vector<DevicePlace> PlacesShown(const Path& folder) {
        (void)folder;
        return {};
    }
    // True when several threads may call it at once (the copies of new files run on workers
    // beside the main loop); false keeps a run on its main loop alone.
    virtual bool ThreadSafe() const { return false; }
    // Keeps every change below these folders from passing through a link: from now on each
    // call that opens for writing, appends, renames, removes, makes, dates or changes the
    // permission bits or owner of a path below one of them reaches the path's folder from that folder
    // without following any link on the way, and fails (ELOOP, ENOTDIR) where one stands
    // there; a link at the path itself is never followed either. The folders themselves may
    // be links. Paths are matched by their text: "/t/" confines "/t/a/b"; paths below one of
    // `except` (the run's own log folder) are left free. An empty list lifts the confinement.
    // Opening a file for reading and reading a link's text are confined the same way; a look
    // by path (Lstat, Stat) is not. A confining folder that was there once is not made again,
    // nor a folder above it (ENOENT): gone, its mount may have gone away.
    virtual void ConfineBelow(const std::vector<Path>& folders, const std::vector<Path>& except) {
        (void)folders;
        (void)except;
    }
};

// Confines fs to the given folders while it lives, and lifts the confinement at its end.
class ConfinedTo {
public:
    ConfinedTo(FileSystem& fs, const std::vector<Path>& folders, const std::vector<Path>& except) : m_fs(fs) {
        m_fs.ConfineBelow(folders, except);
    }
    ~ConfinedTo() { m_fs.ConfineBelow({}, {}); }
    ConfinedTo(const ConfinedTo&) = delete;
    ConfinedTo& operator=(const ConfinedTo&) = delete;

private:
    FileSystem& m_fs;
};

}  // namespace quillmar
