// The file system side of the settings file: reading it whole, replacing it so that a failure
// leaves the old file, and the lock that keeps two processes' read-change-write apart.
#pragma once

#include <sys/types.h>

#include <string>

namespace quillmar {

// What identifies one version of a file on disk; two reads with equal stamps read equal bytes.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The path a write lands on: symbolic links at the end of path followed (a settings file kept
// elsewhere through a link stays a link), the rest as given.
std::string ResolvedConfigPath(const std::string& path);

// Reads the whole file at path (links followed). A missing file reads as empty with
// stamp.exists false. False with the reason in error when it exists but cannot be read: not a
// regular file (a FIFO is never opened), no permission, an I/O error.
bool ReadConfigFile(const std::string& path, std::string& bytes, FileStamp& stamp, std::string& error);

// The stamp of the file as it is now (links followed).
FileStamp StampOf(const std::string& path);

// Replaces the file at path (links followed) with bytes: a temporary beside it (owner-only
// while written), every write, the flush to disk and the close checked, the old file's owner,
// group and mode given to it, then the rename. A new file gets mode 0600 (and, written by root
// into another user's folder, that folder's owner), its missing folders 0700. A read-only file
// (its owner may not write it, or its user may not) is refused, also by root. On any failure
// the old file is as it was, the temporary is gone, and error says why. Temporaries an earlier
// killed write left are removed.
bool ReplaceConfigFile(const std::string& path, const std::string& bytes, FileStamp& stamp,
                       std::string& error);

// An exclusive flock on a lock file beside the settings file, held for the life of the object.
// Waits up to timeoutMs for another process to let go.
class ConfigFileLock {
public:
    explicit ConfigFileLock(const std::string& settingsPath, int timeoutMs = 10000);
    ~ConfigFileLock();
    ConfigFileLock(const ConfigFileLock&) = delete;
    ConfigFileLock& operator=(const ConfigFileLock&) = delete;

    bool locked() const { return m_fd >= 0; }
    const std::string& error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

// The name of the lock file for a settings file (its resolved path).
std::string ConfigLockPath(const std::string& resolvedPath);

}  // namespace quillmar
