// The removal pass's trash moves, prepared by worker threads a little ahead of the main loop.
// Each worker takes the next entry of the target's list and, when it looks like an extra the
// loop will move to the trash (no counterpart in the source, a file or a link, not read-only),
// has the trash write its info file (Trash::Prepare). The main loop takes the preparations in
// list order and decides as it always does; one it does not use is dropped and takes away
// what it made. Workers never touch the view, the log, the dialogs or the pump.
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
#include "Trash.h"

namespace quillmar {

class RemovalAhead {
public:
    /// Starts `workers` threads over entries (the target's list: items below the first
    /// targetLength characters, whose counterparts are the same places below source). fs must
    /// be ThreadSafe() and trash PreparesAhead().
    RemovalAhead(FileSystem& fs, Trash& trash, int workers, const ListedEntries& entries, const std::string& source,
                 std::size_t targetLength);
    /// Stops the workers, waits for them and drops every preparation not taken.
    ~RemovalAhead();
    RemovalAhead(const RemovalAhead&) = delete;
    RemovalAhead& operator=(const RemovalAhead&) = delete;

    /// The preparation for entry index (0-based), or null; waits for one under way. Called for
    /// every entry, in order; an entry no worker has begun yet is left to the main loop.
    std::unique_ptr<TrashPreparation> Take(std::size_t index);

private:
    struct Slot {
        std::size_t index = static_cast<std::size_t>(-1);
        bool done = false;
        std::unique_ptr<TrashPreparation> result;
    };
    void Work();
    std::unique_ptr<TrashPreparation> Prepare(ListedEntries::Reader& paths, std::size_t index);
    Slot& SlotOf(std::size_t index) { return m_slots[index % m_slots.size()]; }

    FileSystem& m_fs;
    Trash& m_trash;
    const ListedEntries& m_entries;
    const std::string m_source;
    const std::size_t m_targetLength;

    std::mutex m_mutex;
    std::condition_variable m_work;   // workers: an entry may be claimed, or quit
    std::condition_variable m_ready;  // the main loop: the slot it waits for is done
    std::vector<Slot> m_slots;        // a window of entries ahead of the main loop
    std::size_t m_next = 0;           // the next entry to claim
    std::size_t m_taken = 0;          // entries the main loop has taken
    bool m_mainWaits = false;
    int m_idle = 0;                   // workers waiting for a free slot
    std::atomic<bool> m_quit{false};
    std::vector<std::thread> m_threads;
};

}  // namespace quillmar
