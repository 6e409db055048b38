// What a test may do to a pass's look-ahead (LookAhead.h); nothing in a real run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quillmar {

/// What a test may do to a look-ahead (none in a real run).
struct LookAheadSeams {
    // Runs on the main loop's thread when the answers for the entries [first, first + count)
    // are first asked for, before any of them is used: a test changes the disk there.
    std::function<void(std::size_t first, std::size_t count)> beforeUse;
    // Runs on the main loop's thread when a listing is about to take the entries of a folder
    // (its path, with the separator), read ahead or not, before it looks at them.
    std::function<void(const std::string& folder)> beforeFolder;
    // How long before its reading a folder's last change must lie for a worker's reading of
    // it to be used (FolderReadAhead::kSettledNs when negative). On a file system that dates
    // changes to the nanosecond, 0 tells every change apart.
    std::int64_t folderSettledNs = -1;
    // Milliseconds from a steady source; called from the workers too. Default: steady_clock.
    std::function<std::uint64_t()> tickMs;
};

}  // namespace quillmar
