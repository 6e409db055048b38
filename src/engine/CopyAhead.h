// The copies of new files (and other whole-file copies: the fresh copy of a larger target, a
// file replacing a link) on worker threads, a little ahead of the main loop. The look-ahead
// hands over, a batch at a time, the entries its answers show the main loop will copy whole
// from an empty start (HandOver); the copiers check each again and copy a small source into a
// temporary name (NewFileWriter: noted as a leftover before it is made, owner-only). An entry
// that needs nothing, or an update in place, never reaches them, so a pass with little to copy
// costs what the look-ahead costs. The main loop takes a handed entry's copy when the entry
// comes up (Take), decides as it always does and commits or drops it; nothing a worker does is
// visible until then. Workers never touch the view, the log, the dialogs or the pump. On a
// mount without RENAME_NOREPLACE the commit gives the copy its final name as a second one,
// and the copiers remove the first (Sweep): a round trip less on the main loop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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
    // Each copier writes into a temporary folder of its own in the target folder. Where each
    // call is a round trip (a network mount), a folder's lock is held for the whole trip: the
    // copiers' creates would hold up the main loop's renames in the folder they go to.
    bool foldersOfTheirOwn = false;
};

class CopyAhead final : public TemporarySweep {
public:
    /// Starts `workers` threads over entries (the pair's list; files below sourceFolder, which
    /// go to the same place below targetFolder). fs must be ThreadSafe().
    CopyAhead(FileSystem& fs, Leftovers* leftovers, int workers, const ListedEntries& entries,
              std::size_t sourceFolderLength, const std::string& targetFolder, CopyAheadRules rules);
    /// Stops the workers, waits for them and removes every temporary not taken, then the
    /// copiers' own folders: the folders that may stay (left with something in it, or not
    /// found, which a mount gone away shows too), and why, for the caller. Once; the
    /// destructor does it too, without a word.
    struct LeftFolder {
        Path folder;
        FsStatus why;
    };
    std::vector<LeftFolder> End();
    ~CopyAhead();
    CopyAhead(const CopyAhead&) = delete;
    CopyAhead& operator=(const CopyAhead&) = delete;

    /// The look-ahead's answers for the entries [first, first + source.size()): those that a
    /// whole-file copy will serve go to the copiers at once, under one lock, and are marked in
    /// handed (one flag per entry; left empty when none is). Any thread; an entry the main
    /// loop has passed already is left out.
    void HandOver(std::size_t first, const std::vector<NameInfo>& source, const std::vector<NameInfo>& target,
                  std::vector<char>& handed);

    /// The worker's copy of a handed entry index (0-based), or null when none was made; waits
    /// for a copy under way. Called in rising order; an entry no worker has begun yet is left
    /// to the main loop, and the copies of entries passed over are dropped.
    std::unique_ptr<PreparedCopy> Take(std::size_t index);

    /// A temporary in a copier's own folder whose file the main loop placed under its final
    /// name as a second name: a copier removes this name between its copies. Any thread.
    void Sweep(Path temporary, Path placed) override;

private:
    struct Handed {
        std::size_t index = 0;
        bool targetMissing = false;  // the look-ahead found nothing at the target's name
    };
    struct Slot {
        bool done = false;
        std::unique_ptr<PreparedCopy> result;
    };
    void Work(std::size_t worker);
    // Whether the answers show a copy the main loop will make whole, of a source small
    // enough for a worker.
    bool NeedsWholeCopy(const NameInfo& source, const NameInfo& target) const;
    std::unique_ptr<PreparedCopy> Prepare(ListedEntries::Reader& paths, const Handed& handed,
                                          const std::string& ownFolder);
    // The worker's own folder for its temporaries, made at its first use; "" when there is none
    // (nor where the source holds an item of its name). item: any listed path.
    std::string OwnFolder(std::size_t worker, const std::string& item);
    // The folder the temporary of a new target goes to: folder (the target's own) when it
    // exists, else the nearest one above it (at worst the target folder). "" when none can be
    // found.
    std::string FolderForTemporary(std::string folder);

    FileSystem& m_fs;
    Leftovers* m_leftovers;
    const ListedEntries& m_entries;
    const std::size_t m_sourceLength;
    const std::string m_target;
    const CopyAheadRules m_rules;
    const std::size_t m_mostInFlight;  // copies made or under way that the main loop has not taken

    std::mutex m_mutex;
    std::condition_variable m_work;   // workers: an entry was handed over, a copy taken, or quit
    std::condition_variable m_ready;  // the main loop: the copy it waits for is done
    std::deque<Handed> m_queue;  // handed over, not begun, in rising order
    std::vector<std::pair<Path, Path>> m_swept;  // temporaries to remove, and where they were placed
    std::map<std::size_t, Slot> m_slots;  // begun by a worker, not yet taken
    std::size_t m_passed = 0;         // entries below this the main loop has gone by
    bool m_mainWaits = false;
    std::atomic<bool> m_quit{false};
    std::vector<std::thread> m_threads;
    // One per worker, touched by that worker only until the workers are gone.
    std::vector<std::unique_ptr<NewFileWriter>> m_ownFolders;
    std::vector<char> m_ownFolderTried;
};

}  // namespace quillmar
