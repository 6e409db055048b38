#include "FlockRunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Environment.h"
#include "Path.h"

namespace quillmar {

bool FlockRunLock::TryAcquire() {
    if (m_fd >= 0) return true;
    int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "quillmar: cannot open the run lock %s: %s\n", m_path.c_str(),
                     std::strerror(errno));
        return true;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return true;
        }
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return false;
        std::fprintf(stderr, "quillmar: cannot lock %s: %s\n", m_path.c_str(), std::strerror(err));
        return true;
    }
}

void FlockRunLock::Release() {
    if (m_fd < 0) return;
    // The file stays: removing it would let a third process lock a new file while a second
    // still holds the old one.
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

std::string DefaultRunLockFile() { return GetPath(DefaultLogFile()) + "Quillmar.lock"; }

}  // namespace quillmar
