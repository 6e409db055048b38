// The one way the engine makes the missing folders of a path (mkdir -p).
#pragma once

#include <cerrno>

#include "FileQueries.h"
#include "FileSystem.h"
#include "Path.h"
#include "TreeOps.h"

namespace quillmar {

/// Makes every missing folder of folder from the top down, as mkdir -p does: "/a/b/c/" makes
/// /a, /a/b and /a/b/c where they are missing (links followed, as for FolderExists). Ok when
/// folder is a folder afterwards; otherwise the first failure of a make (a folder that
/// someone else made meanwhile is no failure), or ENOTDIR when something else stands there.
/// An empty folder fails with ENOENT. onMade(path) is called right after each folder this
/// call made, before the folders below it are made.
template <class OnMade>
FsStatus MakeMissingFolders(FileSystem& fs, const Path& folder, OnMade&& onMade) {
    const Path whole = WithoutTrailingSeparators(folder);
    if (whole.empty()) return FsStatus::Fail(ENOENT, FsOp::Mkdir, folder);
    if (FolderExists(fs, whole)) return FsStatus::Ok();  // the usual case: one query
    // Every prefix that ends just before a separator, from the root down, then the whole path.
    for (std::size_t at = whole.find(kPathSeparator, 1);; at = whole.find(kPathSeparator, at + 1)) {
        const Path part = at == Path::npos ? whole : whole.substr(0, at);
        if (!part.empty() && !EndsWithSeparator(part) && !FolderExists(fs, part)) {
            if (FsStatus s = fs.MakeFolder(part); s)
                onMade(part);
            else if (s.error != std::errc::file_exists)
                return s;
        }
        if (at == Path::npos) break;
    }
    if (FolderExists(fs, whole)) return FsStatus::Ok();
    return FsStatus::Fail(ENOTDIR, FsOp::Mkdir, whole);
}

inline FsStatus MakeMissingFolders(FileSystem& fs, const Path& folder) {
    return MakeMissingFolders(fs, folder, [](const Path&) {});
}

}  // namespace quillmar
