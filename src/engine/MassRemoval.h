// The guard against a mirror that would empty its target: an unmounted source whose mount
// point still exists, or a pair pointed at the wrong folder, looks to Refresh like a source
// whose files were all deleted.
#pragma once

#include <cstddef>
#include <string>

#include "ListedEntries.h"

namespace quillmar {

struct RemovalCount {
    std::size_t targetFiles = 0;  // files (and links) listed in the target
    std::size_t removed = 0;      // of those, the ones the source list does not hold
    /// More than half of the target's files, and at least 100 of them.
    bool IsMass() const { return removed >= 100 && removed * 2 > targetFiles; }
};

/// Counts the target's files that a mirror of the source would remove: those whose path below
/// targetFolder the source list holds as no file below sourceFolder. Folders are not counted
/// (a removed folder's files are). Both lists as BuildFileList gives them.
/// {"/s/a"} and {"/t/a", "/t/b", "/t/d/", "/t/d/c"} -> 3 files, 2 removed.
RemovalCount CountRemovals(const ListedEntries& sourceEntries, const std::string& sourceFolder,
                           const ListedEntries& targetEntries, const std::string& targetFolder);

}  // namespace quillmar
