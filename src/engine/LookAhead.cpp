#include "LookAhead.h"

#include <chrono>
#include <system_error>

#include "CopyAhead.h"

namespace quillmar {

LookAhead::LookAhead(FileSystem& fs, const ListedEntries& entries, const std::string& source,
                     const std::string& target, int workers, LookAheadSeams seams, CopyAhead* copies)
    : m_fs(fs), m_entries(entries), m_paths(entries), m_source(source), m_target(target),
      m_seams(std::move(seams)), m_copies(copies) {
    if (workers < 1 || entries.empty() || !m_fs.LstatsNamesAside()) return;
    try {
        for (int i = 0; i < workers; ++i) m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had (a process limit): the threads that started do the work.
    }
    m_on = !m_threads.empty();
}

LookAhead::~LookAhead() { Finish(); }

void LookAhead::Finish() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
    m_threads.clear();
    m_on = false;
}

std::uint64_t LookAhead::Now() const {
    if (m_seams.tickMs) return m_seams.tickMs();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool LookAhead::StillThere(const std::string& folder, const FsStatus& opened, const FileInfo& info) {
    if (!opened) return true;
    FileInfo now;
    return m_fs.Stat(folder, now) && now.device == info.device && now.inode == info.inode;
}

std::unique_ptr<LookAhead::Batch> LookAhead::NextBatch(std::size_t& from, bool sourceOnly) {
    const std::size_t n = m_entries.size();
    // The next file below the source: folders are asked for by the passes themselves.
    while (from < n) {
        if (!m_entries.IsFolder(from)) {
            const std::string& e = m_paths.Path(from);
            if (e.size() > m_source.size() && e.starts_with(m_source)) break;
        }
        ++from;
    }
    if (from >= n) return nullptr;
    auto batch = std::make_unique<Batch>();
    batch->first = from;
    batch->sourceOnly = sourceOnly;
    const std::string head = m_paths.Path(from);
    const std::size_t cut = head.rfind('/') + 1;
    batch->sourceFolder.assign(head, 0, cut);
    if (!sourceOnly) batch->targetFolder.assign(m_target).append(head, m_source.size(), cut - m_source.size());
    // The files right after it in the same folder (the list keeps a folder's files together).
    while (from < n && batch->names.size() < kBatchNames && !m_entries.IsFolder(from)) {
        const std::string& e = m_paths.Path(from);
        if (e.size() <= cut || e.compare(0, cut, head, 0, cut) != 0 || e.find('/', cut) != std::string::npos) break;
        batch->names.emplace_back(e, cut);
        ++from;
    }
    return batch;
}

void LookAhead::Fill() {
    // Refilled by halves: a worker woken for every single batch would spend its time waking
    // up, and the main loop would wait for it.
    if (m_window.size() > kAheadBatches / 2) return;
    std::size_t added = 0;
    while (m_window.size() < kAheadBatches) {
        std::unique_ptr<Batch> batch = NextBatch(m_next, false);
        if (!batch) break;
        std::lock_guard lock(m_mutex);
        m_pending.push_back(batch.get());
        m_window.push_back(std::move(batch));
        ++added;
    }
    if (added > 0) m_work.notify_all();
}

void LookAhead::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_stop || !m_pending.empty(); });
        if (m_stop) return;
        Batch& batch = *m_pending.front();
        m_pending.pop_front();
        batch.taken = true;
        lock.unlock();
        Answer(batch);
        lock.lock();
        batch.done = true;
        m_ready.notify_all();
    }
}

void LookAhead::Answer(Batch& batch) {
    // Stamped before the first answer, so an answer is at least as fresh as its stamp.
    batch.startedMs = Now();
    batch.sourceOpened = m_fs.LstatNames(batch.sourceFolder, batch.names, batch.source, batch.sourceFolderInfo);
    if (batch.sourceOnly) return;
    batch.targetOpened = m_fs.LstatNames(batch.targetFolder, batch.names, batch.target, batch.targetFolderInfo);
    // The copies ahead learn of their files now, a batch at a time, and never hear of the
    // files that need no copy.
    if (m_copies) m_copies->HandOver(batch.first, batch.source, batch.target, batch.handed);
}

bool LookAhead::Await(Batch& batch, EventPump& pump, const bool* stop) {
    std::unique_lock lock(m_mutex);
    if (!batch.taken) {
        // No worker has come to it yet (a busy machine): the loop answers it itself rather
        // than wait for one to wake up.
        std::erase(m_pending, &batch);
        batch.taken = true;
        lock.unlock();
        Answer(batch);
        lock.lock();
        batch.done = true;
        return true;
    }
    while (!batch.done) {
        if (m_ready.wait_for(lock, std::chrono::milliseconds(kPumpMs), [&] { return batch.done; })) break;
        // A slow disk keeps the window alive, and Escape reaches the run.
        lock.unlock();
        pump.PumpEvents();
        lock.lock();
        if (stop && *stop && !batch.done) return false;
    }
    return true;
}

LookAhead::Found LookAhead::At(std::size_t i, EventPump& pump, const bool& stop) {
    if (!m_on) return {};
    // Batches the loop has passed (a blocked folder's files, a stop) are dropped; one that a
    // worker is still on is waited for, as the worker writes into it.
    for (;;) {
        while (!m_window.empty() && m_window.front()->first + m_window.front()->names.size() <= i) {
            Batch* front = m_window.front().get();
            {
                std::unique_lock lock(m_mutex);
                if (!front->taken) {
                    std::erase(m_pending, front);
                    front->done = true;
                }
                m_ready.wait(lock, [&] { return front->done; });
            }
            m_window.pop_front();
        }
        Fill();
        if (m_window.empty() || m_window.front()->first + m_window.front()->names.size() > i) break;
    }
    if (m_window.empty() || m_window.front()->first > i) return {};
    Batch& batch = *m_window.front();
    const std::size_t k = i - batch.first;
    if (!batch.checked) {
        if (!Await(batch, pump, &stop)) return {};
        batch.checked = true;
        if (m_seams.beforeUse) m_seams.beforeUse(batch.first, batch.names.size());
        batch.fresh = Now() - batch.startedMs <= kFreshMs &&
                      StillThere(batch.sourceFolder, batch.sourceOpened, batch.sourceFolderInfo) &&
                      StillThere(batch.targetFolder, batch.targetOpened, batch.targetFolderInfo);
    }
    const bool handed = !batch.handed.empty() && batch.handed[k] != 0;
    if (!batch.fresh) return {nullptr, nullptr, handed};
    return {&batch.source[k], &batch.target[k], handed};
}

double LookAhead::ByteTotal(EventPump& pump) {
    if (!m_on) return -1;
    double total = 0;
    std::size_t next = 0;
    std::deque<std::unique_ptr<Batch>> window;
    for (;;) {
        std::size_t added = 0;
        while (window.size() <= kAheadBatches / 2 || (added > 0 && window.size() < kAheadBatches)) {
            std::unique_ptr<Batch> batch = NextBatch(next, true);
            if (!batch) break;
            std::lock_guard lock(m_mutex);
            m_pending.push_back(batch.get());
            window.push_back(std::move(batch));
            ++added;
        }
        if (added > 0) m_work.notify_all();
        if (window.empty()) break;
        Batch& batch = *window.front();
        (void)Await(batch, pump, nullptr);
        for (const NameInfo& answer : batch.source) {
            if (!answer.error && answer.info.type == FileType::Regular) total += static_cast<double>(answer.info.size);
        }
        window.pop_front();
    }
    return total;
}

}  // namespace quillmar
