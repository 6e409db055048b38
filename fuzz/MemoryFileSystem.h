// A small file system held in memory, for fuzzing what the engine does with arbitrary paths:
// nothing a fuzz input names can ever reach the real disk. Folders, regular files and links,
// with the errors the real one gives (ENOENT, EEXIST, ENOTDIR, ENOTEMPTY, ENOSPC past a size
// limit), so the engine's failure paths run too.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "Trash.h"

namespace quillmar::fuzz {

class MemoryFileSystem final : public FileSystem {
public:
    struct Node {
        FileType type = FileType::Regular;
        std::string data;  // a file's bytes, a link's target
        std::int64_t mtime = 1700000000;
        std::uint32_t mode = 0644;
    };
    static constexpr std::size_t kLimit = 1 << 20;  // bytes per file

    MemoryFileSystem() { m_nodes["/"] = Node{FileType::Directory, {}, 1700000000, 0755}; }

    void AddFolder(const Path& path) { m_nodes[Key(path)] = Node{FileType::Directory, {}, 1700000000, 0755}; }
    void AddFile(const Path& path, std::string data, std::int64_t mtime = 1700000000) {
        m_nodes[Key(path)] = Node{FileType::Regular, std::move(data), mtime, 0644};
    }
    void AddLink(const Path& path, std::string target) {
        m_nodes[Key(path)] = Node{FileType::Symlink, std::move(target), 1700000000, 0777};
    }
    Node* Find(const Path& path) {
        auto it = m_nodes.find(Key(path));
        return it == m_nodes.end() ? nullptr : &it->second;
    }
    // Removes path and everything below it; false when it does not exist.
    bool Erase(const Path& path) {
        std::string key = Key(path);
        if (!m_nodes.count(key) || key == "/") return false;
        for (auto it = m_nodes.begin(); it != m_nodes.end();) {
            it = Below(it->first, key) || it->first == key ? m_nodes.erase(it) : std::next(it);
        }
        return true;
    }

    FsStatus Lstat(const Path& path, FileInfo& out) override {
        Node* n = Find(path);
        if (!n) return FsStatus::Fail(ENOENT, FsOp::Stat, path);
        if (!Key(path).empty() && EndsSlash(path) && n->type != FileType::Directory)
            return FsStatus::Fail(ENOTDIR, FsOp::Stat, path);
        Fill(*n, out);
        return FsStatus::Ok();
    }
    FsStatus Stat(const Path& path, FileInfo& out) override {
        Node* n = Find(path);
        for (int hops = 0; n && n->type == FileType::Symlink && hops < 8; ++hops)
            n = Find(Resolve(path, n->data));
        if (!n || (n->type == FileType::Symlink)) return FsStatus::Fail(ENOENT, FsOp::Stat, path);
        Fill(*n, out);
        return FsStatus::Ok();
    }
    FsStatus ListFolder(const Path& folder, std::vector<DirEntry>& out) override {
        out.clear();
        std::string key = Key(folder);
        Node* n = Find(key);
        if (!n) return FsStatus::Fail(ENOENT, FsOp::List, folder);
        if (n->type != FileType::Directory) return FsStatus::Fail(ENOTDIR, FsOp::List, folder);
        for (auto& [name, node] : m_nodes) {
            if (!Below(name, key)) continue;
            std::string rest = name.substr(key == "/" ? 1 : key.size() + 1);
            if (rest.find('/') == std::string::npos) out.push_back({rest, node.type});
        }
        return FsStatus::Ok();
    }
    FsStatus OpenRead(const Path& path, std::unique_ptr<File>& out) override {
        Node* n = Find(path);
        if (!n) return FsStatus::Fail(ENOENT, FsOp::Open, path);
        if (n->type == FileType::Symlink) return FsStatus::Fail(ELOOP, FsOp::Open, path);
        if (n->type != FileType::Regular) return FsStatus::Fail(EISDIR, FsOp::Open, path);
        out = std::make_unique<MemoryFile>(*this, Key(path));
        return FsStatus::Ok();
    }
    FsStatus OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) override {
        Node* n = Find(path);
        if (n && exclusive) return FsStatus::Fail(EEXIST, FsOp::Open, path);
        if (n && n->type == FileType::Symlink) return FsStatus::Fail(ELOOP, FsOp::Open, path);
        if (n && n->type != FileType::Regular) return FsStatus::Fail(EISDIR, FsOp::Open, path);
        if (!n) {
            if (!create) return FsStatus::Fail(ENOENT, FsOp::Open, path);
            if (FsStatus s = ParentIsFolder(path, FsOp::Open); !s) return s;
            AddFile(path, {});
        }
        out = std::make_unique<MemoryFile>(*this, Key(path));
        return FsStatus::Ok();
    }
    FsStatus Rename(const Path& from, const Path& to) override {
        std::string a = Key(from), b = Key(to);
        Node* n = Find(a);
        if (!n) return FsStatus::Fail(ENOENT, FsOp::Rename, from);
        if (FsStatus s = ParentIsFolder(to, FsOp::Rename); !s) return s;
        if (a == b) return FsStatus::Ok();
        if (Below(b, a)) return FsStatus::Fail(EINVAL, FsOp::Rename, from);
        if (Node* there = Find(b)) {
            if (there->type == FileType::Directory && n->type != FileType::Directory)
                return FsStatus::Fail(EISDIR, FsOp::Rename, to);
            if (there->type != FileType::Directory && n->type == FileType::Directory)
                return FsStatus::Fail(ENOTDIR, FsOp::Rename, to);
            if (there->type == FileType::Directory && HasChildren(b))
                return FsStatus::Fail(ENOTEMPTY, FsOp::Rename, to);
            Erase(b);
        }
        std::map<std::string, Node> moved;
        for (auto it = m_nodes.begin(); it != m_nodes.end();) {
            if (it->first == a || Below(it->first, a)) {
                moved[b + it->first.substr(a.size())] = it->second;
                it = m_nodes.erase(it);
            } else {
                ++it;
            }
        }
        m_nodes.merge(moved);
        return FsStatus::Ok();
    }
    FsStatus Unlink(const Path& path) override {
        Node* n = Find(path);
        if (!n) return FsStatus::Fail(ENOENT, FsOp::Unlink, path);
        if (n->type == FileType::Directory) return FsStatus::Fail(EISDIR, FsOp::Unlink, path);
        Erase(path);
        return FsStatus::Ok();
    }
    FsStatus RemoveFolder(const Path& path) override {
        Node* n = Find(path);
        if (!n) return FsStatus::Fail(ENOENT, FsOp::RemoveFolder, path);
        if (n->type != FileType::Directory) return FsStatus::Fail(ENOTDIR, FsOp::RemoveFolder, path);
        if (HasChildren(Key(path))) return FsStatus::Fail(ENOTEMPTY, FsOp::RemoveFolder, path);
        Erase(path);
        return FsStatus::Ok();
    }
    FsStatus MakeFolder(const Path& path) override {
        if (Find(path)) return FsStatus::Fail(EEXIST, FsOp::Mkdir, path);
        if (FsStatus s = ParentIsFolder(path, FsOp::Mkdir); !s) return s;
        if (m_nodes.size() > 10000) return FsStatus::Fail(ENOSPC, FsOp::Mkdir, path);
        AddFolder(path);
        return FsStatus::Ok();
    }
    FsStatus SetTimes(const Path& path, std::int64_t, std::int64_t mtime) override {
        Node* n = Find(path);
        if (!n) return FsStatus::Fail(ENOENT, FsOp::SetTimes, path);
        n->mtime = mtime;
        return FsStatus::Ok();
    }
    FsStatus SetMode(const Path& path, std::uint32_t mode) override {
        Node* n = Find(path);
        if (!n) return FsStatus::Fail(ENOENT, FsOp::SetMode, path);
        n->mode = mode & 07777;
        return FsStatus::Ok();
    }
    FsStatus ReadLink(const Path& path, std::string& target) override {
        Node* n = Find(path);
        if (!n) return FsStatus::Fail(ENOENT, FsOp::ReadLink, path);
        if (n->type != FileType::Symlink) return FsStatus::Fail(EINVAL, FsOp::ReadLink, path);
        target = n->data;
        return FsStatus::Ok();
    }
    FsStatus MakeLink(const std::string& target, const Path& link) override {
        if (Find(link)) return FsStatus::Fail(EEXIST, FsOp::MakeLink, link);
        if (FsStatus s = ParentIsFolder(link, FsOp::MakeLink); !s) return s;
        AddLink(link, target);
        return FsStatus::Ok();
    }
    // Every node belongs to user 0, the only user here.
    FsStatus SetOwner(const Path& path, std::uint32_t, std::uint32_t) override {
        return Find(path) ? FsStatus::Ok() : FsStatus::Fail(ENOENT, FsOp::SetOwner, path);
    }
    std::uint32_t UserId() override { return 0; }

private:
    class MemoryFile final : public File {
    public:
        MemoryFile(MemoryFileSystem& fs, std::string key) : m_fs(fs), m_key(std::move(key)) {}
        FsStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override {
            got = 0;
            Node* node = m_fs.Find(m_key);
            if (!node) return FsStatus::Fail(ESTALE, FsOp::Read, m_key);
            if (offset < node->data.size()) {
                got = std::min<std::size_t>(n, node->data.size() - offset);
                std::memcpy(buffer, node->data.data() + offset, got);
            }
            return FsStatus::Ok();
        }
        FsStatus WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override {
            Node* node = m_fs.Find(m_key);
            if (!node) return FsStatus::Fail(ESTALE, FsOp::Write, m_key);
            if (offset + n > kLimit) return FsStatus::Fail(ENOSPC, FsOp::Write, m_key);
            if (node->data.size() < offset + n) node->data.resize(offset + n);
            std::memcpy(node->data.data() + offset, buffer, n);
            return FsStatus::Ok();
        }
        FsStatus Truncate(std::uint64_t size) override {
            Node* node = m_fs.Find(m_key);
            if (!node) return FsStatus::Fail(ESTALE, FsOp::Truncate, m_key);
            if (size > kLimit) return FsStatus::Fail(ENOSPC, FsOp::Truncate, m_key);
            node->data.resize(size);
            return FsStatus::Ok();
        }
        FsStatus Info(FileInfo& out) override {
            Node* node = m_fs.Find(m_key);
            if (!node) return FsStatus::Fail(ESTALE, FsOp::Stat, m_key);
            m_fs.Fill(*node, out);
            return FsStatus::Ok();
        }
        FsStatus Close() override { return FsStatus::Ok(); }

    private:
        MemoryFileSystem& m_fs;
        std::string m_key;
    };

    static bool EndsSlash(const Path& p) { return p.size() > 1 && p.back() == '/'; }
    // "/a/b/" -> "/a/b"; "" stays "" (never found).
    static std::string Key(const Path& p) {
        std::string k = p;
        while (k.size() > 1 && k.back() == '/') k.pop_back();
        return k;
    }
    static bool Below(const std::string& name, const std::string& folder) {
        if (folder == "/") return name.size() > 1 && name[0] == '/';
        return name.size() > folder.size() + 1 && name.compare(0, folder.size(), folder) == 0 &&
               name[folder.size()] == '/';
    }
    static std::string Resolve(const Path& link, const std::string& target) {
        if (!target.empty() && target[0] == '/') return target;
        std::string k = Key(link);
        return k.substr(0, k.rfind('/') + 1) + target;
    }
    bool HasChildren(const std::string& key) {
        auto it = m_nodes.upper_bound(key);
        return it != m_nodes.end() && Below(it->first, key);
    }
    FsStatus ParentIsFolder(const Path& path, FsOp op) {
        std::string k = Key(path);
        std::size_t slash = k.rfind('/');
        if (k.empty() || k[0] != '/' || slash == std::string::npos) return FsStatus::Fail(ENOENT, op, path);
        Node* parent = Find(slash == 0 ? std::string("/") : k.substr(0, slash));
        if (!parent) return FsStatus::Fail(ENOENT, op, path);
        if (parent->type != FileType::Directory) return FsStatus::Fail(ENOTDIR, op, path);
        return FsStatus::Ok();
    }
    void Fill(const Node& n, FileInfo& out) const {
        out = FileInfo{};
        out.type = n.type;
        out.size = n.data.size();
        out.mtime = n.mtime;
        out.mode = n.mode;
        out.links = 1;
    }

    std::map<std::string, Node> m_nodes;
};

// Deleted items leave the memory tree; their paths are remembered.
class MemoryTrash final : public Trash {
public:
    explicit MemoryTrash(MemoryFileSystem& fs) : m_fs(fs) {}
    std::vector<std::string> trashed;
    using Trash::MoveToTrash;
    FsStatus MoveToTrash(const Path& path, const Path&, TrashOutcome& outcome) override {
        outcome = TrashOutcome::Trashed;
        if (!m_fs.Erase(path)) return FsStatus::Fail(ENOENT, FsOp::Rename, path);
        trashed.push_back(path);
        return FsStatus::Ok();
    }

private:
    MemoryFileSystem& m_fs;
};

}  // namespace quillmar::fuzz
