#include "FileSystem.h"

#include <algorithm>
#include <cerrno>

#include "AlignedBuffer.h"

namespace quillmar {

bool OutOfReach(const std::error_code& error) {
    static const std::errc kinds[] = {std::errc::not_connected,      std::errc::connection_aborted,
                                      std::errc::connection_reset,   std::errc::timed_out,
                                      std::errc::host_unreachable,   std::errc::network_down,
                                      std::errc::network_unreachable, std::errc::no_such_device,
                                      std::errc::io_error};
    for (std::errc k : kinds)
        if (error == k) return true;
    return error.value() == ESTALE || error.value() == EHOSTDOWN;
}

const char* FsOpName(FsOp op) {
    switch (op) {
        case FsOp::Stat: return "stat";
        case FsOp::List: return "list";
        case FsOp::Open: return "open";
        case FsOp::Read: return "read";
        case FsOp::Write: return "write";
        case FsOp::Truncate: return "truncate";
        case FsOp::Close: return "close";
        case FsOp::Rename: return "rename";
        case FsOp::Unlink: return "unlink";
        case FsOp::RemoveFolder: return "rmdir";
        case FsOp::Mkdir: return "mkdir";
        case FsOp::SetTimes: return "set times";
        case FsOp::SetMode: return "set permissions";
        case FsOp::SetOwner: return "set owner";
        case FsOp::ReadLink: return "readlink";
        case FsOp::MakeLink: return "symlink";
        case FsOp::Sync: return "sync";
        case FsOp::Other: return "operation";
    }
    return "operation";
}

std::string FsStatus::Describe() const {
    if (ok()) return {};
    return std::string(FsOpName(op)) + " of " + path + ": " + error.message();
}

FsStatus FileSystem::LstatNames(const Path& folder, const std::vector<std::string>& names,
                                std::vector<NameInfo>& out, FileInfo& folderInfo) {
    out.assign(names.size(), NameInfo{});
    FsStatus s = Stat(folder, folderInfo);
    std::string path;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!s) {
            out[i].error = s.error;
            continue;
        }
        path.assign(folder).append(names[i]);
        out[i].error = Lstat(path, out[i].info).error;
    }
    return s;
}

FsStatus FileSystem::ReadFolder(const Path& folder, FolderRead& out) {
    out.entries.clear();
    out.readAtNs = 0;
    if (FsStatus s = Stat(folder, out.info); !s) return FsStatus::Fail(s.error.value(), FsOp::List, folder);
    return ListFolder(folder, out.entries);
}

FsStatus File::SetOwner(std::uint32_t, std::uint32_t) { return FsStatus::Fail(ENOTSUP, FsOp::SetOwner, {}); }

FsStatus File::SetMode(std::uint32_t) { return FsStatus::Fail(ENOTSUP, FsOp::SetMode, {}); }

FsStatus File::MapForWriting(std::uint64_t, std::size_t, char*& at) {
    at = nullptr;
    return FsStatus::Fail(ENOTSUP, FsOp::Write, {});
}

void File::Unmap(char*, std::size_t) {}

FsStatus File::CopyFrom(File& source, std::uint64_t offset, std::uint64_t length, std::uint64_t& copied) {
    constexpr std::size_t kBlock = 1 << 20;
    AlignedBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kBlock)));
    std::uint64_t& done = copied;
    done = 0;
    while (done < length) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kBlock));
        std::size_t got = 0;
        if (FsStatus s = source.ReadAt(offset + done, buffer.data(), want, got); !s) return s;
        if (got == 0) break;  // the source became shorter
        if (FsStatus s = WriteAt(offset + done, buffer.data(), got); !s) return s;
        done += got;
    }
    return FsStatus::Ok();
}

FsStatus FileSystem::CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out) {
    if (FsStatus s = OpenWrite(path, true, true, out); !s) return s;
    if (FsStatus s = SetMode(path, mode); !s) {
        (void)out->Close();
        out.reset();
        (void)Unlink(path);
        return s;
    }
    return FsStatus::Ok();
}

FsStatus FileSystem::TypeOf(const Path& path, bool followLink, FileType& out) {
    FileInfo info;
    FsStatus s = followLink ? Stat(path, info) : Lstat(path, info);
    out = s ? info.type : FileType::None;
    return s;
}

FsStatus FileSystem::RenameNoReplace(const Path& from, const Path& to) {
    FileInfo info;
    if (Lstat(to, info)) return FsStatus::Fail(EEXIST, FsOp::Rename, to);
    return Rename(from, to);
}

FsStatus FileSystem::PlaceNoReplace(const Path& from, const Path& to, bool& fromKept) {
    fromKept = false;
    return RenameNoReplace(from, to);
}

FsStatus FileSystem::DropFirstName(const Path& from, const Path& to) {
    (void)to;
    return Unlink(from);
}

FsStatus FileSystem::Append(const Path& path, const void* data, std::size_t n) {
    std::unique_ptr<File> file;
    FsStatus status = OpenWrite(path, true, false, file);
    if (!status) return status;
    FileInfo info;
    status = file->Info(info);
    if (status) status = file->WriteAt(info.size, data, n);
    FsStatus closed = file->Close();
    return status ? closed : status;
}

}  // namespace quillmar
