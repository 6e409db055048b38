// Worker threads that read the folders of a walk ahead of it: each folder's entries are read
// (over a handle of its own, opened without following a link below a confined folder) and
// sorted on a worker, and its subfolders that the walk will search are queued for the workers
// in the walk's own order, so that the next folders the walk comes to are read first. The walk
// takes a folder's entries in its own order and uses them only while the folder, looked at
// again at that moment, is still the one read and unchanged since; else it reads the folder
// itself, so that what it lists is what a walk without workers lists.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FileSystem.h"
#include "LookAheadSeams.h"

namespace quillmar {

class FolderReadAhead {
public:
    struct Folder;
    using Handle = std::shared_ptr<Folder>;
    /// True for a subfolder (its path, with the separator, and its name) that the walk will
    /// search, as far as its name and path tell. Called on the workers.
    using Searches = std::function<bool(const std::string& path, std::string_view name)>;

    /// A worker's reading of a folder is used only when the folder's last change lies this long
    /// before the reading began: change times are ticks of a coarse clock, cut to whole
    /// seconds or more on some file systems, so a change made a moment after the reading may
    /// carry the same time.
    static constexpr std::int64_t kSettledNs = 2'000'000'000;

    /// Reads with `workers` threads (none: every folder is read by Read itself). The seams'
    /// beforeFolder, when set, runs in Read before it looks at a folder.
    FolderReadAhead(FileSystem& fs, int workers, Searches searches, const LookAheadSeams& seams = {});
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;

    /// The handle of the walk's top folder (path with its separator), queued for the workers.
    Handle Top(const std::string& path);
    /// The handle of `parent`'s subfolder that is entry `index` of parent's entries as Read
    /// gave them; asked in rising order. Null without workers.
    Handle Child(const Handle& parent, std::size_t index, std::string_view name);
    /// The entries of `path` (the folder of `folder`, which may be null) sorted by name in byte
    /// order, as reading the folder now gives them, and its failure when it cannot be read.
    FsStatus Read(const Handle& folder, const std::string& path, std::vector<DirEntry>& entries);
    /// The walk is done with `folder`: whatever was read ahead below it and not taken goes.
    void Done(const Handle& folder);

private:
    // What a worker reads at most ahead of the walk, in entries and folders: enough to keep
    // every worker busy, small beside the list.
    static constexpr std::size_t kMostHeld = 16384;

    struct ByPlace {
        bool operator()(const Handle& a, const Handle& b) const;
    };

    void Work();
    // Reads the folder at path and sorts its entries.
    FsStatus ReadHere(const std::string& path, FolderRead& read);
    // The subfolders of `folder` (just read into `read`) that the workers may read next.
    std::vector<Handle> Below(const Folder& folder, const FolderRead& read) const;
    // Removes folder's subfolders read or queued ahead; under m_mutex.
    void DropBelowLocked(Folder& folder);
    // Drops folder and everything below it that was read ahead; under m_mutex.
    void DropLocked(const Handle& folder);
    // Takes `held` off what is read and not taken; under m_mutex.
    void Release(std::size_t held);
    // True when the folder at path is still the one read, unchanged since.
    bool Unchanged(const std::string& path, const FileInfo& read);

    FileSystem& m_fs;
    Searches m_searches;
    std::function<void(const std::string&)> m_beforeUse;
    std::int64_t m_settledNs;
    bool m_on = false;

    std::mutex m_mutex;
    std::condition_variable m_work;   // a folder was queued, room was made, or stop
    std::condition_variable m_ready;  // a worker finished a folder
    std::set<Handle, ByPlace> m_queued;  // in the walk's order
    std::size_t m_held = 0;              // entries (and folders) read and not yet taken
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace quillmar
