// The system's mount table, and the folders of devices that a folder's tree shows through it.
#pragma once

#include <string_view>
#include <vector>

#include "FileSystem.h"

namespace quillmar {

// One line of /proc/self/mountinfo: the folder `root` of `device` is mounted at `at`.
struct MountEntry {
    std::string device;  // "8:1"
    Path root;           // "/" for a whole device, "/srv/data" for a bind mount of that folder
    Path at;             // "/mnt/data"
};

/// The mounts of a mountinfo text, in its order; a line it cannot read is skipped. The
/// octal escapes of blanks and backslashes ("\040") are undone.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

/// What the tree below `folder` (absolute, links resolved, no trailing separator except "/")
/// shows: first the folder's own place, on the mount with the longest mount point that holds
/// it (the last such line where two share a point, since it was mounted over the other);
/// then every mount strictly below it, with `below` naming where ("media/usb/").
std::vector<DevicePlace> PlacesShownBy(const std::vector<MountEntry>& mounts, const Path& folder);

}  // namespace quillmar
