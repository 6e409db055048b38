#include "FolderOverlap.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include "FileList.h"
#include "Path.h"
#include "UpdateNames.h"

namespace quillmar {
namespace {

// Far deeper than any real tree; a loop of mounts cannot make the walk endless.
constexpr int kMaxDepth = 1024;


// "/d/./x//y/../z" -> "/d/x/z"; no trailing separator. "." and ".." are resolved by the text
// alone, which is what the text test needs.
std::string NormalizePath(std::string_view path) {
    std::vector<std::string_view> parts;
    bool absolute = IsAbsolutePath(path);
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find(kPathSeparator, at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out = absolute ? std::string(1, kPathSeparator) : std::string();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += kPathSeparator;
        out += parts[i];
    }
    return out;
}

// A folder as a comparable text ending with the separator: "/d/x" and "/d/x/." -> "/d/x/".
std::string FolderKey(std::string_view folder) {
    std::string n = NormalizePath(folder);
    if (n.empty()) return std::string(".") + kPathSeparator;
    return AddBackslash(n);
}

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Identity&) const = default;
};

// A folder and its real ancestors up to the root. When the folder does not exist yet, the walk
// starts at its nearest existing ancestor and `missing` holds the rest ("new/sub/").
struct Ancestry {
    std::vector<Identity> ids;   // ids[0]: the folder (or its nearest existing ancestor)
    std::vector<Path> paths;     // the paths that reach them: "/t", "/t/..", "/t/../.."
    std::string missing;
    bool exists() const { return !ids.empty() && missing.empty(); }
};

Ancestry Ancestors(FileSystem& fs, const std::string& folder) {
    Ancestry out;
    std::string path = NormalizePath(folder);
    if (path.empty()) return out;
    FileInfo info;
    for (;;) {
        if (FsStatus s = fs.Stat(path, info); s) break;
        std::size_t cut = path.rfind(kPathSeparator);
        if (cut == std::string::npos || path == "/") return {};
        out.missing = path.substr(cut + 1) + kPathSeparator + out.missing;
        path = cut == 0 ? "/" : path.substr(0, cut);
    }
    if (info.type != FileType::Directory) return {};
    Identity id{info.device, info.inode};
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        out.ids.push_back(id);
        out.paths.push_back(path);
        path += path == "/" ? ".." : "/..";
        FileInfo parent;
        if (!fs.Stat(path, parent)) break;
        Identity up{parent.device, parent.inode};
        if (up == id) break;  // the root is its own parent
        id = up;
    }
    return out;
}

// The name under which the folder at `child` stands in the folder at `parent`, found by its
// identity; empty when none is found.
std::string NameIn(FileSystem& fs, const Path& parent, const Identity& child) {
    std::vector<DirEntry> entries;
    if (!fs.ListFolder(parent, entries)) return {};
    for (const DirEntry& e : entries) {
        if (e.type != FileType::Directory && e.type != FileType::None) continue;
        FileInfo info;
        if (fs.Lstat(parent + kPathSeparator + e.name, info) && info.type == FileType::Directory &&
            Identity{info.device, info.inode} == child)
            return e.name;
    }
    return {};
}

// The path of inner below outer ("x/backup/"), where outer is ids[level] of inner's ancestry;
// empty when a name along the way cannot be found.
std::string RelativeByIdentity(FileSystem& fs, const Ancestry& inner, std::size_t level) {
    std::string names;
    for (std::size_t i = 0; i < level; ++i) {
        std::string name = NameIn(fs, inner.paths[i + 1], inner.ids[i]);
        if (name.empty()) return {};
        names = name + kPathSeparator + names;
    }
    return names + inner.missing;
}

// Whether the listing of outer (its text, ending with the separator) leaves out the folder
// that lies `relative` ("x/backup/") below it, or one of the folders on the way there.
bool KeptApart(const std::string& outer, const std::string& relative, const std::string& exclude) {
    if (relative.empty()) return false;
    std::string folder = AddBackslash(outer);
    std::size_t at = 0;
    while (at < relative.size()) {
        std::size_t end = relative.find(kPathSeparator, at);
        if (end == std::string::npos) end = relative.size();
        folder.append(relative, at, end - at);
        folder += kPathSeparator;
        if (IsExcludedPath(exclude, folder)) return true;
        at = end + 1;
    }
    return false;
}

// Whether inner lies in outer by identity, and not kept apart by the exclude text.
bool NestedByIdentity(FileSystem& fs, const Ancestry& inner, const Ancestry& outer, const std::string& outerText,
                      const std::string& exclude) {
    if (inner.ids.empty() || !outer.exists()) return false;
    for (std::size_t i = inner.exists() ? 1 : 0; i < inner.ids.size(); ++i) {
        if (inner.ids[i] == outer.ids[0]) return !KeptApart(outerText, RelativeByIdentity(fs, inner, i), exclude);
    }
    return false;
}

// Whether the place `inner` on a device is the folder `outer` or lies below it; "/" holds
// every place.
bool PlaceWithin(std::string_view inner, std::string_view outer) {
    if (outer == "/") return !inner.empty() && inner[0] == '/';
    return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// Where below `outer`'s own place its subfolder `inner` lies: "/srv/d" in "/srv" -> "d/".
std::string PlaceBelow(const Path& inner, const Path& outer) {
    std::string rest = inner.substr(outer == "/" ? 0 : outer.size());
    while (!rest.empty() && rest.front() == kPathSeparator) rest.erase(rest.begin());
    return rest.empty() ? rest : AddBackslash(rest);
}

// Whether the trees of a and b show one folder of a device, by the mount table: a bind mount
// of the other's subfolder (which ".." cannot see through, since it leads to the mount
// point's parent), or a mount in one tree of a folder in the other. Places that the exclude
// text keeps out of a's listing are apart, but for a mount inside b; b's listing does not
// count (see RelateFolders).
FolderRelation RelateByMounts(FileSystem& fs, const std::string& a, const std::string& b, const std::string& exclude) {
    const std::vector<DevicePlace> shownA = fs.PlacesShown(a);
    if (shownA.empty()) return FolderRelation::Apart;
    const std::vector<DevicePlace> shownB = fs.PlacesShown(b);
    for (const DevicePlace& pa : shownA) {
        for (const DevicePlace& pb : shownB) {
            if (pa.device != pb.device) continue;
            // The outer place's tree reaches the inner one `below + PlaceBelow` under its folder.
            bool reached = false;
            if (PlaceWithin(pb.place, pa.place)) {
                // A mount inside b that shows a folder of a's tree is in b's listing, and a
                // mirror removes there, whatever a's listing leaves out.
                reached = !pb.below.empty() || !KeptApart(a, pa.below + PlaceBelow(pb.place, pa.place), exclude);
            } else if (PlaceWithin(pa.place, pb.place)) {
                reached = !KeptApart(a, pa.below, exclude);
            }
            if (!reached) continue;
            const bool bothWhole = pa.below.empty() && pb.below.empty();
            return bothWhole && pa.place == pb.place ? FolderRelation::Same : FolderRelation::Nested;
        }
    }
    return FolderRelation::Apart;
}

}  // namespace

FolderRelation RelateFolders(FileSystem& fs, const std::string& a, const std::string& b, const std::string& exclude) {
    const std::string ka = FolderKey(a);
    const std::string kb = FolderKey(b);
    if (SameIgnoringCase(ka, kb)) return FolderRelation::Same;
    if (StartsWithIgnoringCase(ka, kb)) return FolderRelation::Nested;
    if (StartsWithIgnoringCase(kb, ka) && !KeptApart(a, kb.substr(ka.size()), exclude)) return FolderRelation::Nested;

    const Ancestry ancestryA = Ancestors(fs, a);
    const Ancestry ancestryB = Ancestors(fs, b);
    if (ancestryA.exists() && ancestryB.exists() && ancestryA.ids[0] == ancestryB.ids[0])
        return FolderRelation::Same;
    if (NestedByIdentity(fs, ancestryA, ancestryB, b, "") || NestedByIdentity(fs, ancestryB, ancestryA, a, exclude))
        return FolderRelation::Nested;
    return RelateByMounts(fs, a, b, exclude);
}

bool SameObject(FileSystem& fs, const std::string& a, const std::string& b) {
    FileInfo ia, ib;
    if (!fs.Lstat(a, ia)) return false;
    if (fs.Lstat(b, ib) && ia.device == ib.device && ia.inode == ib.inode) return true;
    return fs.Stat(b, ib) && ia.device == ib.device && ia.inode == ib.inode;
}

}  // namespace quillmar
