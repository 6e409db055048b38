// The one way new contents reach a final name. Whatever writes a new file (a new target, the
// fresh copy of a larger or hard-linked target, a link replaced by a file, Sync's restore into
// the source, a copy or a move across file systems) goes through here:
//   Create   notes the temporary ".name.quillmar-tmp-N" as a leftover, then makes it in the
//            destination folder, owner-only (0600) whatever the source's bits;
//   (the caller writes the file, may give it owner and bits through SettleOpen, and closes it)
//   Commit   owner, permission bits and date, then the rename over the final name.
// Until the rename the final name keeps whatever it held; a kill leaves only the temporary,
// which the next run removes. A writer that is neither committed nor kept removes its
// temporary when it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "FileSystem.h"

namespace quillmar {

class Leftovers;

/// ".name.quillmar-tmp-N" beside path: "/t/a.txt", 1 -> "/t/.a.txt.quillmar-tmp-1". Long names
/// are cut so that the temporary stays within 255 bytes.
Path TemporaryName(const Path& path, int n);

/// Sets permission bits; a file system that keeps none (vfat, some network shares) only earns
/// a warning on standard error, since the copy is complete all the same.
FsStatus SetModeOrWarn(FileSystem& fs, const Path& path, std::uint32_t mode);

inline constexpr std::uint32_t kSetIdBits = 06000;

/// The permission bits a copy may carry: the source's, but set-user-id and set-group-id only
/// when the copy also has the source's owner and group (a root-owned set-uid copy of another
/// user's program would hand out root).
std::uint32_t CopiedMode(const FileInfo& source, const FileInfo& copy);
/// Gives the new item at path (never followed when it is a link) the source's owner and group
/// where the run may give files away: when it runs as root, or the source is the user's own
/// (then only the group can change). True when path has the source's owner and group now.
/// With known (path as just made or looked at), path is not looked at again.
bool GiveSourceOwner(FileSystem& fs, const Path& path, const FileInfo& source, const FileInfo* known = nullptr);

/// Takes the temporaries of files that reached their final names as a second name
/// (FileSystem::PlaceNoReplace), to remove them away from the thread that committed them.
class TemporarySweep {
public:
    virtual void Sweep(Path temporary, Path placed) = 0;

protected:
    ~TemporarySweep() = default;
};

class NewFileWriter {
public:
    NewFileWriter(FileSystem& fs, Leftovers* leftovers) : m_fs(fs), m_leftovers(leftovers) {}
    ~NewFileWriter() { Discard(); }
    NewFileWriter(const NewFileWriter&) = delete;
    NewFileWriter& operator=(const NewFileWriter&) = delete;

    /// Makes the temporary for destination and opens it for writing into out. With folder
    /// (ending with the separator) the temporary goes there instead of beside destination:
    /// a copy made before destination's folder exists waits in the nearest folder that does,
    /// on the same file system, and Commit moves it in once the folder is made. With ownFolder,
    /// folder is a temporary folder of the caller's own (owner-only, noted, nothing in it but
    /// the caller's temporaries): a name is not looked at before it is tried, and one found
    /// taken there is the caller's and simply passed over. A name for which avoid says true is
    /// passed over as if taken.
    FsStatus Create(const Path& destination, std::unique_ptr<File>& out, const Path& folder = {},
                    bool ownFolder = false, const std::function<bool(const Path&)>& avoid = {});
    /// Takes over other's temporary (closed, not yet committed); other then holds none.
    void TakeOver(NewFileWriter& other);
    /// Makes a temporary folder for destination (owner-only while it is filled); its contents
    /// are written under their own names inside it, and Commit renames the whole folder. A
    /// name for which avoid says true is passed over as if taken.
    FsStatus CreateFolder(const Path& destination, const std::function<bool(const Path&)>& avoid = {});
    /// Makes the temporary as a link holding text.
    FsStatus CreateLink(const Path& destination, const std::string& text);
    /// The temporary's name; "" when none is open.
    const Path& temporary() const { return m_temporary; }
    bool active() const { return !m_temporary.empty(); }

    /// Gives the closed temporary the permission bits mode (a file system that keeps none
    /// only earns a warning; a link keeps its own) and the date mtime, then renames it over the destination. With
    /// aside set, the destination is first renamed to aside (noted as a leftover), so the old
    /// contents stay at hand until the caller sends them to the trash. With aside set, or
    /// with onlyIfFree, nothing that stands at the destination by then (an item another
    /// program made meanwhile) is replaced: the commit fails with EEXIST. On failure the
    /// temporary is removed and an old destination set aside gets its name back where that
    /// is still free (else the next start settles it).
    FsStatus Commit(std::uint32_t mode, std::int64_t mtime, const Path& aside = {}, bool onlyIfFree = false);
    /// Gives the closed file temporary its owner (as SetSource), bits and date now, the date
    /// last, so that a Commit with the same mode, date and source is the rename alone: a worker
    /// does this ahead of the main loop. made is the temporary as it was made (its owner). A
    /// failure here is what that Commit reports, as if it had met it itself.
    FsStatus Finish(std::uint32_t mode, std::int64_t mtime, const FileInfo& made);
    /// Gives the written, still open file temporary (out) its owner (as SetSource) and bits
    /// through the file itself, so that no file put at its name meanwhile takes them; a
    /// Commit or Finish with the same mode and source then sets only the date, by the name
    /// once it is seen to hold that file still. Where out cannot, they go by the name then.
    void SettleOpen(File& out, std::uint32_t mode);
    /// The source whose owner and group Commit gives the new item where the run may (as
    /// GiveSourceOwner). Without it, or where the owner cannot be given, Commit leaves out the
    /// set-user-id and set-group-id bits.
    void SetSource(const FileInfo& source) {
        m_source = source;
        m_hasSource = true;
    }
    /// Removes the temporary (a file, or a folder with its contents); the removal's failure, if
    /// any.
    FsStatus Discard();
    /// The first name of a file Commit placed under its final name as a second one, where it
    /// could not remove that first name itself (the copy is whole under its final name): true
    /// once, with the name and the failure, for the caller's log.
    bool TakeLeftName(Path& name, FsStatus& why) {
        if (m_leftName.empty()) return false;
        name = std::move(m_leftName);
        why = m_leftStatus;
        m_leftName.clear();
        return true;
    }
    /// The temporary made last, if Commit places it under a second name, is handed to sweep,
    /// which removes its name later (a worker's, in a folder of its own).
    void SweepTo(TemporarySweep* sweep) { m_sweep = sweep; }

private:
    enum class Kind { File, Folder, Link };
    template <typename Make>
    FsStatus MakeTemporary(const Path& destination, const Path& folder, Kind kind, Make make,
                           const std::function<bool(const Path&)>& avoid = {}, bool ownFolder = false);

    FileSystem& m_fs;
    Leftovers* m_leftovers;
    Path m_destination;
    Path m_temporary;
    Kind m_kind = Kind::File;
    TemporarySweep* m_sweep = nullptr;
    Path m_leftName;
    FsStatus m_leftStatus;
    FileInfo m_source;
    bool m_hasSource = false;
    // The file temporary as it was made (device and inode); 0 when not known.
    std::uint64_t m_madeDevice = 0, m_madeInode = 0;
    // What Finish gave the temporary, and how it went.
    struct Finished {
        bool done = false;
        std::uint32_t mode = 0;
        std::int64_t mtime = 0;
        bool hasSource = false;
        std::uint32_t uid = 0, gid = 0;
        FsStatus status;
    } m_finished;
    // What SettleOpen gave the open temporary, and how it went.
    struct SettledOpen {
        bool done = false;
        std::uint32_t mode = 0;
        bool hasSource = false;
        std::uint32_t uid = 0, gid = 0;
        FsStatus status;
    } m_settledOpen;
    bool SettledOpenFor(std::uint32_t mode) const;
    // Owner, bits and date of a file or link temporary; the date last.
    FsStatus Settle(std::uint32_t mode, std::int64_t mtime, const FileInfo* made);
};

}  // namespace quillmar
