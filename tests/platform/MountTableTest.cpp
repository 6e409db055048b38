// The mount table read as the kernel writes it, and the device folders a tree shows through it.
#include <gtest/gtest.h>

#include <map>

#include "MountTable.h"

namespace quillmar {
namespace {

// A machine with a disk at /, a second disk at /mnt/usb, a bind mount of /srv/data at
// /home/u/data, two mounts stacked at /media/x, and a name with a blank and a backslash.
constexpr std::string_view kTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
    "40 22 8:17 / /mnt/usb rw - ext4 /dev/sdb1 rw\n"
    "41 22 8:1 /srv/data /home/u/data rw - ext4 /dev/sda1 rw\n"
    "42 22 8:33 / /media/x rw - vfat /dev/sdc1 rw\n"
    "43 42 8:49 / /media/x rw - vfat /dev/sdd1 rw\n"
    "44 22 8:1 /srv/a\\040b\\134c /home/u/my\\040disk rw - ext4 /dev/sda1 rw\n"
    "a line the kernel never writes\n";

std::string Shown(const std::vector<DevicePlace>& places) {
    std::string out;
    for (const DevicePlace& p : places) out += p.device + " " + p.place + " [" + p.below + "]; ";
    return out;
}

TEST(MountTable, ReadsEveryLineItCanAndUndoesTheEscapes) {
    const std::vector<MountEntry> mounts = ParseMountInfo(kTable);
    ASSERT_EQ(mounts.size(), 7u);
    EXPECT_EQ(mounts[3].device, "8:1");
    EXPECT_EQ(mounts[3].root, "/srv/data");
    EXPECT_EQ(mounts[3].at, "/home/u/data");
    EXPECT_EQ(mounts[6].root, "/srv/a b\\c");
    EXPECT_EQ(mounts[6].at, "/home/u/my disk");
}

TEST(MountTable, PlacesShownByAFolder) {
    const std::vector<MountEntry> mounts = ParseMountInfo(kTable);
    struct Case {
        const char* folder;
        const char* shown;
    } cases[] = {
        {"/srv/data/x", "8:1 /srv/data/x []; "},
        // Through the bind mount, the same folder of the same device.
        {"/home/u/data/x", "8:1 /srv/data/x []; "},
        {"/home/u/data", "8:1 /srv/data []; "},
        // A tree that holds mounts shows their folders too, named by where they stand.
        {"/home/u", "8:1 /home/u []; 8:1 /srv/data [data/]; 8:1 /srv/a b\\c [my disk/]; "},
        {"/home/u/my disk/in", "8:1 /srv/a b\\c/in []; "},
        {"/mnt/usb/backup", "8:17 /backup []; "},
        // "/mnt/usbx" is not below "/mnt/usb".
        {"/mnt/usbx", "8:1 /mnt/usbx []; "},
        // The later of two mounts at one place is the one seen there.
        {"/media/x/y", "8:49 /y []; "},
        {"/",
         "8:1 / []; 0:21 / [proc/]; 8:17 / [mnt/usb/]; 8:1 /srv/data [home/u/data/]; 8:33 / [media/x/]; "
         "8:49 / [media/x/]; 8:1 /srv/a b\\c [home/u/my disk/]; "},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(PlacesShownBy(mounts, c.folder)), c.shown) << c.folder;
    EXPECT_TRUE(PlacesShownBy({}, "/x").empty());
}

// The kernel's word on which mount a path reaches outweighs the line order: mount 50 was moved
// onto /mnt/t over 60, and 70 at /srv/x/in is covered by 71 mounted at /srv/x after it.
TEST(MountTable, TheMountAPathReachesDecidesWhatItShows) {
    const std::vector<MountEntry> mounts = ParseMountInfo(
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "50 60 8:1 /srv/data /mnt/t rw - ext4 /dev/sda1 rw\n"
        "60 22 0:44 / /mnt/t rw - tmpfs tmpfs rw\n"
        "70 22 8:1 /home /srv/x/in rw - ext4 /dev/sda1 rw\n"
        "71 22 0:45 / /srv/x rw - tmpfs tmpfs rw\n");
    const std::map<Path, long long> reached = {{"/mnt", 22}, {"/mnt/t", 50}, {"/mnt/t/new", 50},
                                               {"/srv", 22}, {"/srv/x", 71}, {"/srv/x/in", 71}};
    const MountSeenAt seen = [&](const Path& path) {
        auto it = reached.find(path);
        return it == reached.end() ? -1LL : it->second;
    };
    struct Case {
        const char* folder;
        const char* shown;
    } cases[] = {
        {"/mnt/t/new", "8:1 /srv/data/new []; "},
        {"/mnt", "8:1 /mnt []; 8:1 /srv/data [t/]; "},
        {"/srv/x/in", "0:45 /in []; "},
        {"/srv", "8:1 /srv []; 0:45 / [x/]; "},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(PlacesShownBy(mounts, c.folder, seen)), c.shown) << c.folder;
    EXPECT_EQ(mounts[1].id, 50);
}

}  // namespace
}  // namespace quillmar
