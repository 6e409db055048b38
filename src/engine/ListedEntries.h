// The entries of a file list, kept compact: every name once, in one shared store of bytes, and
// an index of the folders, instead of one full-path string per entry. A full path is rebuilt
// on demand into a caller's buffer. 4 bytes per entry besides its name, and some 60 bytes per
// folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

class ListedEntries {
public:
    using FolderId = std::uint32_t;

    ListedEntries() = default;
    ListedEntries(ListedEntries&&) noexcept = default;
    ListedEntries& operator=(ListedEntries&&) noexcept = default;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.size() == 0; }

    /// True for a folder's entry, whose path ends with the separator.
    bool IsFolder(std::size_t i) const { return m_entries[i] >= kFolderHoldingLeftOut; }
    /// True for a folder's entry below which something was left out of the list (excluded,
    /// not matching the file pattern, unreadable): such a folder must not be removed whole.
    bool HoldsLeftOut(std::size_t i) const { return m_entries[i] == kFolderHoldingLeftOut; }

    /// The full path of entry i into out (its old content replaced): "/s/B/" or "/s/B/b.txt".
    void PathOf(std::size_t i, std::string& out) const;
    std::string PathOf(std::size_t i) const;
    /// Every path as a string, in list order: for tests and small lists.
    std::vector<std::string> Paths() const;

    /// Reads the paths of one list one after the other (or in any order), rebuilding only the
    /// part that changed since the last entry: the loops over a list use one of these each.
    /// The string returned stays valid until the next call. Several readers may read one list
    /// at the same time.
    class Reader {
    public:
        explicit Reader(const ListedEntries& list) : m_list(list) {}
        const std::string& Path(std::size_t i);

    private:
        const ListedEntries& m_list;
        std::string m_path;
        FolderId m_folder = kNoFolder;
        std::size_t m_folderSize = 0;
        // The run of entries read last, from its first entry to the next run's.
        std::size_t m_run = 0, m_runBegin = SIZE_MAX, m_runEnd = SIZE_MAX;
    };

    // Building (the walk does this): a top folder, given by its full path with the trailing
    // separator, then folders below (by their parent and name), listed or only searched, then
    // the entries. Names hold neither a separator nor a zero byte.
    FolderId AddTop(std::string_view path);
    FolderId AddFolder(FolderId parent, std::string_view name);
    /// Lists the folder itself as the next entry and returns the entry's place.
    std::size_t ListFolder(FolderId folder);
    /// Lists a file (or link) named `name` in `folder` as the next entry; `folder` may be
    /// replaced by another id for the same folder, to be used for its next files.
    void ListFile(FolderId& folder, std::string_view name);
    /// Marks the folder's entry at place i as holding something left out.
    void MarkLeftOut(std::size_t i) { m_entries[i] = kFolderHoldingLeftOut; }

private:
    static constexpr FolderId kNoFolder = 0xFFFFFFFFu;
    static constexpr std::uint32_t kFolderEntry = 0xFFFFFFFFu;
    static constexpr std::uint32_t kFolderHoldingLeftOut = 0xFFFFFFFEu;

    // An entry is 4 bytes: a file's holds its name's place relative to the first file name of
    // its folder, a folder's one of the two folder marks. Which folder an entry is in comes
    // from its run: consecutive entries of one folder (a folder's entry, then the files of
    // that folder) share a run, and a folder has at most two runs.
    struct Run {
        std::size_t first;  // the place of its first entry
        FolderId folder;
    };
    struct Folder {
        std::uint64_t name = 0;   // its name (a top: its full path) in the store
        std::uint64_t files = 0;  // where the names of its files begin
        FolderId parent = kNoFolder;
        bool hasFiles = false;
    };

    // Storage in fixed blocks: growing never copies what is there, so the peak while a list
    // is built stays at its final size instead of the copy of a doubled vector.
    template <typename T, unsigned kShift>
    class Blocks {
    public:
        std::size_t size() const { return m_size; }
        T& operator[](std::size_t i) { return m_blocks[i >> kShift][i & kMask]; }
        const T& operator[](std::size_t i) const { return m_blocks[i >> kShift][i & kMask]; }
        void push_back(const T& value) {
            if ((m_size & kMask) == 0) m_blocks.push_back(std::make_unique_for_overwrite<T[]>(kMask + 1));
            (*this)[m_size++] = value;
        }

    private:
        static constexpr std::size_t kMask = (std::size_t{1} << kShift) - 1;
        std::vector<std::unique_ptr<T[]>> m_blocks;
        std::size_t m_size = 0;
    };

    // Stores name followed by a zero byte and returns its place. A name never spans two
    // blocks; one longer than a block gets a block of its own.
    std::uint64_t StoreName(std::string_view name);
    std::string_view NameAt(std::uint64_t at) const;
    void AppendFolderPath(FolderId folder, std::string& out) const;
    void Append(FolderId folder, std::uint32_t entry);
    /// The run that holds entry i.
    std::size_t RunOf(std::size_t i) const;
    std::size_t RunEnd(std::size_t run) const {
        return run + 1 < m_runs.size() ? m_runs[run + 1].first : m_entries.size();
    }
    std::string_view FileName(FolderId folder, std::uint32_t entry) const {
        return NameAt(m_folders[folder].files + entry);
    }

    static constexpr unsigned kNameShift = 18;  // 256 KiB a block of names
    std::vector<std::unique_ptr<char[]>> m_names;
    std::size_t m_nameFree = 0;           // bytes left in the last block of names
    Blocks<std::uint32_t, 16> m_entries;  // 256 KiB a block
    Blocks<Run, 12> m_runs;               // 64 KiB a block
    Blocks<Folder, 12> m_folders;         // 96 KiB a block
};

}  // namespace quillmar
