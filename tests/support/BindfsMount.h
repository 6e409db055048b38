// A folder seen through bindfs, a FUSE file system, for one test: each call there is a trip to
// its daemon, it refuses RENAME_NOREPLACE and it keeps hard links, as sshfs does. Unmounted at
// the end. Mounting needs root and bindfs: where either is missing, ok() is false and why()
// says so, for the test's skip.
#pragma once

#include <string>

namespace quillmar::test {

class BindfsMount {
public:
    // lower and top end with the separator; both are made where missing.
    BindfsMount(std::string lower, std::string top);
    ~BindfsMount();
    BindfsMount(const BindfsMount&) = delete;
    BindfsMount& operator=(const BindfsMount&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    // What the mount shows, with the separator; the same items as lower().
    const std::string& top() const { return m_top; }
    const std::string& lower() const { return m_lower; }
    // Unmounted at once, as a share that goes away: what is open through it stays usable.
    void Detach();
    // Mounted again over the same lower folder.
    bool Remount();

private:
    std::string m_lower, m_top, m_why;
    bool m_mounted = false;
};

}  // namespace quillmar::test
