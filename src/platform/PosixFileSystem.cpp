#include "PosixFileSystem.h"

#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <climits>

#include "OpenBeneath.h"

namespace quillmar {
namespace {

FileType TypeOfMode(mode_t mode) {
    if (S_ISREG(mode)) return FileType::Regular;
    if (S_ISDIR(mode)) return FileType::Directory;
    if (S_ISLNK(mode)) return FileType::Symlink;
    return FileType::Other;
}

// What a folder entry's d_type tells; None where the file system leaves it unknown.
FileType TypeOfEntry(unsigned char type) {
    switch (type) {
        case DT_REG: return FileType::Regular;
        case DT_DIR: return FileType::Directory;
        case DT_LNK: return FileType::Symlink;
        case DT_UNKNOWN: return FileType::None;
        default: return FileType::Other;
    }
}

void Fill(const struct stat& st, FileInfo& out) {
    out.type = TypeOfMode(st.st_mode);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.links = static_cast<std::uint64_t>(st.st_nlink);
    out.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    out.uid = static_cast<std::uint32_t>(st.st_uid);
    out.gid = static_cast<std::uint32_t>(st.st_gid);
}

FsStatus Errno(FsOp op, const Path& path) { return FsStatus::Fail(errno, op, path); }

#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif

std::atomic<bool> g_noFchmodat2{false};  // missing or blocked: the library's way from then on

// fchmodat with AT_SYMLINK_NOFOLLOW in one call where the kernel has fchmodat2 (the C library
// otherwise opens the name, looks at it and changes it through /proc, four calls). Either way
// a link at the name is refused with EOPNOTSUPP.
int ChangeModeNoFollow(int folder, const char* name, mode_t bits) {
    if (!g_noFchmodat2.load(std::memory_order_relaxed)) {
        if (::syscall(SYS_fchmodat2, folder, name, bits, AT_SYMLINK_NOFOLLOW) == 0) return 0;
        // A container's system-call filter may answer EPERM for a call it does not know: the
        // library's way then says whether the permission is really missing.
        const int said = errno;
        if (said != ENOSYS && said != EPERM) return -1;
        const int result = ::fchmodat(folder, name, bits, AT_SYMLINK_NOFOLLOW);
        if (said == ENOSYS || result == 0) g_noFchmodat2.store(true, std::memory_order_relaxed);
        return result;
    }
    return ::fchmodat(folder, name, bits, AT_SYMLINK_NOFOLLOW);
}

// A path's folder part as text, trailing separators of the path left out: "/t/a/" -> "/t/".
std::string_view FolderText(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t last = path.rfind('/');
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}


// A file given less than this at its close has its writeback started by nobody but the
// pair's final flush.
constexpr std::uint64_t kEarlyWritebackBytes = 16 * 1024;

class PosixFile final : public File {
public:
    PosixFile(int fd, Path path) : m_fd(fd), m_path(std::move(path)) {}
    // With what fstat said at the open, which the first copy from this file then needs not ask
    // again: a change after it is one the copy meets in any case (a shorter source, holes).
    PosixFile(int fd, Path path, const struct stat& opened)
        : m_fd(fd), m_path(std::move(path)), m_opened(opened), m_hasOpened(true) {}
    ~PosixFile() override {
        if (m_fd >= 0) ::close(m_fd);
    }

    FsStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override {
        got = 0;
        char* p = static_cast<char*>(buffer);
        while (got < n) {
            ssize_t r = ::pread(m_fd, p + got, n - got, static_cast<off_t>(offset + got));
            if (r < 0) {
                if (errno == EINTR) continue;
                return Errno(FsOp::Read, m_path);
            }
            if (r == 0) break;
            got += static_cast<std::size_t>(r);
        }
        return FsStatus::Ok();
    }

    FsStatus WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override {
        const char* p = static_cast<const char*>(buffer);
        std::size_t done = 0;
        while (done < n) {
            ssize_t w = ::pwrite(m_fd, p + done, n - done, static_cast<off_t>(offset + done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return Errno(FsOp::Write, m_path);
            }
            done += static_cast<std::size_t>(w);
        }
        m_unflushed += n;
        return FsStatus::Ok();
    }

    FsStatus Truncate(std::uint64_t size) override {
        if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) return Errno(FsOp::Truncate, m_path);
        return FsStatus::Ok();
    }

    FsStatus Info(FileInfo& out) override {
        struct stat st;
        if (::fstat(m_fd, &st) != 0) return Errno(FsOp::Stat, m_path);
        Fill(st, out);
        return FsStatus::Ok();
    }

    FsStatus CopyFrom(File& source, std::uint64_t offset, std::uint64_t length, std::uint64_t& copied) override {
        auto* posix = dynamic_cast<PosixFile*>(&source);
        if (!posix) return File::CopyFrom(source, offset, length, copied);
        copied = 0;
        struct stat st;
        if (posix->m_hasOpened) {
            st = posix->m_opened;
            posix->m_hasOpened = false;
        } else if (::fstat(posix->m_fd, &st) != 0) {
            return Errno(FsOp::Read, posix->m_path);
        }
        const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        if (size <= offset) return FsStatus::Ok();
        const std::uint64_t end = std::min(offset + length, size);
        // A file whose blocks cover its size has no holes: copied in one go.
        if (static_cast<std::uint64_t>(st.st_blocks) * 512 >= size) {
            FsStatus s = CopyRange(*posix, offset, end - offset, copied);
            return s;
        }
        // Only the source's data is copied; its holes stay holes in the new file, which the
        // final size then reaches over.
        std::uint64_t at = offset;
        std::uint64_t written = offset;  // the new file holds everything before this
        while (at < end) {
            std::uint64_t data = at, hole = end;
            off_t d = ::lseek(posix->m_fd, static_cast<off_t>(at), SEEK_DATA);
            if (d >= 0) {
                data = std::min<std::uint64_t>(static_cast<std::uint64_t>(d), end);
            } else if (errno == ENXIO) {
                data = end;  // nothing but a hole up to the end
            }
            if (data < end) {
                off_t h = ::lseek(posix->m_fd, static_cast<off_t>(data), SEEK_HOLE);
                if (h >= 0) hole = std::min<std::uint64_t>(std::max<std::uint64_t>(h, data + 1), end);
            }
            if (data == end) break;
            std::uint64_t got = 0;
            FsStatus s = CopyRange(*posix, data, hole - data, got);
            written = data + got;
            if (!s) {
                copied = written - offset;
                return s;
            }
            if (got < hole - data) {  // the source became shorter
                copied = written - offset;
                return FsStatus::Ok();
            }
            at = hole;
        }
        if (written < end) {
            // A hole at the end: the new file is given its length without writing it.
            struct stat mine;
            if (::fstat(m_fd, &mine) != 0) return Errno(FsOp::Stat, m_path);
            if (static_cast<std::uint64_t>(mine.st_size) < end &&
                ::ftruncate(m_fd, static_cast<off_t>(end)) != 0)
                return Errno(FsOp::Write, m_path);
        }
        copied = end - offset;
        return FsStatus::Ok();
    }

    FsStatus MapForWriting(std::uint64_t offset, std::size_t length, char*& at) override {
        at = nullptr;
        // The blocks first: a store into a page the disk has no room for would raise SIGBUS.
        if (::fallocate(m_fd, 0, static_cast<off_t>(offset), static_cast<off_t>(length)) != 0)
            return Errno(FsOp::Write, m_path);
        void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd, static_cast<off_t>(offset));
        if (mapped == MAP_FAILED) return Errno(FsOp::Write, m_path);
        at = static_cast<char*>(mapped);
        return FsStatus::Ok();
    }

    void Unmap(char* at, std::size_t length) override {
        if (at) ::munmap(at, length);
    }

    FsStatus Sync() override {
        while (::fdatasync(m_fd) != 0) {
            if (errno != EINTR) return Errno(FsOp::Sync, m_path);
        }
        m_unflushed = 0;
        return FsStatus::Ok();
    }

    FsStatus SetOwner(std::uint32_t uid, std::uint32_t gid) override {
        if (::fchown(m_fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) != 0) return Errno(FsOp::SetOwner, m_path);
        return FsStatus::Ok();
    }

    FsStatus SetMode(std::uint32_t mode) override {
        if (::fchmod(m_fd, static_cast<mode_t>(mode & 07777)) != 0) return Errno(FsOp::SetMode, m_path);
        return FsStatus::Ok();
    }

    FsStatus Close() override {
        int fd = m_fd;
        m_fd = -1;
        // Starts the disk on what this file was given, without waiting for it: the flush at
        // the end of the pair then finds most of a large copy already written. A small file
        // (a trash info file, a short copy) is left to that flush, which writes many of them
        // at once for less than one early start each costs.
        if (fd >= 0 && m_unflushed >= kEarlyWritebackBytes) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (fd >= 0 && ::close(fd) != 0) return Errno(FsOp::Close, m_path);
        return FsStatus::Ok();
    }

private:
    // Copies [offset, offset + length) of source to the same place here, in the kernel where
    // it can; got < length when the source ended early.
    FsStatus CopyRange(PosixFile& source, std::uint64_t offset, std::uint64_t length, std::uint64_t& got) {
        got = 0;
        while (got < length) {
            loff_t in = static_cast<loff_t>(offset + got), out = in;
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - got, 1u << 30));
            ssize_t n = ::copy_file_range(source.m_fd, &in, m_fd, &out, want, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                    std::uint64_t rest = 0;
                    FsStatus s = File::CopyFrom(source, offset + got, length - got, rest);
                    got += rest;
                    return s;
                }
                return Errno(FsOp::Write, m_path);
            }
            if (n == 0) break;
            got += static_cast<std::uint64_t>(n);
            m_unflushed += static_cast<std::uint64_t>(n);
        }
        return FsStatus::Ok();
    }

    int m_fd;
    Path m_path;
    struct stat m_opened {};
    bool m_hasOpened = false;
    std::uint64_t m_unflushed = 0;  // bytes written since the last flush
};

}  // namespace

PosixFileSystem::Parent::~Parent() {
    if (owned && fd >= 0) ::close(fd);
}

PosixFileSystem::~PosixFileSystem() { CloseRoots(); }

void PosixFileSystem::CloseRoots() {
    for (const std::unique_ptr<Root>& root : m_roots) {
        if (root->fd >= 0) ::close(root->fd);
    }
    m_roots.clear();
}

void PosixFileSystem::ConfineBelow(const std::vector<Path>& folders, const std::vector<Path>& except) {
    CloseRoots();
    m_free.clear();
    for (const Path& folder : except) {
        if (!folder.empty()) m_free.push_back(folder.back() == '/' ? folder : folder + '/');
    }
    for (const Path& folder : folders) {
        if (folder.empty()) continue;
        auto root = std::make_unique<Root>();
        root->text = folder.back() == '/' ? folder : folder + '/';
        // Held from now on where it is there already: a confining folder that goes away (its
        // mount unmounted) is then known to have been there, and MakeFolder does not make it
        // anew on what lies below.
        root->fd = ::open(root->text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        m_roots.push_back(std::move(root));
    }
}

FsStatus PosixFileSystem::OpenParent(const Path& given, FsOp op, Parent& out) {
    out.fd = AT_FDCWD;
    out.name = given;
    if (m_roots.empty()) return FsStatus::Ok();
    std::string path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    Root* root = nullptr;
    for (const std::unique_ptr<Root>& r : m_roots) {
        if (path.size() > r->text.size() && path.compare(0, r->text.size(), r->text) == 0 &&
            (!root || r->text.size() > root->text.size()))
            root = r.get();
    }
    if (!root) return FsStatus::Ok();
    for (const Path& free : m_free) {
        if (path.compare(0, free.size(), free) == 0) return FsStatus::Ok();
    }
    std::string relative = path.substr(root->text.size());
    std::size_t last = relative.rfind('/');
    std::string name = last == std::string::npos ? relative : relative.substr(last + 1);
    if (name.empty() || name == "." || name == "..") return FsStatus::Fail(EINVAL, op, given);
    int rootFd = root->fd.load(std::memory_order_acquire);
    if (rootFd < 0) {
        // The pair's own folder may be a link: that one is followed.
        int opened = ::open(root->text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0) return Errno(op, given);
        if (root->fd.compare_exchange_strong(rootFd, opened, std::memory_order_acq_rel)) {
            rootFd = opened;
        } else {
            ::close(opened);  // another thread opened it first; rootFd now holds its handle
        }
    }
    if (last == std::string::npos) {
        out.fd = rootFd;
    } else {
        int fd = OpenFolderBeneath(rootFd, relative.substr(0, last));
        if (fd < 0) return Errno(op, given);
        out.fd = fd;
        out.owned = true;
    }
    out.name = std::move(name);
    out.root = root;
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::Lstat(const Path& path, FileInfo& out) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return Errno(FsOp::Stat, path);
    Fill(st, out);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::TypeOf(const Path& path, bool followLink, FileType& out) {
    // The type alone, from what the kernel holds: on FUSE and NFS a stat after a change in the
    // folder asks the far side, this does not. A name no longer valid is still looked up.
    out = FileType::None;
    struct statx st;
    // As stat and lstat do, an automount point is not mounted for the look (a typed path
    // such as /net/host would otherwise wait for the far side).
    const int flags = AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT | (followLink ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_TYPE, &st) != 0) return Errno(FsOp::Stat, path);
    if ((st.stx_mask & STATX_TYPE) == 0) return FsStatus::Fail(EIO, FsOp::Stat, path);
    out = TypeOfMode(st.stx_mode);
    return FsStatus::Ok();
}

int PosixFileSystem::OpenFolder(const Path& folder, bool forReading) {
    const int mode = forReading ? O_RDONLY : O_PATH;
    std::string text = folder.empty() ? std::string("./") : folder;
    while (text.size() > 1 && text.back() == '/' && text[text.size() - 2] == '/') text.pop_back();
    if (text.back() != '/') text += '/';
    Root* root = nullptr;
    for (const std::unique_ptr<Root>& r : m_roots) {
        if (text.compare(0, r->text.size(), r->text) == 0 && (!root || r->text.size() > root->text.size()))
            root = r.get();
    }
    for (const Path& free : m_free) {
        if (text.compare(0, free.size(), free) == 0) root = nullptr;
    }
    if (!root) return ::open(text.c_str(), mode | O_DIRECTORY | O_CLOEXEC);
    // The pair's own folder may be a link: that one is followed, nothing below it.
    if (text.size() == root->text.size()) return ::open(root->text.c_str(), mode | O_DIRECTORY | O_CLOEXEC);
    // From the confining folder's handle, which the changes below it use too.
    int base = root->fd.load(std::memory_order_acquire);
    if (base < 0) {
        int opened = ::open(root->text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0) return -1;
        if (root->fd.compare_exchange_strong(base, opened, std::memory_order_acq_rel)) {
            base = opened;
        } else {
            ::close(opened);  // another thread opened it first; base now holds its handle
        }
    }
    return OpenFolderBeneath(base, text.substr(root->text.size(), text.size() - root->text.size() - 1), false,
                             forReading);
}

FsStatus PosixFileSystem::LstatNames(const Path& folder, const std::vector<std::string>& names,
                                     std::vector<NameInfo>& out, FileInfo& folderInfo) {
    out.assign(names.size(), NameInfo{});
    int fd = OpenFolder(folder, false);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        int saved = errno;
        ::close(fd);
        fd = -1;
        errno = saved;
    }
    if (fd < 0) {
        FsStatus failed = Errno(FsOp::Stat, folder);
        for (NameInfo& n : out) n.error = failed.error;
        return failed;
    }
    Fill(st, folderInfo);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            out[i].error = std::error_code(EINVAL, std::generic_category());
        } else if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            out[i].error = std::error_code(errno, std::generic_category());
        } else {
            Fill(st, out[i].info);
        }
    }
    ::close(fd);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::ReadFolder(const Path& folder, FolderRead& out) {
    out.entries.clear();
    // Taken before the folder is looked at: a change made after this moment dates the
    // folder at this moment or later (to the file system's granularity).
    struct timespec began {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &began);
    out.readAtNs = static_cast<std::int64_t>(began.tv_sec) * 1000000000 + began.tv_nsec;
    // Reached from the pair's folder, a folder whose whole path the system would refuse could
    // be read, and then nothing in it could be reached by its path: it is refused here too.
    if (folder.size() >= PATH_MAX) return FsStatus::Fail(ENAMETOOLONG, FsOp::List, folder);
    const int fd = OpenFolder(folder, true);
    if (fd < 0) return Errno(FsOp::List, folder);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        FsStatus failed = Errno(FsOp::List, folder);
        ::close(fd);
        return failed;
    }
    Fill(st, out.info);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        FsStatus failed = Errno(FsOp::List, folder);
        ::close(fd);
        return failed;
    }
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        FileType type = TypeOfEntry(e->d_type);
        if (e->d_type == DT_UNKNOWN) {
            // Asked of the folder itself; a name that cannot be asked stays unknown, and the
            // walk asks again and says why.
            struct stat entry;
            if (::fstatat(::dirfd(dir), n, &entry, AT_SYMLINK_NOFOLLOW) == 0) type = TypeOfMode(entry.st_mode);
        }
        out.entries.push_back({n, type});
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) return FsStatus::Fail(err, FsOp::List, folder);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::Stat(const Path& path, FileInfo& out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Errno(FsOp::Stat, path);
    Fill(st, out);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::ListFolder(const Path& folder, std::vector<DirEntry>& out) {
    out.clear();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return Errno(FsOp::List, folder);
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        const FileType type = TypeOfEntry(e->d_type);
        out.push_back({n, type});
        errno = 0;
    }
    int err = errno;
    ::closedir(dir);
    if (err != 0) return FsStatus::Fail(err, FsOp::List, folder);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::OpenRead(const Path& path, std::unique_ptr<File>& out) {
    // Reached as a change would be: a folder of the pair that another user swaps for a link
    // between the look and the open must not let a run as root copy what lies beyond it.
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::Open, parent); !s) return s;
    // O_NONBLOCK keeps a FIFO from stalling the open; the type check then refuses it.
    int fd = ::openat(parent.fd, parent.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Errno(FsOp::Open, path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FsStatus::Fail(EINVAL, FsOp::Open, path);
    }
    ::fcntl(fd, F_SETFL, 0);
    out = std::make_unique<PosixFile>(fd, path, st);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) {
    // A file made here and now (O_CREAT with O_EXCL, which refuses whatever stands at the name,
    // a link or a FIFO too) is a regular file: no FIFO to keep from stalling, no type to check.
    const bool fresh = create && exclusive;
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (fresh ? 0 : O_NONBLOCK);
    if (create) flags |= O_CREAT;
    if (exclusive) flags |= O_EXCL;
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::Open, parent); !s) return s;
    int fd = ::openat(parent.fd, parent.name.c_str(), flags, 0666);
    if (fd < 0) return Errno(FsOp::Open, path);
    if (fresh) {
        out = std::make_unique<PosixFile>(fd, path);
        return FsStatus::Ok();
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FsStatus::Fail(EINVAL, FsOp::Open, path);
    }
    ::fcntl(fd, F_SETFL, 0);
    out = std::make_unique<PosixFile>(fd, path);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out) {
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::Open, parent); !s) return s;
    int fd = ::openat(parent.fd, parent.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode & 0777));
    if (fd < 0) return Errno(FsOp::Open, path);
    // The umask (or a default ACL) may only have taken bits away; the file gets exactly these.
    // Asked first, since a network mount holds the new file's bits already and a change of
    // them is a round trip.
    struct stat st;
    const bool exact = ::fstat(fd, &st) == 0 && (st.st_mode & 07777) == (mode & 0777);
    if (!exact && ::fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0) {
        FsStatus failed = Errno(FsOp::SetMode, path);
        ::close(fd);
        ::unlinkat(parent.fd, parent.name.c_str(), 0);
        return failed;
    }
    out = std::make_unique<PosixFile>(fd, path);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::Append(const Path& path, const void* data, std::size_t n) {
    // O_NONBLOCK keeps a FIFO from stalling the open; the type check then refuses it. It means
    // nothing to the writes of a regular file, so it stays set.
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::Open, parent); !s) return s;
    int fd = ::openat(parent.fd, parent.name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                      0666);
    if (fd < 0) return Errno(FsOp::Open, path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FsStatus::Fail(EINVAL, FsOp::Open, path);
    }
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            FsStatus failed = Errno(FsOp::Write, path);
            ::close(fd);
            return failed;
        }
        done += static_cast<std::size_t>(w);
    }
    if (::close(fd) != 0) return Errno(FsOp::Close, path);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::Rename(const Path& from, const Path& to) {
    Parent source, destination;
    if (FsStatus s = OpenParent(from, FsOp::Rename, source); !s) return s;
    int folder = -1;
    std::string name;
    if (FsStatus s = DestinationOf(from, to, source, destination, folder, name); !s) return s;
    if (::renameat(source.fd, source.name.c_str(), folder, name.c_str()) != 0) return Errno(FsOp::Rename, from);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::DestinationOf(const Path& from, const Path& to, const Parent& source, Parent& destination,
                                        int& folder, std::string& name) {
    // Within one folder (a temporary over its final name) the folder is opened once, and both
    // names are in the very same folder.
    if (source.fd != AT_FDCWD && FolderText(from) == FolderText(to)) {
        std::string_view whole = to;
        while (whole.size() > 1 && whole.back() == '/') whole.remove_suffix(1);
        name.assign(whole.substr(whole.rfind('/') + 1));
        if (name.empty() || name == "." || name == "..") return FsStatus::Fail(EINVAL, FsOp::Rename, to);
        folder = source.fd;
        return FsStatus::Ok();
    }
    if (FsStatus s = OpenParent(to, FsOp::Rename, destination); !s) return s;
    folder = destination.fd;
    name = destination.name;
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::RenameNoReplace(const Path& from, const Path& to) { return NoReplace(from, to, nullptr); }

// A second name and then the removal of the first would not do for items others may touch:
// one saved over `from` in between would be the one removed. Only a file the caller made and
// alone uses (a temporary) takes that way, and the caller removes the first name.
FsStatus PosixFileSystem::PlaceNoReplace(const Path& from, const Path& to, bool& fromKept) {
    fromKept = false;
    return NoReplace(from, to, &fromKept);
}

namespace {

// What linkat answers where the file system keeps no second names (or none for this user).
bool LinksUnavailable(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS; }

// A FUSE mount keeps what the reply to the link said of the file (two names, the change time
// then) until its cache times out; the removal of the first name, a node of its own there,
// leaves that as it was. Asking the far side itself puts right what later looks see (the run's
// record notes it, and an undo compares).
void RefreshAttributes(int folder, const char* name) {
    struct statx st;
    (void)::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &st);
}

}  // namespace

FsStatus PosixFileSystem::NoReplace(const Path& from, const Path& to, bool* fromKept) {
    Parent source, destination;
    if (FsStatus s = OpenParent(from, FsOp::Rename, source); !s) return s;
    int folder = -1;
    std::string name;
    if (FsStatus s = DestinationOf(from, to, source, destination, folder, name); !s) return s;
    // File systems without the flag (some network and FUSE mounts) get the checked rename, or
    // a second name for a file of the caller's own. A refusal is remembered for the confining
    // folder: a mount below it that has the flag then gets the same.
    Root* root = source.root;
    bool refused = false;
    if (!root || !root->noReplaceRefused.load(std::memory_order_relaxed)) {
        if (::renameat2(source.fd, source.name.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
            return FsStatus::Ok();
        if (errno != EINVAL && errno != ENOSYS) return Errno(FsOp::Rename, from);
        refused = root != nullptr;
    }
    // A second name refuses a taken name in the same step that makes it; a look first could be
    // overtaken by an item put there meanwhile, which the rename would then replace.
    if (fromKept && (!root || !root->linksRefused.load(std::memory_order_relaxed))) {
        if (::linkat(source.fd, source.name.c_str(), folder, name.c_str(), 0) == 0) {
            if (refused) root->noReplaceRefused.store(true, std::memory_order_relaxed);
            *fromKept = true;
            return FsStatus::Ok();
        }
        const int linkError = errno;
        if (linkError == EEXIST || linkError == ENOENT || linkError == ENOTDIR)
            return FsStatus::Fail(linkError, FsOp::Rename, linkError == EEXIST ? to : from);
        if (root && LinksUnavailable(linkError)) root->linksRefused.store(true, std::memory_order_relaxed);
        // Anything else (too many names, a refusal of the far side's own) leaves the rename.
    }
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return FsStatus::Fail(EEXIST, FsOp::Rename, to);
    if (::renameat(source.fd, source.name.c_str(), folder, name.c_str()) != 0) return Errno(FsOp::Rename, from);
    // Only a plain rename that went through shows that the refusal was the flag's.
    if (refused) root->noReplaceRefused.store(true, std::memory_order_relaxed);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::LstatAfresh(const Path& path, FileInfo& out) {
    // The forced look puts right what the mount holds; the lstat then reads it.
    RefreshAttributes(AT_FDCWD, path.c_str());
    return Lstat(path, out);
}

FsStatus PosixFileSystem::DropFirstName(const Path& from, const Path& to) {
    if (FsStatus s = Unlink(from); !s) return s;
    Parent parent;
    if (OpenParent(to, FsOp::Stat, parent)) RefreshAttributes(parent.fd, parent.name.c_str());
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::Unlink(const Path& path) {
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::Unlink, parent); !s) return s;
    if (::unlinkat(parent.fd, parent.name.c_str(), 0) != 0) return Errno(FsOp::Unlink, path);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::RemoveFolder(const Path& path) {
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::RemoveFolder, parent); !s) return s;
    if (::unlinkat(parent.fd, parent.name.c_str(), AT_REMOVEDIR) != 0) return Errno(FsOp::RemoveFolder, path);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::MakeFolder(const Path& path) {
    // A confining folder that was there is gone: it, or a folder above it, made anew would be
    // another folder (on the disk below a mount that went away), and the rest of the run
    // would go there.
    std::string text = path;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    text += '/';
    for (const std::unique_ptr<Root>& r : m_roots)
        if (r->text.compare(0, text.size(), text) == 0 && r->fd.load(std::memory_order_acquire) >= 0)
            return FsStatus::Fail(ENOENT, FsOp::Mkdir, path);
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::Mkdir, parent); !s) return s;
    if (::mkdirat(parent.fd, parent.name.c_str(), 0777) != 0) return Errno(FsOp::Mkdir, path);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::SetTimes(const Path& path, std::int64_t atime, std::int64_t mtime) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(atime);
    times[0].tv_nsec = 0;
    times[1].tv_sec = static_cast<time_t>(mtime);
    times[1].tv_nsec = 0;
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::SetTimes, parent); !s) return s;
    if (::utimensat(parent.fd, parent.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return Errno(FsOp::SetTimes, path);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::SetMode(const Path& path, std::uint32_t mode) {
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::SetMode, parent); !s) return s;
    const mode_t bits = static_cast<mode_t>(mode & 07777);
    if (parent.fd == AT_FDCWD) {
        if (::chmod(path.c_str(), bits) != 0) return Errno(FsOp::SetMode, path);
        return FsStatus::Ok();
    }
    // Below a confining folder a link is never followed, also at the path itself. Linux keeps
    // no mode of a link's own, so the call refuses one (EOPNOTSUPP); where /proc is missing it
    // refuses everything, and the type then decides.
    if (ChangeModeNoFollow(parent.fd, parent.name.c_str(), bits) == 0) return FsStatus::Ok();
    if (errno != EOPNOTSUPP && errno != ENOTSUP) return Errno(FsOp::SetMode, path);
    struct stat st;
    if (::fstatat(parent.fd, parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Errno(FsOp::SetMode, path);
    if (S_ISLNK(st.st_mode)) return FsStatus::Fail(ELOOP, FsOp::SetMode, path);
    if (::fchmodat(parent.fd, parent.name.c_str(), bits, 0) != 0) return Errno(FsOp::SetMode, path);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::ReadLink(const Path& path, std::string& target) {
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::ReadLink, parent); !s) return s;
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(parent.fd, parent.name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return Errno(FsOp::ReadLink, path);
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            target = std::move(buffer);
            return FsStatus::Ok();
        }
        buffer.resize(buffer.size() * 2);
    }
}

FsStatus PosixFileSystem::MakeLink(const std::string& target, const Path& link) {
    Parent parent;
    if (FsStatus s = OpenParent(link, FsOp::MakeLink, parent); !s) return s;
    if (::symlinkat(target.c_str(), parent.fd, parent.name.c_str()) != 0) return Errno(FsOp::MakeLink, link);
    return FsStatus::Ok();
}

FsStatus PosixFileSystem::SyncFileSystem(const Path& path) {
    int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Errno(FsOp::Sync, path);
    int result = ::syncfs(fd);
    FsStatus s = result == 0 ? FsStatus::Ok() : Errno(FsOp::Sync, path);
    ::close(fd);
    return s;
}

FsStatus PosixFileSystem::SetOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) {
    Parent parent;
    if (FsStatus s = OpenParent(path, FsOp::SetOwner, parent); !s) return s;
    if (::fchownat(parent.fd, parent.name.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(gid),
                   AT_SYMLINK_NOFOLLOW) != 0)
        return Errno(FsOp::SetOwner, path);
    return FsStatus::Ok();
}

std::uint32_t PosixFileSystem::UserId() { return static_cast<std::uint32_t>(::geteuid()); }

}  // namespace quillmar
