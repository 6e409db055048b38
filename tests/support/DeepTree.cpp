#include "DeepTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quillmar::test {
namespace {

int OpenFolder(int at, const std::string& name) {
    int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open folder " + name);
    return fd;
}

// Opens root/folders..., creating what is missing; the caller closes the result.
int OpenDeep(const std::string& root, const std::vector<std::string>& folders, bool create) {
    int fd = OpenFolder(AT_FDCWD, root);
    for (const std::string& part : folders) {
        if (create && ::mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
            ::close(fd);
            throw std::runtime_error("cannot make folder " + part);
        }
        int next = OpenFolder(fd, part);
        ::close(fd);
        fd = next;
    }
    return fd;
}

std::vector<std::string> Names(int fd) {
    std::vector<std::string> names;
    int copy = ::dup(fd);
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (struct dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
    return names;
}

std::string ReadAll(int at, const std::string& name) {
    int fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

void ReadInto(int fd, const std::string& relative, std::map<std::string, std::string>& out) {
    for (const std::string& n : Names(fd)) {
        struct stat st;
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        std::string rel = relative + n;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t len = ::readlinkat(fd, n.c_str(), target, sizeof target);
            out[rel] = "-> " + std::string(target, len > 0 ? static_cast<std::size_t>(len) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            out[rel + "/"] = "";
            int sub = OpenFolder(fd, n);
            ReadInto(sub, rel + "/", out);
            ::close(sub);
        } else if (S_ISREG(st.st_mode)) {
            out[rel] = ReadAll(fd, n);
        }
    }
}

void RemoveInside(int fd) {
    for (const std::string& n : Names(fd)) {
        struct stat st;
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            ::fchmodat(fd, n.c_str(), 0755, 0);
            int sub = OpenFolder(fd, n);
            RemoveInside(sub);
            ::close(sub);
            ::unlinkat(fd, n.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, n.c_str(), 0);
        }
    }
}

}  // namespace

std::string MakeDeepFolders(const std::string& root, const std::vector<std::string>& parts) {
    ::close(OpenDeep(root, parts, true));
    std::string path = root;
    if (!path.empty() && path.back() != '/') path += '/';
    for (const std::string& part : parts) path += part + "/";
    return path;
}

void WriteDeepFile(const std::string& root, const std::vector<std::string>& folders, const std::string& name,
                   const std::string& content) {
    int dirFd = OpenDeep(root, folders, true);
    int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    ::close(dirFd);
    if (fd < 0) throw std::runtime_error("cannot write " + name);
    bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("short write of " + name);
}

std::map<std::string, std::string> ReadDeepTree(const std::string& root) {
    std::map<std::string, std::string> out;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    ReadInto(fd, "", out);
    ::close(fd);
    return out;
}

void RemoveDeepContents(const std::string& root) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    RemoveInside(fd);
    ::close(fd);
}

}  // namespace quillmar::test
