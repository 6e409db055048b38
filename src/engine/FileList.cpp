#include "FileList.h"

#include <algorithm>
#include <cerrno>

#include "FolderReadAhead.h"
#include "Path.h"
#include "Pattern.h"

namespace quillmar {
namespace {

bool ContainsNoCase(std::string_view text, std::string_view find) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    auto at = std::search(text.begin(), text.end(), find.begin(), find.end(),
                          [&](char a, char b) { return fold(a) == fold(b); });
    return at != text.end();
}

// One walk over a tree. The current folder's path lives in one buffer that grows and shrinks
// with the recursion, so testing an entry against the patterns copies nothing; only the names
// of entries that are kept are copied, once, into the result.
class Walk {
public:
    Walk(FileSystem& fs, EventPump& pump, std::string_view exclude, std::string_view filePattern, ListOptions options,
         const std::vector<OwnFolder>& ownFolders, ListedEntries& out)
        : m_fs(fs), m_pump(pump), m_filePattern(filePattern), m_includeFiles(options.includeFiles),
          m_recurse(options.recurse), m_ownFolders(ownFolders), m_out(out),
          m_reads(fs, options.recurse && options.readers > 0 && fs.ReadsFoldersAside() ? options.readers : 0,
                  [this](const std::string& path, std::string_view name) { return Searched(path, name); },
                  options.seams ? *options.seams : LookAheadSeams{}) {
        // Without a ";" the whole text is the one pattern, already tried on every entry.
        if (exclude.find(';') != std::string_view::npos) m_wholeExclude = exclude;
        // Empty pieces match nothing, so they are dropped here and never tried.
        std::size_t start = 0;
        while (start <= exclude.size()) {
            std::size_t end = exclude.find(';', start);
            if (end == std::string_view::npos) end = exclude.size();
            if (end > start) m_patterns.push_back(exclude.substr(start, end - start));
            start = end + 1;
        }
    }

    // Lists the folder `top` (with its trailing separator); what could not be listed is noted
    // in `result`.
    void Run(std::string top, FileListResult& result) {
        m_result = &result;
        m_path = std::move(top);
        m_topSize = m_path.size();
        ListFolder(m_out.AddTop(m_path), true, m_reads.Top(m_path));
    }

private:
    bool Excluded(std::string_view full) const {
        for (std::string_view pattern : m_patterns) {
            if (MatchesExclude(full, pattern)) return true;
        }
        return false;
    }

    // Whether the walk searches the subfolder at path (with its separator) as far as its name
    // and path tell: the workers read such folders ahead. Called on the workers too.
    bool Searched(const std::string& path, std::string_view name) const {
        if (IsSystemFolderName(name)) return false;
        for (const OwnFolder& own : m_ownFolders) {
            if (own.name == name) return false;
        }
        return !Excluded(path);
    }

    // The file pattern is tried on the part of the path below the searched folder, so that
    // "/srv/tmpdata/*tmp*" does not take every folder for the "tmp" of its own path.
    bool FolderListed(std::string_view full) const {
        if (!m_wholeExclude.empty() && MatchesExclude(full, m_wholeExclude)) return false;
        return m_filePattern.empty() || MatchesExclude(full.substr(m_topSize), m_filePattern);
    }

    // Lists the folder m_path (`folder` in the list); true when something below it was left
    // out of the list (excluded, not matching the file pattern, or one of the system's or the
    // program's own folders), so that the folder is not to be removed whole.
    bool ListFolder(ListedEntries::FolderId folder, bool top, const FolderReadAhead::Handle& handle) {
        std::vector<DirEntry> entries;
        if (FsStatus s = m_reads.Read(handle, m_path, entries); !s) {
            int err = s.error.value();
            // A top path that is missing or no folder has no entries; that is not a failure.
            if (!(top && (err == ENOENT || err == ENOTDIR))) NoteUnread(m_path);
            m_pump.PumpEvents();
            return !top;
        }
        bool leftOut = false;
        const std::size_t base = m_path.size();
        ResolveTypes(entries);

        // Asked once per folder, and only of a folder that holds one of the system's names.
        enum { Unknown, No, Yes } mountTop = Unknown;
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const DirEntry& e = entries[index];
            if (e.type != FileType::Directory) continue;
            if (IsSystemFolderName(e.name)) {
                if (mountTop == Unknown) mountTop = AtMountTop(top) ? Yes : No;
                if (mountTop == Yes) {
                    leftOut = true;
                    continue;
                }
            }
            m_path.append(e.name);
            m_path.push_back(kPathSeparator);
            if (!Excluded(m_path) && !IsOwnFolder(e.name)) {
                const bool listed = FolderListed(m_path);
                // A folder that is only searched is in the index too: its files may be listed.
                const ListedEntries::FolderId sub = (listed || m_recurse) ? m_out.AddFolder(folder, e.name) : 0;
                const std::size_t at = listed ? m_out.ListFolder(sub) : 0;
                const bool below = m_recurse && ListFolder(sub, false, m_reads.Child(handle, index, e.name));
                if (below && listed) m_out.MarkLeftOut(at);
                if (below || !listed) leftOut = true;
            } else {
                leftOut = true;
            }
            m_path.resize(base);
        }

        if (m_includeFiles) {
            for (const DirEntry& e : entries) {
                if (e.type != FileType::Regular && e.type != FileType::Symlink) continue;
                if (!m_filePattern.empty() && !MatchesFilePattern(e.name, m_filePattern)) {
                    leftOut = true;
                    continue;
                }
                m_path.append(e.name);
                if (!Excluded(m_path)) {
                    m_out.ListFile(folder, e.name);
                } else {
                    leftOut = true;
                }
                m_path.resize(base);
            }
        }
        m_reads.Done(handle);
        m_pump.PumpEvents();
        return leftOut;
    }

    // Whether the folder being listed (m_path) is the top of a mounted file system: its device
    // differs from its parent's, or it is its own parent ("/"). The walk's own top may have
    // been reached through a link, so its parent is asked of the system, not of the text.
    bool AtMountTop(bool top) const {
        if (top) return IsMountTop(m_fs, m_path);
        FileInfo here, above;
        if (!m_fs.Stat(m_path, here)) return false;
        if (!m_fs.Stat(m_path.substr(0, m_path.rfind(kPathSeparator, m_path.size() - 2) + 1), above)) return false;
        return here.device != above.device;
    }

    // m_path + name is one of the program's own folders (the name is tried first, so that only
    // a folder of that name costs a look at its identity).
    bool IsOwnFolder(std::string_view name) const {
        for (const OwnFolder& own : m_ownFolders) {
            if (own.name != name) continue;
            FileInfo info;
            if (m_fs.Lstat(m_path, info) && info.device == own.device && info.inode == own.inode) return true;
        }
        return false;
    }

    // Asks for the type only where the listing could not tell, never following a link. An
    // entry that vanished meanwhile is simply gone; one that cannot be read leaves a gap.
    void ResolveTypes(std::vector<DirEntry>& entries) {
        const std::size_t base = m_path.size();
        for (DirEntry& e : entries) {
            if (e.type != FileType::None) continue;
            m_path.append(e.name);
            FileInfo info;
            if (FsStatus s = m_fs.Lstat(m_path, info); s) {
                e.type = info.type;
            } else if (s.error.value() != ENOENT) {
                NoteUnread(m_path);
            }
            m_path.resize(base);
        }
    }

    void NoteUnread(const std::string& path) {
        m_result->complete = false;
        if (m_result->unread.size() < kUnreadNamed) m_result->unread.push_back(path);
        ++m_result->unreadCount;
    }

    FileSystem& m_fs;
    EventPump& m_pump;
    std::string_view m_wholeExclude;
    std::string_view m_filePattern;
    bool m_includeFiles;
    bool m_recurse;
    const std::vector<OwnFolder>& m_ownFolders;
    ListedEntries& m_out;
    std::vector<std::string_view> m_patterns;
    FolderReadAhead m_reads;  // last: its workers call Searched, which reads the members above
    std::string m_path;
    FileListResult* m_result = nullptr;
    std::size_t m_topSize = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ContainsNoCase(a, b);
}

}  // namespace

bool IsExcludedPath(std::string_view exclude, std::string_view fullPath) {
    std::size_t start = 0;
    while (start <= exclude.size()) {
        std::size_t end = exclude.find(';', start);
        if (end == std::string_view::npos) end = exclude.size();
        if (end > start && MatchesExclude(fullPath, exclude.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

bool IsSystemFolderName(std::string_view name) {
    if (name == "lost+found" || name == ".Trash") return true;
    constexpr std::string_view kUserTrash = ".Trash-";
    if (name.size() <= kUserTrash.size() || name.substr(0, kUserTrash.size()) != kUserTrash) return false;
    return std::all_of(name.begin() + kUserTrash.size(), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool IsMountTop(FileSystem& fs, const std::string& folder) {
    FileInfo here, above;
    if (!fs.Stat(AddBackslash(folder), here) || !fs.Stat(AddBackslash(folder) + "..", above)) return false;
    return here.device != above.device || here.inode == above.inode;
}

bool ExcludeStopsRecursion(std::string_view exclude) {
    if (exclude == "." || exclude == "\\" || exclude == "/") return true;
    // Only a whole piece is a switch: "*/nrpe/" and "*/nr*" are patterns.
    std::size_t start = 0;
    while (start <= exclude.size()) {
        std::size_t end = exclude.find(';', start);
        if (end == std::string_view::npos) end = exclude.size();
        std::string_view piece = exclude.substr(start, end - start);
        while (!piece.empty() && IsBlank(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && IsBlank(piece.back())) piece.remove_suffix(1);
        if (EqualsNoCase(piece, "/norecurse") || EqualsNoCase(piece, "/nr")) return true;
        start = end + 1;
    }
    return false;
}

void AddOwnFolder(FileSystem& fs, const std::string& path, std::vector<OwnFolder>& into) {
    std::string folder = path;
    while (folder.size() > 1 && EndsWithSeparator(folder)) folder.pop_back();
    FileInfo info;
    if (GetFileName(folder).empty() || !fs.Stat(folder, info) || info.type != FileType::Directory) return;
    into.push_back({GetFileName(folder), info.device, info.inode});
}

void BuildFileList(FileSystem& fs, EventPump& pump, const std::string& path, const std::string& exclude,
                   ListOptions options, FileListResult& into, const std::vector<OwnFolder>& ownFolders) {
    if (ExcludeStopsRecursion(exclude)) options.recurse = false;
    // The last part is a file pattern when it holds "*"; a folder's own name may hold one.
    std::size_t lastSeparator = path.rfind(kPathSeparator);
    std::size_t lastStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    std::string folder, filePattern;
    if (path.find('*', lastStart) != std::string::npos) {
        folder = GetPath(path);
        filePattern = GetFileName(path);
    } else if (!path.empty()) {
        folder = AddBackslash(path);
    }
    // An empty path, or a pattern with no folder before it, must not become the root or the
    // current folder.
    if (folder.empty()) return;
    Walk walk(fs, pump, exclude, filePattern, options, ownFolders, into.entries);
    walk.Run(std::move(folder), into);
}

FileListResult BuildFileList(FileSystem& fs, EventPump& pump, const std::string& path, const std::string& exclude,
                             ListOptions options, const std::vector<OwnFolder>& ownFolders) {
    FileListResult result;
    BuildFileList(fs, pump, path, exclude, options, result, ownFolders);
    return result;
}

}  // namespace quillmar
