// Whole-file and whole-folder operations: copy, move, rename, delete to the trash; and the
// numbered names used when a name is taken. Callers judge success by looking at the file
// system afterwards; the result code is returned for callers that want more.
#pragma once

#include <memory>
#include <string>

#include "FileSystem.h"
#include "Trash.h"

namespace quillmar {

class Leftovers;

enum ShellOperation { kShellMove = 1, kShellCopy = 2, kShellDelete = 3, kShellRename = 4 };

// FOF_ flags kept for the callers' sake; only the operation matters on this platform.
inline constexpr int kFlagsCopyMove = 336;
inline constexpr int kFlagsDelete = 340;
inline constexpr int kFlagsRename = 84;

class ShellOps {
public:
    /// New files are noted in leftovers (none: not noted) before they are made.
    ShellOps(FileSystem& fs, Trash& trash, Leftovers* leftovers = nullptr)
        : m_fs(fs), m_trash(trash), m_leftovers(leftovers) {}

    /// One operation on one item (a file, a link or a folder with its contents); 0 on success,
    /// else an errno value, and then one line with the reason goes to standard error.
    /// Copy: bytes, permission bits and modification time; an existing file is replaced, and a
    /// failed copy leaves nothing under the destination name. Move: a rename, or across file
    /// systems a copy and, once it is complete, the removal of the source. Rename: a rename.
    /// Delete: to the trash (or for good where the item's mount has no trash and none can be
    /// made; LastDeleteWasForGood says so).
    int ShellFileOperation(const Path& path, const Path& destination, int operation, int flags);
    int ShellDelete(const Path& path, int flags);
    /// A delete of path that the trash lists under originalPath's name (a set-aside old target).
    int ShellDeleteAs(const Path& path, const Path& originalPath);
    /// A delete of path with what the trash prepared for it ahead (Trash::Prepare); item is what
    /// Lstat of path gave the caller just before.
    int ShellDeletePrepared(const Path& path, const FileInfo& item,
                            std::unique_ptr<TrashPreparation> prepared);
    /// Whether the last successful delete removed its item for good (no trash could take it).
    bool LastDeleteWasForGood() const { return m_deletedForGood; }
    /// These three first create the destination's missing folders (a failure there is left to
    /// the operation itself).
    int ShellMove(const Path& source, const Path& destination, int flags);
    int ShellCopy(const Path& source, const Path& destination, int flags);
    int ShellRename(const Path& source, const Path& destination);
    Leftovers* leftovers() const { return m_leftovers; }
    /// Creates every missing folder of folder (mkdir -p); true when it is a folder afterwards.
    /// With model (the source folder that folder stands for), each folder made takes the
    /// group and other bits of its counterpart below model, so a private source folder does
    /// not come out readable by everyone; the owner keeps full access to fill it.
    bool MakeSureFolderExists(const Path& folder, const Path& model = {});
    /// "/t/a.txt" when nothing has that name, else the first free of "/t/a(1).txt",
    /// "/t/a(2).txt", ... ("/t/README(1)"; "/t/a(1).txt" gives "/t/a(1)(1).txt").
    std::string GetUniqueName(const Path& path);

private:
    /// Gives made the permission bits of its counterpart below model (see MakeSureFolderExists).
    void TakeModelMode(const Path& made, const Path& tail, const Path& model);
    bool IsTaken(const Path& path);

    FileSystem& m_fs;
    Trash& m_trash;
    Leftovers* m_leftovers;
    Path m_originalPath;  // of the delete in progress; "" for the item's own name
    std::unique_ptr<TrashPreparation> m_prepared;  // of the delete in progress
    FileInfo m_preparedItem;                       // the item m_prepared is for, as the caller saw it
    bool m_deletedForGood = false;
};

/// "report.txt" -> ".txt"; "archive.tar.gz" -> ".gz"; "photo.jpeg" -> ".jpeg"; "a.b.c" -> ".b.c";
/// "README" -> ""; ".bashrc" -> "" (a leading dot starts no extension); ".config.json" -> ".json".
std::string GetExtension(const std::string& name);
/// The name without GetExtension's text: "report", "archive.tar", "photo", "a", "README".
std::string GetBaseName(const std::string& name);

}  // namespace quillmar
