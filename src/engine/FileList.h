// The flat list of folders and files below a folder, in the order a run works through them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "EventPump.h"
#include "FileSystem.h"
#include "ListedEntries.h"
#include "LookAheadSeams.h"

namespace quillmar {

struct FileListResult {
    // Full paths, rebuilt on demand (folders end with the separator); each folder's entry
    // also tells whether something below it was left out of the list (excluded, not matching
    // the file pattern, one of the system's or the program's own folders, or unreadable), so
    // that it must not be removed whole.
    ListedEntries entries;
    // False when some folder below could not be listed in full (unreadable, I/O error) or an
    // entry's type could not be read, so the list may miss entries. A top path that does not
    // exist (or is no folder) is not such a failure: it simply has no entries.
    bool complete = true;
    // The first folders (or entries) that could not be read, up to kUnreadNamed, and how many
    // there were in all, so that a message can name them.
    std::vector<std::string> unread;
    std::size_t unreadCount = 0;
};

inline constexpr std::size_t kUnreadNamed = 3;

/// A folder of the program's own (its state, its trash) that no list ever holds, wherever it is
/// found. A folder is known by its name first, then by its identity, so that a user's folder
/// that is merely named alike is listed.
struct OwnFolder {
    std::string name;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

/// What a list holds and how deep it goes. kWholeTree lists every folder and file below the
/// path; {.includeFiles = false} only the folders; {.recurse = false} only the path's own
/// entries.
struct ListOptions {
    bool includeFiles = true;  // false: only folders are listed
    bool recurse = true;       // false: nothing below the path's own entries
    // Threads that read folders ahead of the walk, where the file system lets them
    // (ReadsFoldersAside); the list is the same with any number.
    int readers = 0;
    // What a test does to the reading (beforeFolder, folderSettledNs); none in a real run.
    const LookAheadSeams* seams = nullptr;
};
inline constexpr ListOptions kWholeTree{};

/// Adds the folder at path (links followed, trailing separators ignored) to `into`; nothing
/// when it is no folder: "/h/.local/state/Quillmar/" -> {"Quillmar", dev, ino}.
void AddOwnFolder(FileSystem& fs, const std::string& path, std::vector<OwnFolder>& into);

/// Lists the folders and files below `path`, depth-first: each folder right before everything
/// below it, a folder's own files after all its subfolders. The searched folder itself is not
/// listed. Entries of one folder come sorted by name in byte order.
///
/// `path` is a folder (with or without the trailing separator) or a folder followed by a file
/// pattern: when its last part holds "*" ("/data/*.doc"), only files whose names match it
/// (MatchesFilePattern) are listed, and only folders whose path below the searched folder,
/// with the separator ("sub/tmp/"), matches it in the exclude language; every folder is still
/// searched.
/// `exclude` is the pair's exclude text: its pieces between ";" are exclude patterns, compared
/// with each entry's full path (MatchesExclude; blanks count, an empty piece matches nothing);
/// an excluded folder is neither listed nor searched. A folder is also left out when it
/// matches the whole exclude text as one pattern. An exclude text that stops recursion
/// (ExcludeStopsRecursion) turns `options.recurse` off.
///
/// At the top of a mounted file system (a folder whose device differs from its parent's, and
/// "/"), the folders "lost+found", ".Trash" and ".Trash-<digits>" belong to the system and the
/// desktop's trash: they are neither listed nor searched. Below the top, folders of those
/// names are listed like any other. Nor is any of `ownFolders` listed or searched.
///
/// Links are listed like files and never followed (only `path` itself may be a link to a
/// folder); FIFOs, sockets and devices are left out and never opened. A folder that cannot
/// be listed yields no entries, the walk goes on, `complete` turns false and the folder is
/// counted in `unread`. An empty path,
/// or a pattern with no folder before it, yields nothing. Events are pumped once per searched
/// folder.
FileListResult BuildFileList(FileSystem& fs, EventPump& pump, const std::string& path, const std::string& exclude,
                             ListOptions options, const std::vector<OwnFolder>& ownFolders = {});

/// The same walk, appending its entries to `into`; `into.complete` turns false on a failure
/// and is never set back to true.
void BuildFileList(FileSystem& fs, EventPump& pump, const std::string& path, const std::string& exclude,
                   ListOptions options, FileListResult& into, const std::vector<OwnFolder>& ownFolders = {});

/// True when one of the exclude text's patterns (its pieces between ";") matches fullPath.
bool IsExcludedPath(std::string_view exclude, std::string_view fullPath);

/// "lost+found", ".Trash" and ".Trash-<digits>": the folders that the top of a file system keeps
/// for the system and the desktop's trash.
bool IsSystemFolderName(std::string_view name);
/// True when folder is the top of a mounted file system: its device differs from its parent's
/// (asked of the system, so a folder reached through a link counts where it really is), or it
/// is "/". False when either cannot be asked.
bool IsMountTop(FileSystem& fs, const std::string& folder);

/// True when the exclude text turns recursion off: exactly ".", "/" or "\", or with a piece
/// (between ";", blanks around it ignored) that is "/norecurse" or "/nr" in any letter case.
/// "*/nrpe/" and "*/nr*" are patterns.
bool ExcludeStopsRecursion(std::string_view exclude);

}  // namespace quillmar
