#include "CopyAhead.h"

#include <cerrno>
#include <system_error>

#include "Path.h"
#include "TreeOps.h"

namespace quillmar {
namespace {

// Copies a worker may have made or begun ahead of the main loop, per worker: enough to keep
// them busy while the main loop copies a large file, few enough that the temporaries in
// flight stay small.
constexpr std::size_t kInFlightPerWorker = 8;

}  // namespace

CopyAhead::CopyAhead(FileSystem& fs, Leftovers* leftovers, int workers, const ListedEntries& entries,
                     std::size_t sourceFolderLength, const std::string& targetFolder, CopyAheadRules rules)
    : m_fs(fs),
      m_leftovers(leftovers),
      m_entries(entries),
      m_sourceLength(sourceFolderLength),
      m_target(targetFolder),
      m_rules(rules),
      m_mostInFlight(kInFlightPerWorker * static_cast<std::size_t>(workers > 0 ? workers : 1)) {
    if (m_rules.foldersOfTheirOwn) {
        for (int i = 0; i < workers; ++i) m_ownFolders.push_back(std::make_unique<NewFileWriter>(fs, leftovers));
        m_ownFolderTried.assign(m_ownFolders.size(), 0);
    }
    try {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this, i] { Work(static_cast<std::size_t>(i)); });
    } catch (const std::system_error&) {
        // No thread to be had (a process limit): the threads that started do the work, and
        // with none nothing is handed over.
    }
}

CopyAhead::~CopyAhead() { (void)End(); }

std::vector<CopyAhead::LeftFolder> CopyAhead::End() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
    // The slots' temporaries go, then the folders that held them, with any name a sweep could
    // not remove.
    m_slots.clear();
    std::vector<LeftFolder> failed;
    // One not found is among them: it may be gone with its mount, and back with it later.
    for (std::unique_ptr<NewFileWriter>& folder : m_ownFolders) {
        Path made = folder->temporary();
        if (FsStatus s = folder->Discard(); !s) failed.push_back({std::move(made), std::move(s)});
    }
    return failed;
}

std::string CopyAhead::OwnFolder(std::size_t worker, const std::string& item) {
    if (worker >= m_ownFolders.size()) return {};
    NewFileWriter& folder = *m_ownFolders[worker];
    if (folder.active()) return folder.temporary() + kPathSeparator;
    // Tried once: where it cannot be made, the temporaries go beside their targets.
    if (m_ownFolderTried[worker]) return {};
    m_ownFolderTried[worker] = 1;
    // Never a name the source holds: the main loop would copy that item into the folder, and
    // it would go with the folder at the end.
    const std::string sourceFolder = item.substr(0, m_sourceLength);
    auto listed = [&](const Path& candidate) {
        FileInfo info;
        return m_fs.Lstat(sourceFolder + GetFileName(candidate), info).ok();
    };
    if (!folder.CreateFolder(m_target + "copies-" + std::to_string(worker), listed)) return {};
    return folder.temporary() + kPathSeparator;
}

bool CopyAhead::NeedsWholeCopy(const NameInfo& source, const NameInfo& target) const {
    const FileInfo& s = source.info;
    if (source.error || s.type != FileType::Regular || s.size > kLargestCopyAhead) return false;
    // Nothing there (its folder may be missing too): a new file, unless only existing targets
    // are refreshed. Anything else the look-ahead could not tell is the main loop's business.
    if (target.error) return m_rules.makesNewFiles && target.error == std::errc::no_such_file_or_directory;
    const FileInfo& t = target.info;
    const bool link = t.type == FileType::Symlink;
    // A larger target is replaced by a fresh copy; a smaller or equal one is compared and
    // updated in place, on the main loop (as is an up-to-date one: it needs nothing).
    if (!link && !(t.type == FileType::Regular && t.size > s.size)) return false;
    if (m_rules.skipNewerTargets && t.mtime > s.mtime) return false;
    if (!link && (t.mode & 0200) == 0 && !m_rules.readOnlyAllowed) return false;
    return true;
}

void CopyAhead::HandOver(std::size_t first, const std::vector<NameInfo>& source,
                         const std::vector<NameInfo>& target, std::vector<char>& handed) {
    handed.clear();
    if (m_threads.empty()) return;
    std::vector<Handed> picked;
    for (std::size_t k = 0; k < source.size() && k < target.size(); ++k) {
        if (NeedsWholeCopy(source[k], target[k]))
            picked.push_back({first + k, target[k].error == std::errc::no_such_file_or_directory});
    }
    if (picked.empty()) return;
    std::size_t added = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_quit) return;
        handed.assign(source.size(), 0);
        // Batches may be answered out of order: the queue stays in list order, so the copiers
        // go for the entries the main loop reaches first. Mostly this appends.
        auto at = m_queue.end();
        while (at != m_queue.begin() && (at - 1)->index > picked.front().index) --at;
        std::size_t from = 0;
        while (from < picked.size() && picked[from].index < m_passed) ++from;
        for (std::size_t k = from; k < picked.size(); ++k) {
            while (at != m_queue.end() && at->index < picked[k].index) ++at;
            at = m_queue.insert(at, picked[k]) + 1;
            handed[picked[k].index - first] = 1;
            ++added;
        }
    }
    if (added > 1) {
        m_work.notify_all();
    } else if (added == 1) {
        m_work.notify_one();
    }
}

void CopyAhead::Work(std::size_t worker) {
    ListedEntries::Reader paths(m_entries);  // one per worker: readers may share a list
    std::vector<std::pair<Path, Path>> swept;
    for (;;) {
        Handed next;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_work.wait(lock, [&] {
                return m_quit || !m_swept.empty() || (!m_queue.empty() && m_slots.size() < m_mostInFlight);
            });
            if (!m_swept.empty()) {
                swept.swap(m_swept);
                lock.unlock();
                // A name left here goes with the folder at the end of the pass.
                for (const auto& [temporary, placed] : swept) (void)m_fs.DropFirstName(temporary, placed);
                swept.clear();
                continue;
            }
            if (m_quit) return;
            next = m_queue.front();
            m_queue.pop_front();
            m_slots[next.index];
        }
        const std::size_t index = next.index;
        std::unique_ptr<PreparedCopy> result = Prepare(paths, next, OwnFolder(worker, paths.Path(next.index)));
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Slot& slot = m_slots[index];
            slot.result = std::move(result);
            slot.done = true;
            wake = m_mainWaits;
        }
        if (wake) m_ready.notify_one();
    }
}

std::unique_ptr<PreparedCopy> CopyAhead::Take(std::size_t index) {
    std::unique_ptr<PreparedCopy> out;
    std::vector<std::unique_ptr<PreparedCopy>> dropped;  // removed once the lock is let go
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_passed = index + 1;
        // Not begun: the main loop does it itself, and the workers go on after it.
        while (!m_queue.empty() && m_queue.front().index <= index) m_queue.pop_front();
        // Copies of entries the loop went past (a blocked folder's files); one still under
        // way is dropped by a later call, or at the end.
        for (auto it = m_slots.begin(); it != m_slots.end() && it->first < index;) {
            if (!it->second.done) {
                ++it;
                continue;
            }
            dropped.push_back(std::move(it->second.result));
            it = m_slots.erase(it);
        }
        if (auto it = m_slots.find(index); it != m_slots.end()) {
            m_mainWaits = true;
            m_ready.wait(lock, [&] { return it->second.done; });
            m_mainWaits = false;
            out = std::move(it->second.result);
            m_slots.erase(it);
        }
    }
    m_work.notify_one();
    return out;
}

void CopyAhead::Sweep(Path temporary, Path placed) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_swept.emplace_back(std::move(temporary), std::move(placed));
    }
    m_work.notify_one();
}

std::string CopyAhead::FolderForTemporary(std::string folder) {
    // Only a real folder takes it, never a link to one; the pair's target folder exists.
    while (folder.size() > m_target.size()) {
        FileType type = FileType::None;
        if (m_fs.TypeOf(WithoutTrailingSeparators(folder), false, type) && type == FileType::Directory) return folder;
        folder = GetPath(WithoutTrailingSeparators(folder));
    }
    return folder.size() == m_target.size() ? folder : std::string();
}

std::unique_ptr<PreparedCopy> CopyAhead::Prepare(ListedEntries::Reader& paths, const Handed& handed,
                                                 const std::string& ownFolder) {
    const std::size_t index = handed.index;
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
    // Where the look-ahead found nothing at the target, the copy goes on from there: the main
    // loop's rename refuses a name taken since. Otherwise the target's folder first: where it
    // is missing, so is the target. On a network mount each look spared is a round trip (a name
    // that is not there is never held there).
    const std::string targetFolder = GetPath(p->target);
    bool folderMissing = false;
    if (!handed.targetMissing && targetFolder.size() > m_target.size()) {
        FileType type = FileType::None;
        FsStatus s = m_fs.TypeOf(WithoutTrailingSeparators(targetFolder), false, type);
        folderMissing = !s && s.error == std::errc::no_such_file_or_directory;
    }
    FileInfo target;
    std::string folder;
    FsStatus looked = handed.targetMissing || folderMissing ? FsStatus::Fail(ENOENT, FsOp::Stat, p->target)
                                                             : m_fs.Lstat(p->target, target);
    if (!looked) {
        if (!m_rules.makesNewFiles) return nullptr;
        p->targetMissing = looked.error == std::errc::no_such_file_or_directory;
        folder = !ownFolder.empty() ? ownFolder
                                    : FolderForTemporary(folderMissing ? GetPath(WithoutTrailingSeparators(targetFolder))
                                                                       : targetFolder);
        if (folder.empty()) return nullptr;
    } else {
        const bool link = target.type == FileType::Symlink;
        // A larger target is replaced by a fresh copy; a smaller or equal one is compared and
        // updated in place, on the main loop.
        if (!link && !(target.type == FileType::Regular && target.size > source.size)) return nullptr;
        if (m_rules.skipNewerTargets && target.mtime > source.mtime) return nullptr;
        if (!link && (target.mode & 0200) == 0 && !m_rules.readOnlyAllowed) return nullptr;
        folder = ownFolder.empty() ? GetPath(p->target) : ownFolder;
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
    // A temporary waits among the target's items for the main loop: never under a name the
    // source holds (".a.quillmar-tmp-1" beside "a"), which the main loop would take for that
    // item's target, and the temporary's removal would take the copy with it.
    const std::string sourceFolder = item.substr(0, m_sourceLength);
    auto listed = [&](const Path& candidate) {
        FileInfo info;
        return candidate.size() > m_target.size() &&
               m_fs.Lstat(sourceFolder + candidate.substr(m_target.size()), info).ok();
    };
    const bool inOwnFolder = !ownFolder.empty() && folder == ownFolder;
    if (FsStatus s = p->writer->Create(p->target, out, folder, inOwnFolder,
                                       inOwnFolder ? std::function<bool(const Path&)>{} : listed);
        !s) {
        (void)in->Close();
        // The copier's own folder may be gone (removed from another machine, say): that tells
        // nothing of the target's place, and the main loop makes the copy itself.
        if (folder == ownFolder) return nullptr;
        p->failedAt = PreparedCopy::Stage::Create;
        p->failure = s;
        return p;
    }
    if (folder == ownFolder) p->writer->SweepTo(this);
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
    // A whole copy of a source that stayed as it was gets the owner, bits and date the main
    // loop would give it, the owner and bits through the open file, the date last: the main
    // loop's commit is then the rename alone. Any other ending is left to the main loop, which
    // decides it as it always does.
    const FileInfo& after = p->sourceAfter;
    auto whole = [&] {
        return !p->failed() && p->copied == size && p->sourceAfterKnown && after.size == size &&
               after.mtimeNs == p->sourceBefore.mtimeNs && !m_quit;
    };
    if (whole()) {
        p->writer->SetSource(p->sourceBefore);
        p->writer->SettleOpen(*out, p->sourceBefore.mode);
    }
    FsStatus closed = out->Close();
    if (!closed && !p->failed()) {
        p->failedAt = PreparedCopy::Stage::Close;
        p->failure = closed;
    }
    if (whole()) {
        p->writer->SetSource(p->sourceBefore);
        if (p->writer->Finish(p->sourceBefore.mode, p->sourceBefore.mtime, p->made))
            p->finishedKnown = m_fs.Lstat(p->writer->temporary(), p->finished).ok();
    }
    return p;
}

}  // namespace quillmar
