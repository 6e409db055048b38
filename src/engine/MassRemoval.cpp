#include "MassRemoval.h"

#include <string_view>
#include <unordered_set>

namespace quillmar {

RemovalCount CountRemovals(const ListedEntries& sourceEntries, const std::string& sourceFolder,
                           const ListedEntries& targetEntries, const std::string& targetFolder) {
    std::unordered_set<std::string> sourceFiles;
    sourceFiles.reserve(sourceEntries.size());
    ListedEntries::Reader sourcePaths(sourceEntries);
    for (std::size_t i = 0; i < sourceEntries.size(); ++i) {
        const std::string& e = sourcePaths.Path(i);
        if (sourceEntries.IsFolder(i) || e.size() <= sourceFolder.size()) continue;
        sourceFiles.insert(e.substr(sourceFolder.size()));
    }
    RemovalCount count;
    ListedEntries::Reader targetPaths(targetEntries);
    std::string below;
    for (std::size_t i = 0; i < targetEntries.size(); ++i) {
        const std::string& e = targetPaths.Path(i);
        if (targetEntries.IsFolder(i) || e.size() <= targetFolder.size()) continue;
        ++count.targetFiles;
        below.assign(e, targetFolder.size());
        if (!sourceFiles.count(below)) ++count.removed;
    }
    return count;
}

}  // namespace quillmar
