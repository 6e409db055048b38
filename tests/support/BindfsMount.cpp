#include "BindfsMount.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace quillmar::test {
namespace {

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

BindfsMount::BindfsMount(std::string lower, std::string top) : m_lower(std::move(lower)), m_top(std::move(top)) {
    if (::geteuid() != 0) {
        m_why = "mounting needs root";
        return;
    }
    ::mkdir(m_lower.c_str(), 0755);
    ::mkdir(m_top.c_str(), 0755);
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0) {
        m_why = "bindfs is not installed";
        return;
    }
    m_mounted = Remount();
    if (!m_mounted) m_why = "bindfs cannot mount here (is /dev/fuse there?)";
}

void BindfsMount::Detach() {
    if (m_mounted) ::umount2(m_top.c_str(), MNT_DETACH);
    m_mounted = false;
}

bool BindfsMount::Remount() {
    if (!m_mounted)
        m_mounted = std::system(("bindfs " + Quoted(m_lower) + " " + Quoted(m_top) + " >/dev/null 2>&1").c_str()) == 0;
    return m_mounted;
}

// Detached, so that a handle the test still holds cannot keep the mount standing.
BindfsMount::~BindfsMount() {
    if (m_mounted) ::umount2(m_top.c_str(), MNT_DETACH);
}

}  // namespace quillmar::test
