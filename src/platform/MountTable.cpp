#include "MountTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "PosixFileSystem.h"

namespace quillmar {
namespace {

// "\040" -> " ": the kernel writes blanks, tabs, new lines and backslashes of names so.
std::string Unescaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Whether the path `inner` is the folder `outer` or lies below it; "/" holds every path.
bool Within(std::string_view inner, std::string_view outer) {
    if (outer == "/") return !inner.empty() && inner[0] == '/';
    return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// "/srv" + "/x/y" -> "/srv/x/y"; "/" + "/x" -> "/x"; "/srv" + "" -> "/srv".
Path Joined(const Path& root, std::string_view rest) {
    if (rest.empty()) return root;
    if (root == "/") return Path(rest);
    return root + std::string(rest);
}

std::string ReadAll(const char* path) {
    std::string text;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The folder with every link resolved; a part that does not exist yet is kept as written
// after its nearest existing ancestor. Empty when nothing of it can be resolved.
Path RealFolder(const Path& folder) {
    Path rest;
    Path path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (;;) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            Path out = real;
            std::free(real);
            if (!rest.empty()) out = out == "/" ? rest : out + rest;
            return out;
        }
        if (errno != ENOENT && errno != ENOTDIR) return {};
        std::size_t cut = path.rfind('/');
        if (cut == Path::npos || path == "/") return {};
        Path name = path.substr(cut + 1);
        if (name == "." || name == "..") return {};  // a missing folder's ".." cannot be resolved
        if (!name.empty()) rest = "/" + name + rest;
        path = cut == 0 ? "/" : path.substr(0, cut);
    }
}

// The mount a path reaches, as the kernel tells it; a missing part lies on its nearest
// existing ancestor's mount. Links are not followed: the paths here are resolved already, and
// a mount point named in the table is never itself followed.
long long MountSeenByKernel(const Path& given) {
    Path path = given;
    for (;;) {
        struct statx st {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &st) == 0)
            return (st.stx_mask & STATX_MNT_ID) ? static_cast<long long>(st.stx_mnt_id) : -1;
        if ((errno != ENOENT && errno != ENOTDIR) || path == "/") return -1;
        const std::size_t cut = path.rfind('/');
        if (cut == Path::npos) return -1;
        path = cut == 0 ? "/" : path.substr(0, cut);
    }
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Mount id, parent id, major:minor, root, mount point; the rest is not needed.
        std::string_view fields[5];
        std::size_t from = 0, count = 0;
        while (count < 5 && from <= line.size()) {
            std::size_t blank = line.find(' ', from);
            if (blank == std::string_view::npos) blank = line.size();
            fields[count++] = line.substr(from, blank - from);
            from = blank + 1;
        }
        if (count < 5 || fields[2].find(':') == std::string_view::npos || fields[4].empty() ||
            fields[4][0] != '/')
            continue;
        long long id = -1;
        if (!fields[0].empty() && fields[0].size() < 19 &&
            fields[0].find_first_not_of("0123456789") == std::string_view::npos)
            id = std::stoll(std::string(fields[0]));
        out.push_back({id, std::string(fields[2]), Unescaped(fields[3]), Unescaped(fields[4])});
    }
    return out;
}

std::vector<DevicePlace> PlacesShownBy(const std::vector<MountEntry>& mounts, const Path& folder,
                                       const MountSeenAt& seenAt) {
    std::vector<DevicePlace> out;
    auto seen = [&](const Path& path) { return seenAt ? seenAt(path) : -1; };
    const MountEntry* holder = nullptr;
    if (const long long id = seen(folder); id >= 0) {
        for (const MountEntry& m : mounts) {
            if (m.id == id && Within(folder, m.at)) holder = &m;
        }
    }
    if (!holder) {
        for (const MountEntry& m : mounts) {
            if (Within(folder, m.at) && (!holder || m.at.size() >= holder->at.size())) holder = &m;
        }
    }
    if (!holder) return out;
    const std::size_t skip = holder->at == "/" ? 0 : holder->at.size();
    out.push_back({holder->device, Joined(holder->root, std::string_view(folder).substr(skip)), {}});
    const std::size_t base = folder == "/" ? 1 : folder.size() + 1;
    for (const MountEntry& m : mounts) {
        if (m.at.size() <= folder.size() || !Within(m.at, folder)) continue;
        // One that no path reaches shows nothing; when it cannot be told, it counts.
        if (const long long id = seen(m.at); id >= 0 && m.id >= 0 && id != m.id) continue;
        out.push_back({m.device, m.root, m.at.substr(base) + "/"});
    }
    return out;
}

std::vector<DevicePlace> PosixFileSystem::PlacesShown(const Path& folder) {
    const Path real = RealFolder(folder);
    if (real.empty()) return {};
    return PlacesShownBy(ParseMountInfo(ReadAll("/proc/self/mountinfo")), real, MountSeenByKernel);
}

}  // namespace quillmar
