#include "ShellOps.h"

#include <cerrno>
#include <cstdio>

#include "FileQueries.h"
#include "Leftovers.h"
#include "MissingFolders.h"
#include "Path.h"
#include "RunRecord.h"
#include "TreeOps.h"

namespace quillmar {
namespace {

// Gives up on numbered names after this many; the last candidate is returned then, so a
// folder full of numbered copies can never hang a run.
constexpr int kMaxUniqueTries = 1000000;

const char* OperationName(int operation) {
    switch (operation) {
        case kShellMove:
            return "move";
        case kShellCopy:
            return "copy";
        case kShellDelete:
            return "delete";
        case kShellRename:
            return "rename";
        default:
            return "operation";
    }
}

}  // namespace

int ShellOps::ShellFileOperation(const Path& path, const Path& destination, int operation, int flags) {
    (void)flags;  // no confirmations and no progress display here, whatever the flags
    Path from = WithoutTrailingSeparators(path);
    Path to = WithoutTrailingSeparators(destination);
    FsStatus s;
    if (from.empty()) {
        s = FsStatus::Fail(EINVAL, FsOp::Other, from);
    } else {
        switch (operation) {
            case kShellMove:
                s = MoveTree(m_fs, from, to, m_leftovers);
                break;
            case kShellCopy:
                s = CopyTree(m_fs, from, to, m_leftovers);
                break;
            case kShellDelete: {
                TrashOutcome outcome = TrashOutcome::Trashed;
                s = m_prepared ? m_trash.MovePrepared(from, m_preparedItem, std::move(m_prepared), outcome)
                               : m_trash.MoveToTrash(from, m_originalPath, outcome);
                m_deletedForGood = s && outcome == TrashOutcome::DeletedForGood;
                // Not in any trash: the run's record can only say it is gone.
                if (m_deletedForGood && m_leftovers && m_leftovers->record()) m_leftovers->record()->NoteGone(from);
                break;
            }
            case kShellRename:
                s = m_fs.Rename(from, to);
                break;
            default:
                s = FsStatus::Fail(EINVAL, FsOp::Other, from);
                break;
        }
    }
    if (s) return 0;
    std::string what = std::string(OperationName(operation)) + " of " + from;
    if (operation != kShellDelete) what += " to " + to;
    std::fprintf(stderr, "quillmar: %s failed: %s\n", OneLine(what).c_str(), OneLine(s.Describe()).c_str());
    return s.error.value() != 0 ? s.error.value() : EIO;
}

int ShellOps::ShellDelete(const Path& path, int flags) {
    m_deletedForGood = false;
    return ShellFileOperation(path, "", kShellDelete, flags);
}

int ShellOps::ShellDeleteAs(const Path& path, const Path& originalPath) {
    m_originalPath = WithoutTrailingSeparators(originalPath);
    int result = ShellDelete(path, kFlagsDelete);
    m_originalPath.clear();
    return result;
}

int ShellOps::ShellDeletePrepared(const Path& path, const FileInfo& item,
                                  std::unique_ptr<TrashPreparation> prepared) {
    m_prepared = std::move(prepared);
    m_preparedItem = item;
    int result = ShellDelete(path, kFlagsDelete);
    m_prepared.reset();
    return result;
}

int ShellOps::ShellMove(const Path& source, const Path& destination, int flags) {
    (void)MakeSureFolderExists(GetPath(destination), GetPath(source));
    return ShellFileOperation(source, destination, kShellMove, flags);
}

int ShellOps::ShellCopy(const Path& source, const Path& destination, int flags) {
    (void)MakeSureFolderExists(GetPath(destination), GetPath(source));
    return ShellFileOperation(source, destination, kShellCopy, flags);
}

int ShellOps::ShellRename(const Path& source, const Path& destination) {
    (void)MakeSureFolderExists(GetPath(destination));
    return ShellFileOperation(source, destination, kShellRename, kFlagsRename);
}

bool ShellOps::MakeSureFolderExists(const Path& folder, const Path& model) {
    const Path whole = WithoutTrailingSeparators(folder);
    return MakeMissingFolders(m_fs, whole, [&](const Path& made) {
               if (!model.empty())
                   TakeModelMode(made, whole.substr(made.size()), WithoutTrailingSeparators(model));
           }).ok();
}

void ShellOps::TakeModelMode(const Path& made, const Path& tail, const Path& model) {
    // The counterpart ends in the same names as the folder made; anything else (a rename, a
    // folder above the pair's own) keeps the default bits.
    if (model.size() <= tail.size() || !model.ends_with(tail)) return;
    const Path counterpart = model.substr(0, model.size() - tail.size());
    if (GetFileName(counterpart) != GetFileName(made)) return;
    FileInfo info;
    if (!m_fs.Lstat(counterpart, info) || info.type != FileType::Directory || (info.mode & 077) == 077) return;
    (void)m_fs.SetMode(made, (info.mode & 07777) | 0700);
}

std::string ShellOps::GetUniqueName(const Path& path) {
    if (!IsTaken(path)) return path;
    std::string folder = GetPath(path);
    std::string name = path.substr(folder.size());
    std::string ext = GetExtension(name);
    std::string base = GetBaseName(name);
    std::string candidate;
    for (int n = 1; n <= kMaxUniqueTries; ++n) {
        candidate = folder + base + "(" + std::to_string(n) + ")" + ext;
        if (!IsTaken(candidate)) break;
    }
    return candidate;
}

bool ShellOps::IsTaken(const Path& path) {
    // A file, a link (a broken one too) or a folder: nothing can be put under a taken name.
    FileInfo info;
    return !path.empty() && m_fs.Lstat(path, info);
}

std::string GetExtension(const std::string& name) {
    // A leading dot makes a name hidden and starts no extension: ".bashrc" has none, and its
    // numbered form ".bashrc(1)" stays hidden.
    std::size_t n = name.size();
    if (n > 4 && name[n - 4] == '.') return name.substr(n - 4);
    if (n > 3 && name[n - 3] == '.') return name.substr(n - 3);
    if (n > 2 && name[n - 2] == '.') return name.substr(n - 2);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) return name.substr(dot);
    return {};
}

std::string GetBaseName(const std::string& name) {
    return name.substr(0, name.size() - GetExtension(name).size());
}

}  // namespace quillmar
