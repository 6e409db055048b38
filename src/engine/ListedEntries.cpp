#include "ListedEntries.h"

#include <algorithm>
#include <cstring>

#include "Path.h"

namespace quillmar {

std::uint64_t ListedEntries::StoreName(std::string_view name) {
    constexpr std::size_t kBlock = std::size_t{1} << kNameShift;
    const std::size_t need = name.size() + 1;
    if (need > m_nameFree) {
        m_names.push_back(std::make_unique_for_overwrite<char[]>(std::max(kBlock, need)));
        // A long name fills its block alone; the next name starts a new one.
        m_nameFree = need > kBlock ? need : kBlock;
    }
    const std::size_t block = m_names.size() - 1;
    const std::size_t pos = (need > kBlock ? need : kBlock) - m_nameFree;
    char* at = m_names[block].get() + pos;
    std::memcpy(at, name.data(), name.size());
    at[name.size()] = '\0';
    m_nameFree -= need;
    return (static_cast<std::uint64_t>(block) << kNameShift) + pos;
}

std::string_view ListedEntries::NameAt(std::uint64_t at) const {
    constexpr std::uint64_t kMask = (std::uint64_t{1} << kNameShift) - 1;
    return std::string_view(m_names[at >> kNameShift].get() + (at & kMask));
}

ListedEntries::FolderId ListedEntries::AddTop(std::string_view path) {
    Folder top;
    top.name = StoreName(path);
    m_folders.push_back(top);
    return static_cast<FolderId>(m_folders.size() - 1);
}

ListedEntries::FolderId ListedEntries::AddFolder(FolderId parent, std::string_view name) {
    Folder folder;
    folder.name = StoreName(name);
    folder.parent = parent;
    m_folders.push_back(folder);
    return static_cast<FolderId>(m_folders.size() - 1);
}

void ListedEntries::Append(FolderId folder, std::uint32_t entry) {
    if (m_runs.size() == 0 || m_runs[m_runs.size() - 1].folder != folder)
        m_runs.push_back({m_entries.size(), folder});
    m_entries.push_back(entry);
}

std::size_t ListedEntries::RunOf(std::size_t i) const {
    // The last run whose first entry is at or before i.
    std::size_t low = 0, high = m_runs.size();
    while (high - low > 1) {
        const std::size_t mid = low + (high - low) / 2;
        if (m_runs[mid].first <= i) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

std::size_t ListedEntries::ListFolder(FolderId folder) {
    Append(folder, kFolderEntry);
    return m_entries.size() - 1;
}

void ListedEntries::ListFile(FolderId& folder, std::string_view name) {
    const std::uint64_t at = StoreName(name);
    Folder& f = m_folders[folder];
    if (!f.hasFiles) {
        f.hasFiles = true;
        f.files = at;
    } else if (at - f.files >= kFolderHoldingLeftOut) {
        // More names than a 32-bit place reaches: the folder's further files go under a second
        // record of the same folder.
        Folder more = f;
        more.files = at;
        m_folders.push_back(more);
        folder = static_cast<FolderId>(m_folders.size() - 1);
    }
    Append(folder, static_cast<std::uint32_t>(at - m_folders[folder].files));
}

void ListedEntries::AppendFolderPath(FolderId folder, std::string& out) const {
    // Measured first, then written from the end back, so that nothing is allocated but out.
    std::size_t length = 0;
    for (FolderId f = folder; f != kNoFolder; f = m_folders[f].parent) {
        length += NameAt(m_folders[f].name).size() + (m_folders[f].parent == kNoFolder ? 0 : 1);
    }
    const std::size_t start = out.size();
    out.resize(start + length);
    std::size_t end = out.size();
    for (FolderId f = folder; f != kNoFolder; f = m_folders[f].parent) {
        const Folder& here = m_folders[f];
        if (here.parent != kNoFolder) out[--end] = kPathSeparator;
        const std::string_view name = NameAt(here.name);
        end -= name.size();
        std::memcpy(out.data() + end, name.data(), name.size());
    }
}

void ListedEntries::PathOf(std::size_t i, std::string& out) const {
    const FolderId folder = m_runs[RunOf(i)].folder;
    out.clear();
    AppendFolderPath(folder, out);
    if (!IsFolder(i)) out.append(FileName(folder, m_entries[i]));
}

std::string ListedEntries::PathOf(std::size_t i) const {
    std::string out;
    PathOf(i, out);
    return out;
}

std::vector<std::string> ListedEntries::Paths() const {
    std::vector<std::string> out;
    out.reserve(size());
    Reader reader(*this);
    for (std::size_t i = 0; i < size(); ++i) out.push_back(reader.Path(i));
    return out;
}

const std::string& ListedEntries::Reader::Path(std::size_t i) {
    if (i < m_runBegin || i >= m_runEnd) {
        // Read in order, the next entry is in this run or the next one.
        m_run = i == m_runEnd && m_run + 1 < m_list.m_runs.size() ? m_run + 1 : m_list.RunOf(i);
        m_runBegin = m_list.m_runs[m_run].first;
        m_runEnd = m_list.RunEnd(m_run);
    }
    const FolderId folder = m_list.m_runs[m_run].folder;
    if (folder != m_folder) {
        m_path.clear();
        m_list.AppendFolderPath(folder, m_path);
        m_folder = folder;
        m_folderSize = m_path.size();
    } else {
        m_path.resize(m_folderSize);
    }
    if (!m_list.IsFolder(i)) m_path.append(m_list.FileName(folder, m_list.m_entries[i]));
    return m_path;
}

}  // namespace quillmar
