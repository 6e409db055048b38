#include "OpenBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace quillmar {
namespace {
std::atomic<bool> g_noOpenat2{false};  // the kernel said ENOSYS once: walk from then on
}  // namespace

int OpenFolderBeneath(int base, const std::string& relative, bool walk, bool forReading) {
    const int mode = forReading ? O_RDONLY : O_PATH;
    if (!walk && !g_noOpenat2) {
        struct open_how how {};
        how.flags = static_cast<__u64>(mode | O_DIRECTORY | O_CLOEXEC);
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        for (;;) {
            long fd = ::syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno != ENOSYS) return -1;
            g_noOpenat2 = true;
            break;
        }
    }
    // Folder by folder: O_NOFOLLOW with O_DIRECTORY refuses a link at every step.
    int current = base;
    std::size_t at = 0;
    while (at <= relative.size()) {
        std::size_t end = relative.find('/', at);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        int next = -1;
        if (part == "..") {
            errno = EXDEV;
        } else {
            next = ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        int saved = errno;
        // O_NOFOLLOW with O_DIRECTORY says ENOTDIR for a link too: the link is told apart here.
        struct stat st;
        if (next < 0 && saved == ENOTDIR && ::fstatat(current, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            saved = ELOOP;
        if (current != base) ::close(current);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        current = next;
    }
    if (current != base && !forReading) return current;
    // The last folder reached is opened once more for reading; "." follows nothing.
    const int opened = ::openat(current, ".", mode | O_DIRECTORY | O_CLOEXEC);
    const int saved = errno;
    if (current != base) ::close(current);
    errno = saved;
    return opened;
}

}  // namespace quillmar
