// The copies of new files (and other whole-file copies: the fresh copy of a larger target, a
// file replacing a link) on worker threads, a little ahead of the main loop. Each worker takes
// the next entry of the list, checks it, and copies a small source file that the main loop will
// copy whole into a temporary name (NewFileWriter: noted as a leftover before it is made,
// owner-only). The main loop takes the results in list order (Take), decides as it always does
// and commits or drops each; nothing a worker does is visible until then. Workers never touch
// the view, the log, the dialogs or the pump.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileSystem.h"
#include "ListedEntries.h"
#include "PreparedCopy.h"

namespace quillmar {

class Leftovers;

/// Sources up to this size are copied by workers: larger ones show their progress on the main
/// display while the main loop copies them, as before.
inline constexpr std::uint64_t kLargestCopyAhead = 1000000;

struct CopyAheadRules {
    bool makesNewFiles = true;     // false for Update, which only refreshes existing targets
    bool skipNewerTargets = false;  // "do not update a newer target"
    bool readOnlyAllowed = false;  // a read-only target may be replaced
};

class CopyAhead {
public:
    /// Starts `workers` threads over entries (the pair's list; files below sourceFolder, which
    /// go to the same place below targetFolder). fs must be ThreadSafe().
    CopyAhead(FileSystem& fs, Leftovers* leftovers, int workers, const ListedEntries& entries,
              std::size_t sourceFolderLength, const std::string& targetFolder, CopyAheadRules rules);
    /// Stops the workers, waits for them and removes every temporary not taken.
    ~CopyAhead();
    CopyAhead(const CopyAhead&) = delete;
    CopyAhead& operator=(const CopyAhead&) = delete;

    /// The worker's copy of entry index (0-based), or null when none was made; waits for a copy
    /// under way. Called for every entry, in order; an entry no worker has begun yet is left
    /// to the main loop.
    std::unique_ptr<PreparedCopy> Take(std::size_t index);

private:
    struct Slot {
        std::size_t index = static_cast<std::size_t>(-1);
        bool done = false;
        std::unique_ptr<PreparedCopy> result;
    };
    void Work();
    std::unique_ptr<PreparedCopy> Prepare(ListedEntries::Reader& paths, std::size_t index);
    // The folder the temporary of a new target goes to: the target's own when it exists, else
    // the nearest one above it (at worst the target folder). "" when none can be found.
    std::string FolderForTemporary(const std::string& target);
    Slot& SlotOf(std::size_t index) { return m_slots[index % m_slots.size()]; }

    FileSystem& m_fs;
    Leftovers* m_leftovers;
    const ListedEntries& m_entries;
    const std::size_t m_sourceLength;
    const std::string m_target;
    const CopyAheadRules m_rules;

    std::mutex m_mutex;
    std::condition_variable m_work;   // workers: an entry may be claimed, or quit
    std::condition_variable m_ready;  // the main loop: the slot it waits for is done
    std::vector<Slot> m_slots;        // a window of entries ahead of the main loop
    std::size_t m_next = 0;           // the next entry to claim
    std::size_t m_taken = 0;          // entries the main loop has taken
    bool m_mainWaits = false;
    std::atomic<bool> m_quit{false};
    std::vector<std::thread> m_threads;
};

}  // namespace quillmar
