#include "FolderReadAhead.h"

#include <algorithm>
#include <system_error>

namespace quillmar {

struct FolderReadAhead::Folder {
    std::string path;                  // with the separator
    std::vector<std::uint32_t> place;  // the entry indexes from the top down to it: the walk's order
    // Under m_mutex.
    enum class State { Idle, Queued, Reading, Read, Dropped } state = State::Idle;
    FsStatus status;
    FolderRead read;
    // Its subfolders that may be read ahead, in the walk's order; set by whoever read it, then
    // left to the walk.
    std::vector<Handle> below;
    // The walk's own.
    std::size_t nextBelow = 0;
};

bool FolderReadAhead::ByPlace::operator()(const Handle& a, const Handle& b) const {
    return std::lexicographical_compare(a->place.begin(), a->place.end(), b->place.begin(), b->place.end());
}

FolderReadAhead::FolderReadAhead(FileSystem& fs, int workers, Searches searches, const LookAheadSeams& seams)
    : m_fs(fs), m_searches(std::move(searches)), m_beforeUse(seams.beforeFolder),
      m_settledNs(seams.folderSettledNs >= 0 ? seams.folderSettledNs : kSettledNs) {
    try {
        for (int i = 0; i < workers; ++i) m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had (a process limit): the threads that started do the work.
    }
    m_on = !m_threads.empty();
}

FolderReadAhead::~FolderReadAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
}

FolderReadAhead::Handle FolderReadAhead::Top(const std::string& path) {
    if (!m_on) return nullptr;
    // Read by the walk itself, which asks for it at once.
    auto top = std::make_shared<Folder>();
    top->path = path;
    return top;
}

FolderReadAhead::Handle FolderReadAhead::Child(const Handle& parent, std::size_t index, std::string_view name) {
    if (!m_on || !parent) return nullptr;
    const std::vector<Handle>& below = parent->below;
    while (parent->nextBelow < below.size() && below[parent->nextBelow]->place.back() < index) ++parent->nextBelow;
    if (parent->nextBelow < below.size() && below[parent->nextBelow]->place.back() == index)
        return below[parent->nextBelow++];
    // Not read ahead (its type was unknown to the listing, say): the walk reads it itself.
    auto made = std::make_shared<Folder>();
    made->path.reserve(parent->path.size() + name.size() + 1);
    made->path.append(parent->path).append(name).push_back('/');
    made->place = parent->place;
    made->place.push_back(static_cast<std::uint32_t>(index));
    return made;
}

FsStatus FolderReadAhead::ReadHere(const std::string& path, FolderRead& read) {
    FsStatus s = m_fs.ReadFolder(path, read);
    if (s) {
        std::sort(read.entries.begin(), read.entries.end(),
                  [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    }
    return s;
}

std::vector<FolderReadAhead::Handle> FolderReadAhead::Below(const Folder& folder, const FolderRead& read) const {
    std::vector<Handle> out;
    std::string path;
    for (std::size_t i = 0; i < read.entries.size(); ++i) {
        const DirEntry& e = read.entries[i];
        if (e.type != FileType::Directory) continue;
        path.assign(folder.path).append(e.name).push_back('/');
        if (!m_searches(path, e.name)) continue;
        auto sub = std::make_shared<Folder>();
        sub->path = path;
        sub->place.reserve(folder.place.size() + 1);
        sub->place = folder.place;
        sub->place.push_back(static_cast<std::uint32_t>(i));
        out.push_back(std::move(sub));
    }
    return out;
}

void FolderReadAhead::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_stop || (!m_queued.empty() && m_held < kMostHeld); });

        if (m_stop) return;
        Handle folder = *m_queued.begin();
        m_queued.erase(m_queued.begin());
        folder->state = Folder::State::Reading;
        lock.unlock();
        FolderRead read;
        const FsStatus s = ReadHere(folder->path, read);
        std::vector<Handle> below;
        if (s) below = Below(*folder, read);
        lock.lock();
        if (folder->state == Folder::State::Dropped) {
            m_ready.notify_all();
            continue;
        }
        folder->status = s;
        m_held += 1 + read.entries.size();
        folder->read = std::move(read);
        folder->state = Folder::State::Read;
        const bool more = !below.empty();
        for (Handle& sub : below) {
            sub->state = Folder::State::Queued;
            m_queued.insert(sub);
        }
        folder->below = std::move(below);
        m_ready.notify_all();
        if (more) m_work.notify_all();
    }
}

void FolderReadAhead::DropLocked(const Handle& folder) {
    switch (folder->state) {
        case Folder::State::Queued:
            m_queued.erase(folder);
            break;
        case Folder::State::Read:
            Release(1 + folder->read.entries.size());
            folder->read = {};
            break;
        default:
            break;
    }
    // A worker still on it leaves what it finds.
    folder->state = Folder::State::Dropped;
    DropBelowLocked(*folder);
}

void FolderReadAhead::DropBelowLocked(Folder& folder) {
    for (const Handle& sub : folder.below) DropLocked(sub);
    folder.below.clear();
    folder.nextBelow = 0;
}

void FolderReadAhead::Release(std::size_t held) {
    // The workers that stopped at the limit go on once half of it is free again, not at every
    // folder taken: waking them one folder at a time costs more than their reading saves.
    const bool wake = m_held >= kMostHeld / 2 && m_held - held < kMostHeld / 2;
    m_held -= held;
    if (wake) m_work.notify_all();
}

bool FolderReadAhead::Unchanged(const std::string& path, const FileInfo& read) {
    FileInfo now;
    std::vector<NameInfo> none;
    return m_fs.LstatNames(path, {}, none, now) && now.device == read.device && now.inode == read.inode &&
           now.ctimeNs == read.ctimeNs && now.mtimeNs == read.mtimeNs;
}

FsStatus FolderReadAhead::Read(const Handle& folder, const std::string& path, std::vector<DirEntry>& entries) {
    if (m_beforeUse) m_beforeUse(path);
    FolderRead read;
    if (folder) {
        bool usable = false;
        {
            std::unique_lock lock(m_mutex);
            if (folder->state == Folder::State::Queued) {
                // No worker has come to it yet: reading it here is sooner than waiting.
                m_queued.erase(folder);
                folder->state = Folder::State::Idle;
            }
            m_ready.wait(lock, [&] { return folder->state != Folder::State::Reading; });
            if (folder->state == Folder::State::Read) {
                Release(1 + folder->read.entries.size());
                const FolderRead& found = folder->read;
                usable = folder->status && found.readAtNs > 0 && found.info.ctimeNs < found.readAtNs - m_settledNs;
                read = std::move(folder->read);
                folder->state = Folder::State::Idle;
            }
        }
        // What a worker read is used only while the folder is still the one it read, as it
        // was: a folder swapped for a link or changed meanwhile is read again here.
        if (usable && Unchanged(path, read.info)) {
            entries = std::move(read.entries);
            return FsStatus::Ok();
        }
        std::lock_guard lock(m_mutex);
        DropBelowLocked(*folder);
    }
    const FsStatus s = ReadHere(path, read);
    if (s && folder) {
        std::vector<Handle> below = Below(*folder, read);
        if (!below.empty()) {
            std::lock_guard lock(m_mutex);
            for (Handle& sub : below) {
                sub->state = Folder::State::Queued;
                m_queued.insert(sub);
            }
            folder->below = std::move(below);
            m_work.notify_all();
        }
    }
    entries = std::move(read.entries);
    return s;
}

void FolderReadAhead::Done(const Handle& folder) {
    if (!folder) return;
    std::lock_guard lock(m_mutex);
    DropBelowLocked(*folder);
}

}  // namespace quillmar
