// The system's mount table, and the folders of devices that a folder's tree shows through it.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "FileSystem.h"

namespace quillmar {

// One line of /proc/self/mountinfo: the folder `root` of `device` is mounted at `at`.
struct MountEntry {
    long long id = -1;   // the mount's own number, as statx's mount id gives it
    std::string device;  // "8:1"
    Path root;           // "/" for a whole device, "/srv/data" for a bind mount of that folder
    Path at;             // "/mnt/data"
};

/// The mounts of a mountinfo text, in its order; a line it cannot read is skipped. The
/// octal escapes of blanks and backslashes ("\040") are undone.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

/// The id of the mount that a path reaches (a missing path: its nearest existing ancestor's),
/// or -1 when that cannot be told.
using MountSeenAt = std::function<long long(const Path&)>;

/// What the tree below `folder` (absolute, links resolved, no trailing separator except "/")
/// shows: first the folder's own place, on the mount that `seenAt` says holds it, else on the
/// mount with the longest mount point that holds it (the last such line where two share a
/// point); then every mount strictly below it, with `below` naming where ("media/usb/"), but
/// not one that `seenAt` says is covered by another mount (mounted over, or under a mount
/// above it). The line order alone cannot tell that: a mount moved onto a point keeps its
/// older place in the table.
std::vector<DevicePlace> PlacesShownBy(const std::vector<MountEntry>& mounts, const Path& folder,
                                       const MountSeenAt& seenAt = {});

}  // namespace quillmar
