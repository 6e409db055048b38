// The flat list of folders and files below a folder, in the order a run works through them.
#pragma once

#include <string>
#include <vector>

#include "EventPump.h"
#include "FileSystem.h"

namespace quillmar {

struct FileListResult {
    std::vector<std::string> entries;  // full paths; folders end with the separator
    // False when some folder below could not be listed in full (unreadable, I/O error), so the
    // list may miss entries. A path that does not exist is not such a failure.
    bool complete = true;
};

/// Lists the folders and files below `path` (a folder, or folder + "/" + a file pattern with
/// "*"), depth-first: each folder right before its contents, a folder's files after its
/// subfolders. `exclude` is the pair's exclude text (patterns separated by ";"; ".", "/",
/// "\\", "/norecurse" or "/nr" switch recursion off). Entries of one folder are sorted by name
/// in byte order. Links are listed like files and never followed; FIFOs, sockets and devices
/// are left out. Events are pumped once per searched folder. Appends to `into` when given.
FileListResult BuildFileList(FileSystem& fs, EventPump& pump, const std::string& path, const std::string& exclude,
                             bool includeFiles, FileListResult* into, bool recurse);

}  // namespace quillmar
