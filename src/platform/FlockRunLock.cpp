#include "FlockRunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Environment.h"
#include "FileSystem.h"
#include "Path.h"

namespace quillmar {

bool FlockRunLock::TryAcquire() {
    if (m_fd >= 0) return true;
    m_problem.clear();
    // O_NONBLOCK: a FIFO in the lock's place must not stall the start.
    int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        m_problem = FsStatus::Fail(errno, FsOp::Open, m_path).Describe();
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_problem = FsStatus::Fail(EINVAL, FsOp::Open, m_path).Describe();
        return false;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return true;
        }
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK) m_problem = "flock of " + m_path + ": " + std::strerror(err);
        return false;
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

std::string DefaultRunLockFile() {
    // Without a state folder there is no lock, and so no run.
    const std::string log = DefaultLogFile();
    return log.empty() ? std::string() : GetPath(log) + "Quillmar.lock";
}

}  // namespace quillmar
