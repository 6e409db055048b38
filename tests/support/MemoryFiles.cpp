#include "MemoryFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillmar::test {

namespace {
constexpr std::uint64_t kDevice = 0x6d656d;  // apart from every disk's
}

class MemoryFiles::MemoryFile final : public File {
public:
    MemoryFile(MemoryFiles& fs, std::shared_ptr<Node> node, Path path, bool writable)
        : m_fs(fs), m_node(std::move(node)), m_path(std::move(path)), m_writable(writable) {}

    FsStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) override {
        got = 0;
        const Node& node = *m_node;
        if (offset >= node.size) return FsStatus::Ok();
        got = static_cast<std::size_t>(std::min<std::uint64_t>(n, node.size - offset));
        auto* out = static_cast<unsigned char*>(buffer);
        std::memset(out, 0, got);
        const std::uint64_t end = offset + got;
        auto it = node.data.upper_bound(offset);
        if (it != node.data.begin()) --it;
        for (; it != node.data.end() && it->first < end; ++it) {
            const std::uint64_t from = std::max(offset, it->first);
            const std::uint64_t to = std::min(end, it->first + it->second.size());
            if (from < to) std::memcpy(out + (from - offset), it->second.data() + (from - it->first), to - from);
        }
        return FsStatus::Ok();
    }
    FsStatus WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override {
        if (!m_writable) return FsStatus::Fail(EBADF, FsOp::Write, m_path);
        Node& node = *m_node;
        if (node.written + n > kWrittenLimit) return FsStatus::Fail(ENOSPC, FsOp::Write, m_path);
        node.written += n;
        m_fs.Touch(node);
        if (n == 0) return FsStatus::Ok();
        // One range for the new bytes and every range they touch.
        std::uint64_t start = offset, end = offset + n;
        auto first = node.data.upper_bound(offset);
        if (first != node.data.begin() && std::prev(first)->first + std::prev(first)->second.size() >= offset)
            --first;
        auto last = first;
        while (last != node.data.end() && last->first <= end) ++last;
        if (first != last) {
            start = std::min(start, first->first);
            end = std::max(end, std::prev(last)->first + std::prev(last)->second.size());
        }
        std::string merged(static_cast<std::size_t>(end - start), '\0');
        for (auto it = first; it != last; ++it) merged.replace(it->first - start, it->second.size(), it->second);
        std::memcpy(merged.data() + (offset - start), buffer, n);
        node.data.erase(first, last);
        node.data.emplace(start, std::move(merged));
        node.size = std::max(node.size, offset + n);
        return FsStatus::Ok();
    }
    FsStatus Truncate(std::uint64_t size) override {
        if (!m_writable) return FsStatus::Fail(EBADF, FsOp::Truncate, m_path);
        Node& node = *m_node;
        for (auto it = node.data.lower_bound(size); it != node.data.end();) it = node.data.erase(it);
        if (!node.data.empty()) {
            auto& [at, bytes] = *std::prev(node.data.end());
            if (at + bytes.size() > size) bytes.resize(static_cast<std::size_t>(size - at));
        }
        node.size = size;
        m_fs.Touch(node);
        return FsStatus::Ok();
    }
    FsStatus Info(FileInfo& out) override {
        m_fs.Fill(*m_node, out);
        return FsStatus::Ok();
    }
    FsStatus Close() override { return FsStatus::Ok(); }

private:
    MemoryFiles& m_fs;
    std::shared_ptr<Node> m_node;  // an unlinked file stays readable while it is open
    Path m_path;
    bool m_writable;
};

std::uint64_t MemoryFiles::BytesWrittenTo(const Path& path) const {
    auto it = m_files.find(path);
    return it == m_files.end() ? 0 : it->second->written;
}

MemoryFiles::Node* MemoryFiles::Find(const Path& path) {
    auto it = m_files.find(path);
    return it == m_files.end() ? nullptr : it->second.get();
}

void MemoryFiles::Fill(const Node& node, FileInfo& out) {
    out = FileInfo{};
    out.type = FileType::Regular;
    out.size = node.size;
    out.mtime = node.mtime;
    out.mtimeNs = node.mtime * 1'000'000'000;
    out.ctimeNs = node.ctimeNs;
    out.mode = node.mode;
    out.inode = node.inode;
    out.device = kDevice;
    out.links = 1;
    out.uid = real().UserId();
}

FsStatus MemoryFiles::Lstat(const Path& path, FileInfo& out) {
    if (!IsKept(path)) return ForwardingFileSystem::Lstat(path, out);
    Node* node = Find(path);
    if (!node) return FsStatus::Fail(ENOENT, FsOp::Stat, path);
    Fill(*node, out);
    return FsStatus::Ok();
}

FsStatus MemoryFiles::Stat(const Path& path, FileInfo& out) {
    if (!IsKept(path)) return ForwardingFileSystem::Stat(path, out);
    return Lstat(path, out);
}

FsStatus MemoryFiles::ReadFolder(const Path& folder, FolderRead& out) {
    if (FsStatus s = ForwardingFileSystem::ReadFolder(folder, out); !s) return s;
    AddKept(folder, out.entries);
    return FsStatus::Ok();
}

FsStatus MemoryFiles::ListFolder(const Path& folder, std::vector<DirEntry>& out) {
    if (FsStatus s = ForwardingFileSystem::ListFolder(folder, out); !s) return s;
    AddKept(folder, out);
    return FsStatus::Ok();
}

void MemoryFiles::AddKept(const Path& folder, std::vector<DirEntry>& out) const {
    const Path prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    for (const auto& [path, node] : m_files) {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string name = path.substr(prefix.size());
        if (name.find('/') == std::string::npos) out.push_back({name, FileType::Regular});
    }
}

FsStatus MemoryFiles::OpenRead(const Path& path, std::unique_ptr<File>& out) {
    if (!IsKept(path)) return ForwardingFileSystem::OpenRead(path, out);
    auto it = m_files.find(path);
    if (it == m_files.end()) return FsStatus::Fail(ENOENT, FsOp::Open, path);
    out = std::make_unique<MemoryFile>(*this, it->second, path, false);
    return FsStatus::Ok();
}

FsStatus MemoryFiles::Make(const Path& path, std::uint32_t mode, bool exclusive, std::unique_ptr<File>& out) {
    auto it = m_files.find(path);
    if (it != m_files.end() && exclusive) return FsStatus::Fail(EEXIST, FsOp::Open, path);
    if (it == m_files.end()) {
        auto node = std::make_shared<Node>();
        node->mode = mode;
        node->inode = m_nextInode++;
        Touch(*node);
        node->mtime = node->ctimeNs / 1'000'000'000;
        it = m_files.emplace(path, std::move(node)).first;
    }
    out = std::make_unique<MemoryFile>(*this, it->second, path, true);
    return FsStatus::Ok();
}

FsStatus MemoryFiles::OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) {
    if (!IsKept(path)) return ForwardingFileSystem::OpenWrite(path, create, exclusive, out);
    if (!create && !Find(path)) return FsStatus::Fail(ENOENT, FsOp::Open, path);
    return Make(path, 0644, exclusive, out);
}

FsStatus MemoryFiles::CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out) {
    if (!IsKept(path)) return ForwardingFileSystem::CreateNew(path, mode, out);
    return Make(path, mode & 07777, true, out);
}

FsStatus MemoryFiles::Append(const Path& path, const void* data, std::size_t n) {
    if (!IsKept(path)) return ForwardingFileSystem::Append(path, data, n);
    return FileSystem::Append(path, data, n);
}

FsStatus MemoryFiles::Rename(const Path& from, const Path& to) {
    if (!IsKept(from) && !IsKept(to)) return ForwardingFileSystem::Rename(from, to);
    if (!IsKept(from) || !IsKept(to)) return FsStatus::Fail(EXDEV, FsOp::Rename, from);
    auto it = m_files.find(from);
    if (it == m_files.end()) return FsStatus::Fail(ENOENT, FsOp::Rename, from);
    std::shared_ptr<Node> node = it->second;
    m_files.erase(it);
    m_files[to] = std::move(node);
    return FsStatus::Ok();
}

FsStatus MemoryFiles::Unlink(const Path& path) {
    if (!IsKept(path)) return ForwardingFileSystem::Unlink(path);
    return m_files.erase(path) ? FsStatus::Ok() : FsStatus::Fail(ENOENT, FsOp::Unlink, path);
}

FsStatus MemoryFiles::SetTimes(const Path& path, std::int64_t atime, std::int64_t mtime) {
    if (!IsKept(path)) return ForwardingFileSystem::SetTimes(path, atime, mtime);
    Node* node = Find(path);
    if (!node) return FsStatus::Fail(ENOENT, FsOp::SetTimes, path);
    node->mtime = mtime;
    Touch(*node);
    return FsStatus::Ok();
}

FsStatus MemoryFiles::SetMode(const Path& path, std::uint32_t mode) {
    if (!IsKept(path)) return ForwardingFileSystem::SetMode(path, mode);
    Node* node = Find(path);
    if (!node) return FsStatus::Fail(ENOENT, FsOp::SetMode, path);
    node->mode = mode & 07777;
    Touch(*node);
    return FsStatus::Ok();
}

FsStatus MemoryFiles::ReadLink(const Path& path, std::string& target) {
    if (!IsKept(path)) return ForwardingFileSystem::ReadLink(path, target);
    return FsStatus::Fail(Find(path) ? EINVAL : ENOENT, FsOp::ReadLink, path);
}

FsStatus MemoryFiles::SetOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) {
    if (!IsKept(path)) return ForwardingFileSystem::SetOwner(path, uid, gid);
    return Find(path) ? FsStatus::Ok() : FsStatus::Fail(ENOENT, FsOp::SetOwner, path);
}

}  // namespace quillmar::test
