#include "FreedesktopTrash.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include "Leftovers.h"
#include "Environment.h"
#include "MissingFolders.h"
#include "Path.h"
#include "TreeOps.h"

namespace quillmar {
namespace {

// Keeps "name.N.trashinfo" within the 255 bytes a name may have.
constexpr std::size_t kMaxTrashName = 200;
// Numbered trash names tried before the trash counts as full.
constexpr int kMaxTrashNames = 100000;
// Kept folders, trash places and numbers are forgotten beyond this many, so that a run over
// millions of folders keeps its memory.
constexpr std::size_t kMaxKept = 65536;
// A trash holding more items than this is not listed for the workers: its items are moved
// without preparation.
constexpr std::size_t kMaxListedTrash = 1000000;

Path Join(const Path& folder, const std::string& name) { return AddBackslash(folder) + name; }

Path HomeTrashFolder() {
    Path data = XdgFolder("XDG_DATA_HOME", ".local/share");
    if (data.empty()) return {};
    return Join(WithoutTrailingSeparators(data), "Trash");
}

// Local time, as the trash's readers expect it.
std::string DeletionDate() {
    std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool OwnedByUs(const Path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

}  // namespace

std::string PercentEncodePath(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Path FreedesktopTrash::HomeFolder() const { return HomeTrashFolder(); }

void FreedesktopTrash::KeepDecisions(bool keep) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keep = keep;
    m_folders.clear();
    m_places.clear();
    m_lastNumber.clear();
    m_namesIn.clear();
}

FsStatus FreedesktopTrash::MoveToTrash(const Path& given, const Path& originalPath, TrashOutcome& outcome) {
    outcome = TrashOutcome::Trashed;
    Path path = WithoutTrailingSeparators(given);
    std::string name = path.find(kPathSeparator) == Path::npos ? path : GetFileName(path);
    if (name.empty() || name == "." || name == "..") return FsStatus::Fail(EINVAL, FsOp::Rename, path);
    // The trash lists the item under this name (a set-aside copy under its original's).
    if (!originalPath.empty()) name = GetFileName(WithoutTrailingSeparators(originalPath));
    FileInfo item;
    if (FsStatus s = m_fs.Lstat(path, item); !s) return s;

    // The folder that holds the item, with every link resolved: its mount decides the trash,
    // and the info file names the item by this path. A kept folder on another device than the
    // item is looked at again: a file system may have been mounted there since.
    Path parent = GetPath(path);
    if (parent.empty()) parent = ".";
    KnownFolder folderFacts;
    if (FsStatus s = FactsOf(parent, item.device, folderFacts); !s) return s;
    const Path& realParent = folderFacts.real;
    // A mount point cannot be renamed, and deleting it for good would empty a whole file system.
    if (folderFacts.device != item.device) return FsStatus::Fail(EBUSY, FsOp::Rename, path);
    Path original = Join(realParent, name);

    // The trash that took this file system's last item takes this one too; where it fails, the
    // whole search below decides again, and says what it finds.
    if (std::optional<KnownPlace> known = KnownPlaceOf(item.device)) {
        if (StillThere(*known) && MoveInto(known->place, path, original)) return FsStatus::Ok();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_places.erase(item.device);
    }

    // A trash that is there, or could be made, takes the item or the item stays: a failure
    // there (no space, an I/O error, a trash not writable just now) may pass, and the next run
    // tries again. Only a trash that cannot be had at all on this mount (no folder may be made
    // there, or a rename into it crosses a file system) lets the search go on.
    FsStatus reason;
    bool moved = false;
    auto tryPlace = [&](const Place& place) {
        reason = MoveInto(place, path, original);
        moved = reason.ok();
        if (moved) Remember(item.device, place);
        return moved || reason.error.value() != EXDEV;
    };

    if (Path home = HomeTrashFolder(); !home.empty()) {
        // The home trash takes the items of its own file system; it is made when missing.
        FileInfo homeInfo;
        if (FsStatus s = PrepareHomeTrash(home); !s) {
            if (!CannotBeMade(s) && DeviceOfNearest(home) == item.device) return s;
            reason = s;
        } else if (m_fs.Stat(home, homeInfo) && homeInfo.device == item.device && tryPlace({home, ""})) {
            return reason;
        }
    }
    Path top = FindTopFolder(realParent, item.device);
    Path folder;
    if (PrepareSharedTrash(top, folder) && tryPlace({folder, top})) return reason;
    if (FsStatus s = PreparePrivateTrash(top, folder); !s) {
        if (!CannotBeMade(s)) return s;
        reason = s;
    } else if (tryPlace({folder, top})) {
        return reason;
    }

    // This mount has no trash and none can be made: deleted for good, as a desktop without a
    // trash would do, and the caller's entry says so.
    std::fprintf(stderr, "quillmar: no trash can take %s (%s), so it is deleted for good\n",
                 OneLine(path).c_str(), OneLine(reason.Describe()).c_str());
    FsStatus removed = RemoveTree(m_fs, path);
    if (removed) outcome = TrashOutcome::DeletedForGood;
    return removed;
}

FsStatus FreedesktopTrash::FactsOf(const Path& parent, std::uint64_t device, KnownFolder& out) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto known = m_folders.find(parent); known != m_folders.end() && known->second.device == device) {
            out = known->second;
            return FsStatus::Ok();
        }
    }
    char* resolved = ::realpath(parent.c_str(), nullptr);
    if (!resolved) return FsStatus::Fail(errno, FsOp::Stat, parent);
    out.real = resolved;
    std::free(resolved);
    FileInfo parentInfo;
    if (FsStatus s = m_fs.Stat(out.real, parentInfo); !s) return s;
    out.device = parentInfo.device;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_keep) {
        if (m_folders.size() >= kMaxKept) m_folders.clear();
        m_folders[parent] = out;
    }
    return FsStatus::Ok();
}

std::optional<FreedesktopTrash::KnownPlace> FreedesktopTrash::KnownPlaceOf(std::uint64_t device) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto known = m_places.find(device);
    if (known == m_places.end()) return std::nullopt;
    return known->second;
}

void FreedesktopTrash::Remember(std::uint64_t device, const Place& place) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_keep) return;
    }
    KnownPlace known;
    known.place = place;
    // Nobody else may write in the home trash's folders; a mount's top folder may let others
    // swap a trash folder for a link, and what a kept place saves is exactly the look at that.
    known.checkIdentity = !place.topFolder.empty();
    if (known.checkIdentity) {
        FileInfo files, info;
        if (!m_fs.Lstat(Join(place.folder, "files"), files) || !m_fs.Lstat(Join(place.folder, "info"), info)) return;
        known.filesDevice = files.device;
        known.filesInode = files.inode;
        known.infoDevice = info.device;
        known.infoInode = info.inode;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_places[device] = std::move(known);
}

bool FreedesktopTrash::StillThere(const KnownPlace& known) {
    if (!known.checkIdentity) return true;
    // Followed where a link stands: only the very folders checked before pass.
    FileInfo files, info;
    return m_fs.Stat(Join(known.place.folder, "files"), files) && files.device == known.filesDevice &&
           files.inode == known.filesInode && m_fs.Stat(Join(known.place.folder, "info"), info) &&
           info.device == known.infoDevice && info.inode == known.infoInode;
}

std::uint64_t FreedesktopTrash::DeviceOfNearest(const Path& path) {
    Path current = WithoutTrailingSeparators(path);
    for (;;) {
        FileInfo info;
        if (m_fs.Stat(current, info)) return info.device;
        if (current == "/" || current.empty()) return 0;
        current = WithoutTrailingSeparators(GetPath(current));
        if (current.empty()) current = "/";
    }
}

bool FreedesktopTrash::CannotBeMade(const FsStatus& s) {
    // For good: nobody may make a folder here, or something else stands in its place. Anything
    // else (no space, an I/O error) may pass.
    switch (s.error.value()) {
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOTDIR:
        case ELOOP:
        case ENOTSUP:
        case EMLINK:
        case ENAMETOOLONG:
            return true;
        default:
            return false;
    }
}

FsStatus FreedesktopTrash::MoveInto(const Place& place, const Path& path, const Path& original) {
    Path target, infoPath;
    if (FsStatus reserved = Reserve(place, path, original, true, target, infoPath); !reserved) return reserved;
    if (FsStatus moved = m_fs.Rename(path, target); !moved) {
        (void)m_fs.Unlink(infoPath);
        return moved;
    }
    return FsStatus::Ok();
}

FsStatus FreedesktopTrash::Reserve(const Place& place, const Path& path, const Path& original, bool noteItem,
                                   Path& target, Path& infoPath, const Names* taken) {
    std::string base = GetFileName(original);
    if (base.size() > kMaxTrashName) base.resize(kMaxTrashName);
    std::string relative = original;
    if (!place.topFolder.empty()) relative = original.substr(AddBackslash(place.topFolder).size());
    const std::string info =
        "[Trash Info]\nPath=" + PercentEncodePath(relative) + "\nDeletionDate=" + DeletionDate() + "\n";

    Path files = Join(place.folder, "files");
    Path infos = Join(place.folder, "info");
    // Any free number will do: a name trashed before starts after the number it took last, and
    // comes round to the lower ones only when the higher ones are taken.
    const Path numberKey = Join(files, base);
    int after = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto last = m_lastNumber.find(numberKey); last != m_lastNumber.end())
            after = last->second % kMaxTrashNames;
    }
    for (int i = 0; i < kMaxTrashNames; ++i) {
        const int n = (after + i) % kMaxTrashNames + 1;
        std::string trashName = n == 1 ? base : base + "." + std::to_string(n);
        target = Join(files, trashName);
        // An item without its info file still owns the name.
        if (taken ? taken->count(trashName) != 0 : AnythingAt(target)) continue;

        // The info file is created first and exclusively: it reserves the name. It is noted
        // before, so that a kill before the item follows it leaves no info file without item.
        infoPath = Join(infos, trashName + ".trashinfo");
        if (m_leftovers) {
            FsStatus noted = noteItem ? m_leftovers->NoteTrashInfo(infoPath, target, path)
                                      : m_leftovers->NoteTrashInfo(infoPath, target);
            if (!noted) return noted;
        }
        std::unique_ptr<File> file;
        FsStatus opened = m_fs.OpenWrite(infoPath, true, true, file);
        if (!opened && opened.error.value() == EEXIST) continue;
        if (!opened) return opened;
        FsStatus written = file->WriteAt(0, info.data(), info.size());
        FsStatus closed = file->Close();
        if (!written || !closed) {
            (void)m_fs.Unlink(infoPath);
            return written ? closed : written;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_keep) {
            if (m_lastNumber.size() >= kMaxKept) m_lastNumber.clear();
            m_lastNumber[numberKey] = n;
        }
        return FsStatus::Ok();
    }
    return FsStatus::Fail(EEXIST, FsOp::Open, infos);
}

// An info file written ahead for one item, and where the item is to go; removed unless used.
class FreedesktopTrash::Prepared final : public TrashPreparation {
public:
    explicit Prepared(FileSystem& fs) : m_fs(fs) {}
    ~Prepared() override {
        if (!infoPath.empty()) (void)m_fs.Unlink(infoPath);
    }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    Path item;      // as the move will name it
    Path original;  // the path the info file gives
    std::uint64_t device = 0;
    Path placeFolder;
    Path target;
    Path infoPath;  // "" once the item went to target

private:
    FileSystem& m_fs;
};

bool FreedesktopTrash::AnythingAt(const Path& path) {
    FileInfo info;
    return m_fs.Lstat(path, info).ok();
}

std::shared_ptr<const FreedesktopTrash::Names> FreedesktopTrash::NamesIn(const Path& files) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto known = m_namesIn.find(files); known != m_namesIn.end()) return known->second;
    }
    std::vector<DirEntry> entries;
    std::shared_ptr<Names> names;
    if (m_fs.ListFolder(files, entries) && entries.size() <= kMaxListedTrash) {
        names = std::make_shared<Names>();
        for (DirEntry& e : entries) names->insert(std::move(e.name));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_keep) return names;
    if (m_namesIn.size() >= kMaxKept) m_namesIn.clear();
    // The first list made stays: what it left out, the reservations and renames meet.
    return m_namesIn.emplace(files, std::move(names)).first->second;
}

std::unique_ptr<TrashPreparation> FreedesktopTrash::Prepare(const Path& given, const FileInfo& item) {
    const Path path = WithoutTrailingSeparators(given);
    const Path parent = GetPath(path);
    const std::string name = GetFileName(path);
    if (parent.empty() || name.empty() || name == "." || name == "..") return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_keep) return nullptr;
    }
    // An item on another device than its folder is a mount point: never prepared.
    KnownFolder folderFacts;
    if (!FactsOf(parent, item.device, folderFacts) || folderFacts.device != item.device) return nullptr;
    std::optional<KnownPlace> place = KnownPlaceOf(item.device);
    if (!place || !StillThere(*place)) return nullptr;
    auto prepared = std::make_unique<Prepared>(m_fs);
    prepared->item = path;
    prepared->original = Join(folderFacts.real, name);
    prepared->device = item.device;
    prepared->placeFolder = place->place.folder;
    std::shared_ptr<const Names> taken = NamesIn(Join(place->place.folder, "files"));
    if (!taken) return nullptr;
    // The run's record notes the move when it is made, not now.
    if (!Reserve(place->place, path, prepared->original, false, prepared->target, prepared->infoPath, taken.get())) {
        prepared->infoPath.clear();
        return nullptr;
    }
    return prepared;
}

FsStatus FreedesktopTrash::MovePrepared(const Path& given, const FileInfo& item,
                                        std::unique_ptr<TrashPreparation> preparation,
                                        TrashOutcome& outcome) {
    outcome = TrashOutcome::Trashed;
    const Path path = WithoutTrailingSeparators(given);
    auto* prepared = dynamic_cast<Prepared*>(preparation.get());
    std::optional<KnownPlace> place;
    // item is the caller's Lstat of path, just made: a second look here would find the same. An
    // item put in its place since meets the rename alone, as it would after a second look.
    if (prepared && prepared->item == path && item.device == prepared->device)
        place = KnownPlaceOf(item.device);
    if (place && place->place.folder == prepared->placeFolder && StillThere(*place)) {
        if (m_leftovers) m_leftovers->NoteTrashedItem(path, prepared->target, prepared->infoPath);
        // Never over an item put at the name since it was found free.
        if (m_fs.RenameNoReplace(path, prepared->target)) {
            prepared->infoPath.clear();
            return FsStatus::Ok();
        }
        // Whatever failed (a name taken meanwhile, a trash emptied), the ordinary way decides
        // again and says what it finds; the prepared info file goes with its preparation.
    }
    preparation.reset();
    return MoveToTrash(path, {}, outcome);
}

FsStatus FreedesktopTrash::MakeOwnFolder(const Path& folder, bool checkOwner) {
    FileInfo info;
    if (!m_fs.Lstat(folder, info)) {
        if (FsStatus made = m_fs.MakeFolder(folder); made)
            (void)m_fs.SetMode(folder, 0700);
        else if (made.error.value() != EEXIST)
            return made;
        if (FsStatus s = m_fs.Lstat(folder, info); !s) return s;
    }
    // Never a link: the trash must not be redirected somewhere else.
    if (info.type != FileType::Directory) return FsStatus::Fail(ENOTDIR, FsOp::Mkdir, folder);
    if (checkOwner && !OwnedByUs(folder)) return FsStatus::Fail(EPERM, FsOp::Mkdir, folder);
    return FsStatus::Ok();
}

FsStatus FreedesktopTrash::MakeTrashFolders(const Path& folder, bool checkOwner) {
    if (FsStatus s = MakeOwnFolder(folder, checkOwner); !s) return s;
    if (FsStatus s = MakeOwnFolder(Join(folder, "files"), checkOwner); !s) return s;
    return MakeOwnFolder(Join(folder, "info"), checkOwner);
}

FsStatus FreedesktopTrash::PrepareHomeTrash(const Path& folder) {
    // The data folder itself may be missing on a fresh account; a failure shows in the
    // trash's own folders.
    (void)MakeMissingFolders(m_fs, GetPath(folder));
    return MakeTrashFolders(folder, false);
}

bool FreedesktopTrash::PrepareSharedTrash(const Path& topFolder, Path& folder) {
    // Only a folder the administrator made: a real folder with the sticky bit.
    Path shared = Join(topFolder, ".Trash");
    FileInfo info;
    if (!m_fs.Lstat(shared, info) || info.type != FileType::Directory || (info.mode & S_ISVTX) == 0)
        return false;
    folder = Join(shared, std::to_string(::getuid()));
    return MakeTrashFolders(folder, true).ok();
}

FsStatus FreedesktopTrash::PreparePrivateTrash(const Path& topFolder, Path& folder) {
    folder = Join(topFolder, ".Trash-" + std::to_string(::getuid()));
    return MakeTrashFolders(folder, true);
}

Path FreedesktopTrash::FindTopFolder(const Path& folder, std::uint64_t device) {
    Path current = WithoutTrailingSeparators(folder);
    while (current != "/" && !current.empty()) {
        Path up = WithoutTrailingSeparators(GetPath(current));
        if (up.empty()) up = "/";
        FileInfo info;
        if (!m_fs.Stat(up, info) || info.device != device) return current;
        current = up;
    }
    return "/";
}

}  // namespace quillmar
