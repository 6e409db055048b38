#include "CopyAhead.h"

#include "Path.h"
#include "TreeOps.h"

namespace quillmar {
namespace {

// Entries a worker may run ahead of the main loop, per worker: enough to keep them busy while
// the main loop copies a large file, few enough that the temporaries in flight stay small.
constexpr std::size_t kWindowPerWorker = 8;

}  // namespace

CopyAhead::CopyAhead(FileSystem& fs, Leftovers* leftovers, int workers, const ListedEntries& entries,
                     std::size_t sourceFolderLength, const std::string& targetFolder, CopyAheadRules rules)
    : m_fs(fs),
      m_leftovers(leftovers),
      m_entries(entries),
      m_sourceLength(sourceFolderLength),
      m_target(targetFolder),
      m_rules(rules),
      m_slots(kWindowPerWorker * static_cast<std::size_t>(workers > 0 ? workers : 1)) {
    for (int i = 0; i < workers; ++i) m_threads.emplace_back([this] { Work(); });
}

CopyAhead::~CopyAhead() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
    // The slots' temporaries go with them.
}

void CopyAhead::Work() {
    ListedEntries::Reader paths(m_entries);  // one per worker: readers may share a list
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_work.wait(lock, [&] {
                return m_quit || (m_next < m_entries.size() && m_next < m_taken + m_slots.size());
            });
            if (m_quit) return;
            index = m_next++;
            Slot& slot = SlotOf(index);
            slot.index = index;
            slot.done = false;
            slot.result.reset();
            // Pass the turn on while more may be claimed.
            if (m_next < m_entries.size() && m_next < m_taken + m_slots.size()) m_work.notify_one();
        }
        std::unique_ptr<PreparedCopy> result = Prepare(paths, index);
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

std::unique_ptr<PreparedCopy> CopyAhead::Take(std::size_t index) {
    std::unique_ptr<PreparedCopy> out;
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
    }
    m_work.notify_one();
    return out;
}

std::string CopyAhead::FolderForTemporary(const std::string& target) {
    std::string folder = GetPath(target);
    // Only a real folder takes it, never a link to one; the pair's target folder exists.
    while (folder.size() > m_target.size()) {
        FileInfo info;
        if (m_fs.Lstat(WithoutTrailingSeparators(folder), info) && info.type == FileType::Directory) return folder;
        folder = GetPath(WithoutTrailingSeparators(folder));
    }
    return folder.size() == m_target.size() ? folder : std::string();
}

std::unique_ptr<PreparedCopy> CopyAhead::Prepare(ListedEntries::Reader& paths, std::size_t index) {
    if (m_entries.IsFolder(index)) return nullptr;
    const std::string& item = paths.Path(index);
    auto p = std::make_unique<PreparedCopy>();
    p->source = item;
    p->target = m_target;
    if (item.size() > m_sourceLength) p->target.append(item, m_sourceLength, std::string::npos);

    // Only what the main loop will surely copy whole, from an empty start, is copied here; its
    // checks decide again when the entry comes up.
    FileInfo source;
    if (!m_fs.Lstat(item, source) || source.type != FileType::Regular || source.size > kLargestCopyAhead)
        return nullptr;
    FileInfo target;
    std::string folder;
    if (!m_fs.Lstat(p->target, target)) {
        if (!m_rules.makesNewFiles) return nullptr;
        folder = FolderForTemporary(p->target);
        if (folder.empty()) return nullptr;
    } else {
        const bool link = target.type == FileType::Symlink;
        // A larger target is replaced by a fresh copy; a smaller or equal one is compared and
        // updated in place, on the main loop.
        if (!link && !(target.type == FileType::Regular && target.size > source.size)) return nullptr;
        if (m_rules.skipNewerTargets && target.mtime > source.mtime) return nullptr;
        if (!link && (target.mode & 0200) == 0 && !m_rules.readOnlyAllowed) return nullptr;
        folder = GetPath(p->target);
    }
    if (m_quit) return nullptr;

    p->sourceBefore = source;
    std::unique_ptr<File> in;
    if (FsStatus s = m_fs.OpenRead(item, in); !s) {
        p->failedAt = PreparedCopy::Stage::OpenSource;
        p->failure = s;
        return p;
    }
    if (FileInfo opened; in->Info(opened)) p->sourceBefore = opened;
    p->writer = std::make_unique<NewFileWriter>(m_fs, m_leftovers);
    std::unique_ptr<File> out;
    if (FsStatus s = p->writer->Create(p->target, out, folder); !s) {
        (void)in->Close();
        p->failedAt = PreparedCopy::Stage::Create;
        p->failure = s;
        return p;
    }
    (void)out->Info(p->made);
    // One step, as the main loop copies a file of this size.
    const std::uint64_t size = p->sourceBefore.size;
    FsStatus s = size > 0 ? out->CopyFrom(*in, 0, size, p->copied) : FsStatus::Ok();
    if (!s) {
        p->failedAt = PreparedCopy::Stage::Copy;
        p->failure = s;
    } else {
        p->sourceAfterKnown = in->Info(p->sourceAfter).ok();
    }
    (void)in->Close();
    FsStatus closed = out->Close();
    if (!closed && !p->failed()) {
        p->failedAt = PreparedCopy::Stage::Close;
        p->failure = closed;
    }
    // A whole copy of a source that stayed as it was gets the owner, bits and date the main
    // loop would give it, the date last: the main loop's commit is then the rename alone. Any
    // other ending is left to the main loop, which decides it as it always does.
    const FileInfo& after = p->sourceAfter;
    if (!p->failed() && p->copied == size && p->sourceAfterKnown && after.size == size &&
        after.mtimeNs == p->sourceBefore.mtimeNs && !m_quit) {
        p->writer->SetSource(p->sourceBefore);
        if (p->writer->Finish(p->sourceBefore.mode, p->sourceBefore.mtime, p->made))
            p->finishedKnown = m_fs.Lstat(p->writer->temporary(), p->finished).ok();
    }
    return p;
}

}  // namespace quillmar
