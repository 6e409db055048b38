// Which file systems may take two names that differ only in letter case for one, and which
// answer each call over a network or through a daemon.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "PosixFileSystem.h"

namespace quillmar {
namespace {

// The statfs types, as the kernel's magic.h numbers them.
constexpr unsigned long kMsdos = 0x4d44;
constexpr unsigned long kExfat = 0x2011bab0;
constexpr unsigned long kFuse = 0x65735546;  // exfat-fuse, ntfs-3g, host folders of a VM: any of them may
constexpr unsigned long kCifs = 0xff534d42;
constexpr unsigned long kSmb2 = 0xfe534d42;
constexpr unsigned long kSmb = 0x517b;
constexpr unsigned long kHfsPlus = 0x482b;
constexpr unsigned long kNtfs3 = 0x7366746e;
constexpr unsigned long kExt4 = 0xef53;
constexpr unsigned long kF2fs = 0xf2f52010;
constexpr unsigned long kNfs = 0x6969;
constexpr unsigned long kCeph = 0x00c36400;
constexpr unsigned long kAfs = 0x5346414f;
constexpr unsigned long kV9fs = 0x01021997;

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

}  // namespace

bool PosixFileSystem::MayFoldCase(const Path& folder) {
    struct statfs info;
    if (::statfs(folder.c_str(), &info) != 0) return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    switch (type) {
        case kMsdos:
        case kExfat:
        case kFuse:
        case kCifs:
        case kSmb2:
        case kSmb:
        case kHfsPlus:
        case kNtfs3:
            return true;
        case kExt4:
        case kF2fs: {
            // Case folding is a flag of each folder there, which new subfolders inherit.
            int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) return false;
            int flags = 0;
            bool folds = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
            ::close(fd);
            return folds;
        }
        default:
            return false;
    }
}

bool PosixFileSystem::CallsAreRoundTrips(const Path& folder) {
    struct statfs info;
    if (::statfs(folder.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case kFuse:
        case kNfs:
        case kCifs:
        case kSmb2:
        case kSmb:
        case kCeph:
        case kAfs:
        case kV9fs:
            return true;
        default:
            return false;
    }
}

}  // namespace quillmar
