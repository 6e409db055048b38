// Worker threads that lstat the entries of a pass's list, source and target alike, ahead of
// the main loop, a folder's run of files at a time (one open folder handle on each side, one
// fstatat per name). The main loop takes the answers in list order; the workers never touch
// the view, the log or the dialogs, and what they find is only a hint: an answer is used only
// while it is fresh, and only to skip a file that it shows up to date (FileActions). Each
// batch's answers also go to the copies ahead (CopyAhead), which take from them the files
// that will be copied whole.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventPump.h"
#include "FileSystem.h"
#include "ListedEntries.h"
#include "LookAheadSeams.h"

namespace quillmar {

class CopyAhead;

class LookAhead {
public:
    /// The answers of one entry.
    struct Found {
        const NameInfo* source = nullptr;  // null when the answers are not to be used
        const NameInfo* target = nullptr;
        bool handed = false;  // given to the copies ahead: CopyAhead::Take has its copy
        explicit operator bool() const { return source != nullptr; }
    };

    /// An answer older than this when the main loop reaches its entry is not used, nor one
    /// from a folder that a path no longer leads to (swapped for a link, say): the entry is
    /// then checked on the disk, as without workers.
    static constexpr std::uint64_t kFreshMs = 100;

    /// Looks ahead over the files of `entries` (folders, ending with the separator, are left
    /// out), each below `source`, whose counterpart is `target` plus the part after `source`.
    /// Nothing runs when workers < 1 or fs cannot lstat names aside. entries must stay as they
    /// are while this lives; so must copies, which is handed each batch's answers.
    LookAhead(FileSystem& fs, const ListedEntries& entries, const std::string& source,
              const std::string& target, int workers, LookAheadSeams seams = {}, CopyAhead* copies = nullptr);
    ~LookAhead();
    LookAhead(const LookAhead&) = delete;
    LookAhead& operator=(const LookAhead&) = delete;

    /// The answers for entry i, waiting for the workers where they are not there yet (pumping
    /// events every kPumpMs of waiting, and giving up once stop is set); empty for a folder,
    /// an answer that is no longer fresh, or when nothing looks ahead (but `handed` says
    /// whether the copies ahead took the entry, fresh or not). Entries are asked for in rising
    /// order; skipped ones are dropped.
    Found At(std::size_t i, EventPump& pump, const bool& stop);

    /// The sizes of the regular files of the whole list added up, asked of the workers at once
    /// (an entry they cannot tell adds nothing); -1 when nothing looks ahead.
    double ByteTotal(EventPump& pump);

    /// Stops the workers and waits for them; nothing is handed over after it. At() answers
    /// nothing more.
    void Finish();

private:
    static constexpr std::size_t kBatchNames = 64;
    static constexpr std::size_t kAheadBatches = 128;
    static constexpr std::uint64_t kPumpMs = 30;

    struct Batch {
        std::size_t first = 0;  // the entries [first, first + names.size())
        std::string sourceFolder, targetFolder;
        std::vector<std::string> names;
        std::vector<NameInfo> source, target;
        std::vector<char> handed;  // per name: given to the copies ahead (empty: none)
        FsStatus sourceOpened, targetOpened;  // the folders as the workers opened them
        FileInfo sourceFolderInfo, targetFolderInfo;
        bool sourceOnly = false;
        bool done = false;       // under m_mutex
        bool taken = false;      // a worker has it; under m_mutex
        std::uint64_t startedMs = 0;
        bool checked = false;    // the main loop has looked at it (seam and freshness)
        bool fresh = false;
    };

    // Tops the window up to kAheadBatches once it is down to half (or the list ends).
    void Fill();
    // The batch of files that starts at entry i (or after it), or nullptr at the list's end.
    std::unique_ptr<Batch> NextBatch(std::size_t& from, bool sourceOnly);
    void Work();
    // Asks the file system for the batch's answers (on a worker, or on the main loop's thread).
    void Answer(Batch& batch);
    std::uint64_t Now() const;
    // True when a path lookup of folder now reaches the folder the worker opened (or the
    // worker could not open it, so no answer of it is used anyway).
    bool StillThere(const std::string& folder, const FsStatus& opened, const FileInfo& info);
    // Waits until the batch is done; false when stop was set meanwhile.
    bool Await(Batch& batch, EventPump& pump, const bool* stop);

    FileSystem& m_fs;
    const ListedEntries& m_entries;
    ListedEntries::Reader m_paths;  // the main loop's thread's own
    const std::string m_source, m_target;
    LookAheadSeams m_seams;
    CopyAhead* m_copies;
    bool m_on = false;
    std::size_t m_next = 0;  // the first entry not yet in a batch

    std::mutex m_mutex;
    std::condition_variable m_work;   // a batch was added, or stop
    std::condition_variable m_ready;  // a batch is done
    std::deque<std::unique_ptr<Batch>> m_window;  // in list order; the main loop owns them
    std::deque<Batch*> m_pending;                 // not yet taken by a worker
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace quillmar
