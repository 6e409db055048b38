#include "MassRemoval.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quillmar {
namespace {

// A source file by the hash of its path below the source folder and its place in the list:
// 16 bytes a file, where a set of path strings took some 100.
struct Known {
    std::size_t hash;
    std::size_t place;
    bool operator<(const Known& other) const { return hash < other.hash; }
};

}  // namespace

RemovalCount CountRemovals(const ListedEntries& sourceEntries, const std::string& sourceFolder,
                           const ListedEntries& targetEntries, const std::string& targetFolder) {
    const std::hash<std::string_view> hash;
    std::size_t files = 0;
    for (std::size_t i = 0; i < sourceEntries.size(); ++i) files += sourceEntries.IsFolder(i) ? 0 : 1;
    std::vector<Known> known;
    known.reserve(files);
    ListedEntries::Reader sourcePaths(sourceEntries);
    for (std::size_t i = 0; i < sourceEntries.size(); ++i) {
        if (sourceEntries.IsFolder(i)) continue;
        const std::string& e = sourcePaths.Path(i);
        if (e.size() <= sourceFolder.size()) continue;
        known.push_back({hash(std::string_view(e).substr(sourceFolder.size())), i});
    }
    std::sort(known.begin(), known.end());

    RemovalCount count;
    ListedEntries::Reader targetPaths(targetEntries);
    std::string sourcePath;
    for (std::size_t i = 0; i < targetEntries.size(); ++i) {
        if (targetEntries.IsFolder(i)) continue;
        const std::string& e = targetPaths.Path(i);
        if (e.size() <= targetFolder.size()) continue;
        ++count.targetFiles;
        const std::string_view below = std::string_view(e).substr(targetFolder.size());
        // Paths whose hashes agree are compared in full.
        bool held = false;
        auto [from, to] = std::equal_range(known.begin(), known.end(), Known{hash(below), 0});
        for (auto at = from; at != to && !held; ++at) {
            sourceEntries.PathOf(at->place, sourcePath);
            held = std::string_view(sourcePath).substr(sourceFolder.size()) == below;
        }
        if (!held) ++count.removed;
    }
    return count;
}

}  // namespace quillmar
