// Deletion into the desktop's trash, as the freedesktop.org trash layout has it, so that file
// managers can list and restore what a run deleted.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <memory>

#include "FileSystem.h"
#include "Trash.h"

namespace quillmar {

class FreedesktopTrash final : public Trash {
public:
    // Every change goes through fs; only the environment, the user id, the current time and
    // the resolution of the item's folder come from the system directly.
    explicit FreedesktopTrash(FileSystem& fs) : m_fs(fs) {}

    /// Moves the item into files/ of the home trash ($XDG_DATA_HOME/Trash) when it lies on the
    /// home trash's file system, else of $topdir/.Trash/$uid or $topdir/.Trash-$uid on its own
    /// mount, with a .trashinfo beside it in info/. A trash that is there or can be made takes
    /// the item, or its failure is returned and the item stays. Only where no trash folder can
    /// be made at all (no permission, a read-only mount, something else in its place) or every
    /// rename crosses a file system is the item deleted for good (outcome, and standard error,
    /// say so). A mount point or an item that cannot be renamed is left alone.
    using Trash::MoveToTrash;
    FsStatus MoveToTrash(const Path& path, const Path& originalPath, TrashOutcome& outcome) override;
    /// $XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash.
    Path HomeFolder() const override;
    /// Kept, the folders an item lies in (resolved, with their device) and the trash that took
    /// the items of each file system are remembered, so that the next item there needs none of
    /// the checks that found them. A kept trash that fails an item, or an item on another
    /// device than its folder, is decided afresh; a trash in a mount's top folder, where others
    /// may write, must still be the very folders checked before each item goes in.
    void KeepDecisions(bool keep) override;
    /// While decisions are kept, workers may reserve an item's trash name ahead of its move:
    /// its info file is written (noted as a leftover first) in the trash that took the last
    /// item of its file system, beside its folder's known facts; an item whose folder or file
    /// system has not been met yet gets nothing prepared.
    bool PreparesAhead() const override { return m_fs.ThreadSafe(); }
    std::unique_ptr<TrashPreparation> Prepare(const Path& path, const FileInfo& item) override;
    /// The prepared name is used only while the item is on the same device, its file system's
    /// kept trash is still the one the name was reserved in (the very folders, where that
    /// matters) and the name is still free: the item is renamed there without replacing
    /// anything. Otherwise, or when that rename fails, the preparation is dropped and the item
    /// takes the ordinary way.
    FsStatus MovePrepared(const Path& path, const FileInfo& item, std::unique_ptr<TrashPreparation> prepared,
                          TrashOutcome& outcome) override;

private:
    class Prepared;
    struct Place {
        Path folder;     // holds files/ and info/
        Path topFolder;  // "" for the home trash: its Path= is absolute
    };
    struct KnownFolder {
        Path real;  // every link resolved
        std::uint64_t device = 0;
    };
    struct KnownPlace {
        Place place;
        // Of files/ and info/, for a trash in a mount's top folder only.
        bool checkIdentity = false;
        std::uint64_t filesDevice = 0, filesInode = 0, infoDevice = 0, infoInode = 0;
    };

    FsStatus PrepareHomeTrash(const Path& folder);
    // False when the mount has no shared trash (or ours in it cannot be made).
    bool PrepareSharedTrash(const Path& topFolder, Path& folder);
    FsStatus PreparePrivateTrash(const Path& topFolder, Path& folder);
    // folder, files/ and info/, each made with mode 0700 when missing; none may be a link.
    FsStatus MakeTrashFolders(const Path& folder, bool checkOwner);
    FsStatus MakeOwnFolder(const Path& folder, bool checkOwner);
    Path FindTopFolder(const Path& folder, std::uint64_t device);
    FsStatus MoveInto(const Place& place, const Path& path, const Path& original);
    // A free name in place's files/ for the item at path, reserved by its info file (noted
    // first, in the run's record too when noteItem): target and infoPath say which.
    // With taken, a name counts as free in files/ unless taken holds it (workers ask no folder
    // the main loop renames into); else each is looked up.
    using Names = std::unordered_set<std::string>;
    FsStatus Reserve(const Place& place, const Path& path, const Path& original, bool noteItem, Path& target,
                     Path& infoPath, const Names* taken = nullptr);
    // The names in files/ the first time a worker asked (null when it cannot be listed or is huge).
    std::shared_ptr<const Names> NamesIn(const Path& files);
    bool AnythingAt(const Path& path);
    // The kept trash for device still takes items: still the same folders where that matters.
    bool StillThere(const KnownPlace& known);
    std::optional<KnownPlace> KnownPlaceOf(std::uint64_t device) const;
    // parent's facts, kept or found out (and kept while decisions are), for an item on device.
    FsStatus FactsOf(const Path& parent, std::uint64_t device, KnownFolder& out);
    void Remember(std::uint64_t device, const Place& place);
    // The device of path, or of its nearest folder that exists.
    std::uint64_t DeviceOfNearest(const Path& path);
    // True for a failure to make a trash folder that will not pass by itself.
    static bool CannotBeMade(const FsStatus& s);

    FileSystem& m_fs;
    // Guards the kept decisions below, which workers read while they prepare.
    mutable std::mutex m_mutex;
    bool m_keep = false;
    std::unordered_map<Path, KnownFolder> m_folders;     // by the item's folder as given
    std::unordered_map<std::uint64_t, KnownPlace> m_places;  // by device
    // files/ plus the name an item goes in under -> the number its last one took, so that a
    // name removed many times is not tried from 1 each time.
    std::unordered_map<Path, int> m_lastNumber;
    // files/ -> the names it held when the first item was prepared for it. A name taken since
    // is one with its info file (which the reservation meets), or one the prepared move's
    // rename, which never replaces, meets.
    std::unordered_map<Path, std::shared_ptr<const Names>> m_namesIn;
};

/// Percent-encodes every byte except ASCII letters, digits, "-", ".", "_", "~" and "/":
/// "/t/a b\xff" -> "/t/a%20b%FF".
std::string PercentEncodePath(std::string_view path);

}  // namespace quillmar
