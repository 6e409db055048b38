#include "MassRemoval.h"

#include <string_view>
#include <unordered_set>

#include "Path.h"

namespace quillmar {

RemovalCount CountRemovals(const std::vector<std::string>& sourceEntries, const std::string& sourceFolder,
                           const std::vector<std::string>& targetEntries, const std::string& targetFolder) {
    std::unordered_set<std::string_view> sourceFiles;
    sourceFiles.reserve(sourceEntries.size());
    for (const std::string& e : sourceEntries) {
        if (EndsWithSeparator(e) || e.size() <= sourceFolder.size()) continue;
        sourceFiles.insert(std::string_view(e).substr(sourceFolder.size()));
    }
    RemovalCount count;
    for (const std::string& e : targetEntries) {
        if (EndsWithSeparator(e) || e.size() <= targetFolder.size()) continue;
        ++count.targetFiles;
        if (!sourceFiles.count(std::string_view(e).substr(targetFolder.size()))) ++count.removed;
    }
    return count;
}

}  // namespace quillmar
