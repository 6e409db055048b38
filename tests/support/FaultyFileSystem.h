// A file system that passes every call to a real one, except the calls a test chooses to fail
// (the third chunk write, a rename on one path, ...). It also counts what was written. A copy
// between two files reaches the real file's own copy (copy_file_range) unless a read or write
// fault is set or copyBlockByBlock asks for the copy to go block by block through ReadAt and
// WriteAt (for a beforeCall hook that changes a file between two blocks). Safe for the run's
// worker threads: the faults, the counts and beforeCall go one call at a time.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <thread>

#include "ForwardingFileSystem.h"

namespace quillmar::test {

struct Fault {
    FsOp op;
    int error = EIO;
    std::string pathContains;  // "" matches every path
    int nth = 1;               // fail the nth matching call (1-based); 0 fails every matching call
    int seen = 0;              // matching calls so far
    bool workersOnly = false;  // only calls off the thread that added the fault (a run's workers)
    std::thread::id addedOn{};
};

class FaultyFileSystem final : public ForwardingFileSystem {
public:
    explicit FaultyFileSystem(FileSystem& real) : ForwardingFileSystem(real) {}

    void Add(Fault fault) {
        fault.addedOn = std::this_thread::get_id();
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_faults.push_back(std::move(fault));
    }
    void Clear() {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_faults.clear();
    }
    bool ThreadSafe() const override { return threadSafe && real().ThreadSafe(); }
    // False keeps every run on its main loop alone.
    bool threadSafe = true;

    std::uint64_t bytesWritten = 0;    // through WriteAt and CopyFrom
    std::map<std::string, std::uint64_t> bytesWrittenTo;  // the same by path
    std::vector<std::string> calls;    // "op path" of every call that changes something
    int injected = 0;                  // failures returned so far
    std::map<FsOp, int> callCounts;    // every call, by kind (Lstat and Stat count as Stat)
    std::map<std::thread::id, int> folderReads;  // ReadFolder calls, by the thread that made them
    // Runs before every call with its kind and first path, so a test can change the tree
    // between two steps of the engine (a file removed between its listing and its copy).
    std::function<void(FsOp, const Path&)> beforeCall;
    // Copies go through ReadAt and WriteAt, so beforeCall sees every block.
    bool copyBlockByBlock = false;
    // A file system that loses the last bytes of every copy while saying it wrote them all
    // (as a full network share may): the kernel copy reports success, the file is shorter.
    std::uint64_t copiesLoseBytes = 0;
    // Says that every call is a round trip, as on a network mount: copies ahead go to folders
    // of their own.
    bool roundTrips = false;
    bool CallsAreRoundTrips(const Path& folder) override {
        return roundTrips || ForwardingFileSystem::CallsAreRoundTrips(folder);
    }
    // Says that every folder may ignore letter case, as a FUSE or SMB target does.
    bool mayFoldCase = false;
    bool MayFoldCase(const Path& folder) override {
        return mayFoldCase || ForwardingFileSystem::MayFoldCase(folder);
    }

    // Returns a failure when a fault matches this call.
    FsStatus Check(FsOp op, const Path& path);
    // True when a fault of this kind is set (with `counted`, one that fails a chosen call).
    bool HasFault(FsOp op, bool counted = false) const;
    void Record(std::string call);
    void CountWritten(const Path& path, std::uint64_t n);

    FsStatus Lstat(const Path& path, FileInfo& out) override;
    // A look-ahead would pass by the hook, the stat faults and the counts: a test that sets
    // any of them sees every lstat on the run's thread, as without workers.
    bool LstatsNamesAside() override {
        return lookAhead && (!beforeCall || lookAheadPastHook) && !HasFault(FsOp::Stat) &&
               ForwardingFileSystem::LstatsNamesAside();
    }
    bool lookAhead = true;  // false: no look-ahead, every lstat on the run's thread
    // True keeps the look-ahead (and so the copies ahead, which it feeds) on beside a hook
    // that does not need to see lstats.
    bool lookAheadPastHook = false;
    FsStatus Stat(const Path& path, FileInfo& out) override;
    FsStatus ListFolder(const Path& folder, std::vector<DirEntry>& out) override;
    // Folders read ahead would pass by the hook and the stat faults, and take the turn of a
    // list fault that fails one chosen call; one that fails every matching call fails the
    // workers' readings as the run's own.
    bool ReadsFoldersAside() override {
        return lookAhead && !beforeCall && !HasFault(FsOp::List, true) && !HasFault(FsOp::Stat) &&
               ForwardingFileSystem::ReadsFoldersAside();
    }
    FsStatus ReadFolder(const Path& folder, FolderRead& out) override;
    FsStatus OpenRead(const Path& path, std::unique_ptr<File>& out) override;
    FsStatus OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) override;
    FsStatus CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out) override;
    // Through OpenWrite and WriteAt, so open and write faults reach appends too.
    FsStatus Append(const Path& path, const void* data, std::size_t n) override {
        return FileSystem::Append(path, data, n);
    }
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
    void ConfineBelow(const std::vector<Path>& folders, const std::vector<Path>& except) override {
        confinements.push_back(folders);
        ForwardingFileSystem::ConfineBelow(folders, except);
    }
    std::vector<std::vector<Path>> confinements;  // every ConfineBelow, in order

private:
    std::vector<Fault> m_faults;
    mutable std::recursive_mutex m_mutex;
};

}  // namespace quillmar::test
