#include "RemovalAhead.h"

#include <cerrno>

#include "Path.h"
#include "TreeOps.h"

namespace quillmar {
namespace {

// Entries the workers may run ahead of the main loop: enough to keep them busy, few enough
// that the info files in flight stay few.
constexpr std::size_t kWindow = 64;

}  // namespace

RemovalAhead::RemovalAhead(FileSystem& fs, Trash& trash, int workers, const ListedEntries& entries,
                           const std::string& source, std::size_t targetLength)
    : m_fs(fs), m_trash(trash), m_entries(entries), m_source(source), m_targetLength(targetLength), m_slots(kWindow) {
    for (int i = 0; i < workers; ++i) m_threads.emplace_back([this] { Work(); });
}

RemovalAhead::~RemovalAhead() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
    // The slots' preparations go with them.
}

void RemovalAhead::Work() {
    ListedEntries::Reader paths(m_entries);  // one per worker: readers may share a list
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_idle;
            m_work.wait(lock, [&] {
                return m_quit || (m_next < m_entries.size() && m_next < m_taken + m_slots.size());
            });
            --m_idle;
            if (m_quit) return;
            index = m_next++;
            Slot& slot = SlotOf(index);
            slot.index = index;
            slot.done = false;
            slot.result.reset();
            if (m_next < m_entries.size() && m_next < m_taken + m_slots.size()) m_work.notify_one();
        }
        std::unique_ptr<TrashPreparation> result = Prepare(paths, index);
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Slot& slot = SlotOf(index);
            slot.result = std::move(result);
            slot.done = true;
            wake = m_mainWaits;
        }
        if (wake) m_ready.notify_one();
    }
}

std::unique_ptr<TrashPreparation> RemovalAhead::Take(std::size_t index) {
    std::unique_ptr<TrashPreparation> out;
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (index >= m_next) {
            // No worker has begun it: the main loop does it itself, and the workers go on after it.
            m_next = index + 1;
        } else {
            Slot& slot = SlotOf(index);
            m_mainWaits = true;
            m_ready.wait(lock, [&] { return slot.index == index && slot.done; });
            m_mainWaits = false;
            out = std::move(slot.result);
        }
        m_taken = index + 1;
        // An idle worker is woken once half the window is free again, not for every entry.
        wake = m_idle > 0 && m_next < m_entries.size() && m_taken + m_slots.size() - m_next >= m_slots.size() / 2;
    }
    if (wake) m_work.notify_one();
    return out;
}

std::unique_ptr<TrashPreparation> RemovalAhead::Prepare(ListedEntries::Reader& paths, std::size_t index) {
    if (m_quit || m_entries.IsFolder(index)) return nullptr;
    const std::string& item = paths.Path(index);
    std::string counterpart = m_source;
    if (item.size() > m_targetLength) counterpart.append(item, m_targetLength, std::string::npos);
    // Only what the main loop will surely move to the trash; its own checks decide again when
    // the entry comes up.
    FileInfo there;
    const FsStatus s = m_fs.Lstat(WithoutTrailingSeparators(counterpart), there);
    if (s || (s.error.value() != ENOENT && s.error.value() != ENOTDIR)) return nullptr;
    FileInfo info;
    if (!m_fs.Lstat(item, info)) return nullptr;
    const bool movable =
        info.type == FileType::Symlink || (info.type == FileType::Regular && (info.mode & 0200) != 0);
    return movable ? m_trash.Prepare(item, info) : nullptr;
}

}  // namespace quillmar
