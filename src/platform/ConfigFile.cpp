#include "ConfigFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace quillmar {

namespace {

constexpr const char* kTempMarker = ".tmp-";
constexpr std::size_t kTempRandomLength = 6;  // mkstemp's XXXXXX
// Larger than any list of pairs the program can show; reading more would only exhaust memory.
constexpr off_t kLargestFile = off_t(1) << 30;

std::string Reason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

long long Nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

FileStamp StampOfStat(const struct stat& st) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = Nanoseconds(st.st_mtim);
    stamp.changedNs = Nanoseconds(st.st_ctim);
    return stamp;
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const std::string& bytes, std::string& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = Reason("write", n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// mkdir -p for the settings folder; the folders made are the user's own (0700).
bool MakeFolders(const std::string& folder, std::string& error) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = Reason(folder.c_str(), ENOTDIR);
        return false;
    }
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent, error)) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = Reason(folder.c_str(), errno);
        return false;
    }
    return true;
}

// Temporaries of earlier writes that were killed before their rename: "name.tmp-XXXXXX",
// regular files of this user. Called under the lock, so no other write of ours is using one.
void RemoveLeftovers(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = name + kTempMarker;
    std::vector<std::string> leftovers;
    while (dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName.size() == prefix.size() + kTempRandomLength &&
            entryName.compare(0, prefix.size(), prefix) == 0)
            leftovers.push_back(entryName);
    }
    ::closedir(dir);
    for (const std::string& leftover : leftovers) {
        struct stat st {};
        const std::string path = folder + "/" + leftover;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
}

}  // namespace

std::string ResolvedConfigPath(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return current;
        std::string text(target.data(), static_cast<std::size_t>(n));
        current = text.front() == '/' ? text : FolderOf(current) + "/" + text;
    }
    return current;
}

std::string ConfigLockPath(const std::string& resolvedPath) { return resolvedPath + ".lock"; }

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return StampOfStat(st);
}

bool ReadConfigFile(const std::string& path, std::string& bytes, FileStamp& stamp, std::string& error) {
    bytes.clear();
    stamp = {};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        // A dangling link reads as a missing file: a write creates its target.
        error = Reason("stat", errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        error = Reason("open", errno);
        return false;
    }
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (st.st_size > kLargestFile) {
        error = "the file is larger than 1 GiB";
        return false;
    }
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Reason("read", errno);
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (static_cast<off_t>(bytes.size()) > kLargestFile) {
            error = "the file is larger than 1 GiB";
            bytes.clear();
            return false;
        }
    }
    stamp = StampOfStat(st);
    return true;
}

bool ReplaceConfigFile(const std::string& path, const std::string& bytes, FileStamp& stamp,
                       std::string& error) {
    const std::string resolved = ResolvedConfigPath(path);
    const std::string folder = FolderOf(resolved);
    const std::string name = NameOf(resolved);
    if (!MakeFolders(folder, error)) return false;

    struct stat old {};
    const bool exists = ::stat(resolved.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = "not a regular file";
        return false;
    }
    // A file made read-only (its owner may not write it) is kept so, also by root.
    if (exists && (!(old.st_mode & S_IWUSR) || ::access(resolved.c_str(), W_OK) != 0)) {
        error = "the file is read-only";
        return false;
    }
    RemoveLeftovers(folder, name);

    std::string temp = folder + "/" + name + kTempMarker + std::string(kTempRandomLength, 'X');
    Fd fd(::mkstemp(temp.data()));  // mode 0600
    if (fd.get() < 0) {
        error = Reason("create a temporary file", errno);
        return false;
    }
    ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
    auto fail = [&](const std::string& why) {
        ::unlink(temp.c_str());
        error = why;
        return false;
    };

    std::string why;
    if (!WriteAll(fd.get(), bytes, why)) return fail(why);
    // Owner and group first: fchown clears set-id bits, which the mode below gives back.
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    mode_t mode = 0600;
    if (exists) {
        uid = old.st_uid;
        gid = old.st_gid;
        mode = old.st_mode & 07777;
    } else if (::geteuid() == 0) {
        struct stat parent {};
        if (::stat(folder.c_str(), &parent) == 0) uid = parent.st_uid, gid = parent.st_gid;
    }
    struct stat made {};
    if (::fstat(fd.get(), &made) != 0) return fail(Reason("fstat", errno));
    if ((uid != static_cast<uid_t>(-1) && uid != made.st_uid) ||
        (gid != static_cast<gid_t>(-1) && gid != made.st_gid)) {
        if (::fchown(fd.get(), uid, gid) != 0) {
            // Another user's file cannot be given back to them: replacing it would take it away.
            if (uid != made.st_uid) return fail(Reason("keep the file's owner", errno));
            ::fchown(fd.get(), static_cast<uid_t>(-1), made.st_gid);  // the group as far as allowed
        }
    }
    if (::fchmod(fd.get(), mode) != 0) return fail(Reason("fchmod", errno));
    if (::fsync(fd.get()) != 0) return fail(Reason("fsync", errno));
    if (::close(fd.release()) != 0) return fail(Reason("close", errno));
    if (::rename(temp.c_str(), resolved.c_str()) != 0) return fail(Reason("rename", errno));

    Fd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    stamp = StampOf(resolved);
    return true;
}

ConfigFileLock::ConfigFileLock(const std::string& settingsPath, int timeoutMs) {
    const std::string resolved = ResolvedConfigPath(settingsPath);
    const std::string lockPath = ConfigLockPath(resolved);
    if (!MakeFolders(FolderOf(resolved), m_error)) return;
    bool created = false;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    // A lock file another user made (root, say) can still be locked through a read-only open.
    if (fd < 0 && errno == EACCES)
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        m_error = Reason("open the lock file", errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_error = "the lock file is not a regular file";
        return;
    }
    if (created && ::geteuid() == 0) {
        // Root's lock file in a user's folder stays the user's, so their own runs can lock it.
        struct stat folder {};
        if (::stat(FolderOf(resolved).c_str(), &folder) == 0) ::fchown(fd, folder.st_uid, folder.st_gid);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = Reason("lock", errno);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_error = "another process holds the settings file's lock";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
}

ConfigFileLock::~ConfigFileLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the flock
}

}  // namespace quillmar
