#include "TmpfsMount.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quillmar::test {

TmpfsMount::TmpfsMount(std::string folder, const std::string& options) : m_folder(std::move(folder)) {
    ::mkdir(m_folder.c_str(), 0755);
    m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!m_mounted) m_why = std::strerror(errno);
}

// Detached, so that a handle the test still holds cannot keep the mount standing.
TmpfsMount::~TmpfsMount() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
}

}  // namespace quillmar::test
