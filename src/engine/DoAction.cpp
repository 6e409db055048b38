// DoAction: one action on one file, and the companions the direct actions share.
#include "FileActions.h"
#include "FileQueries.h"
#include "LogEntries.h"
#include "Path.h"
#include "SyncAction.h"
#include "UpdateNames.h"

namespace quillmar {
namespace {

// Anything at all under path: a file, a link, a folder.
bool AnythingAt(FileSystem& fs, const std::string& path) {
    FileInfo info;
    return !path.empty() && fs.Lstat(path, info).ok();
}

}  // namespace

void FileActions::DoAction(const std::string& source, const std::string& target, bool logFullPath,
                           SyncAction action) {
    switch (action) {
        case SyncAction::Publish:
        case SyncAction::Update:
        case SyncAction::Sync:
        case SyncAction::Refresh:
            if (m_folded.watching() && FoldedAway(source, target)) break;
            UpdateFile(source, target, logFullPath);
            break;
        case SyncAction::Copy:
            CopyAction(source, target, false);
            break;
        case SyncAction::CopyReplace:
            if (m_folded.watching() && FoldedAway(source, target)) break;
            CopyAction(source, target, true);
            break;
        case SyncAction::Move:
            MoveAction(source, target, false);
            break;
        case SyncAction::MoveReplace:
            if (m_folded.watching() && FoldedAway(source, target)) break;
            MoveAction(source, target, true);
            break;
        case SyncAction::Rename:
            RenameAction(source, target);
            break;
        case SyncAction::Delete:
            DeleteAction(source);
            break;
    }
}

void FileActions::BeginPair(bool watchFoldedNames) {
    m_pair = PairReports{true, false, 0};
    m_folded.Watch(watchFoldedNames);
}

void FileActions::EndPair() {
    if (m_pair.on && m_pair.linksRefused > 1)
        m_log.LogError(entry::MoreLinksNotWritten(m_pair.linksRefused - 1));
    m_pair = PairReports{};
    m_folded.Watch(false);
}

bool FileActions::FoldedAway(const std::string& source, const std::string& target) {
    const FoldedNames::Claim* first = m_folded.Take(source, target);
    if (!first || !TakenAsOne(m_context.fs, first->target, target)) return false;
    const std::string message = entry::FoldedIntoOne(first->source, source);
    // One box per pair; a tree with many such names would otherwise stop at each.
    if (m_pair.foldReported) {
        m_log.WriteLog(entry::Error(message), false, true);
    } else {
        m_log.LogError(message);
        m_pair.foldReported = true;
    }
    return true;
}

bool FileActions::ReachedUnderAnotherName(const std::string& targetPath) {
    if (!m_folded.watching()) return false;
    const std::string* reached = m_folded.Reached(targetPath);
    // A file system that merely may fold letter case (any FUSE one) can keep "Ab" beside the
    // "ab" that was written: that one is an entry of its own, to restore or to remove.
    return reached && (*reached == targetPath || TakenAsOne(m_context.fs, *reached, targetPath));
}

void FileActions::LinkRefused(const std::string& target) {
    if (m_pair.on && m_pair.linksRefused++ > 0) return;  // counted for the pair's closing entry
    m_log.LogError(entry::CannotHoldLinks(target));
}

CompareResult FileActions::CompareFiles(const std::string& source, const std::string& target) {
    if (!SameIgnoringCase(NamePart(source), NamePart(target))) return CompareResult::Different;
    FileSystem& fs = m_context.fs;
    FileInfo sourceInfo, targetInfo;
    bool both = fs.Lstat(source, sourceInfo).ok() && fs.Lstat(target, targetInfo).ok();
    auto isFile = [](const FileInfo& i) {
        return i.type == FileType::Regular || i.type == FileType::Symlink;
    };
    if (!both || !isFile(sourceInfo) || !isFile(targetInfo)) return CompareResult::Different;
    if (sourceInfo.size == targetInfo.size && sourceInfo.mtime == targetInfo.mtime) {
        AddSkipped(static_cast<double>(sourceInfo.size));
        return CompareResult::Identical;
    }
    if (m_context.inputs.UpdateByDate() == 1 && targetInfo.mtime > sourceInfo.mtime)
        return CompareResult::TargetNewer;
    return CompareResult::Different;
}

FileActions::Removal FileActions::RemoveExistingTarget(const std::string& target) {
    FileSystem& fs = m_context.fs;
    if (m_context.inputs.ReadOnlyAllowed() != 0) {
        ClearReadOnly(fs, target);
    } else if (IsReadOnly(fs, target)) {
        m_log.WriteLog(entry::kReadOnly + target, false, true);
        return Removal::Refused;
    }
    DeleteAndLog(target);
    // A target that is still there has its "Delete Failed: " entry.
    return AnythingAt(fs, target) ? Removal::StillThere : Removal::Removed;
}

void FileActions::MoveToDestination(const std::string& source, const std::string& destination) {
    FileSystem& fs = m_context.fs;
    FileInfo before;
    bool known = fs.Lstat(source, before).ok();
    bool readOnly = known && before.type != FileType::Symlink && (before.mode & 0200) == 0;
    if (readOnly && m_context.inputs.ReadOnlyAllowed() == 0) {
        m_log.WriteLog(entry::kReadOnly + source, false, true);
        return;
    }
    if (readOnly) ClearReadOnly(fs, source);
    int result = m_shell.ShellMove(source, destination, kFlagsCopyMove);
    if (result == 0 && FileExists(fs, destination)) {
        LogMoved(source, destination);
        if (readOnly) (void)fs.SetMode(destination, before.mode);
    } else {
        m_log.WriteLog(entry::TwoLines(entry::kMoveFailed + source, entry::kTo + destination), false, true);
    }
    // Gives a source that is still there its read-only bit back; nothing when it is gone.
    if (readOnly && AnythingAt(fs, source)) (void)fs.SetMode(source, before.mode);
}

void FileActions::CopyAction(const std::string& source, const std::string& target, bool replace) {
    FileSystem& fs = m_context.fs;
    RunState& state = m_context.state;
    if (!FileExists(fs, source)) return;
    std::string destination = target;
    if (!replace) {
        if (CompareFiles(source, target) != CompareResult::Different) return;
        destination = m_shell.GetUniqueName(target);
    } else if (FileExists(fs, target)) {
        if (CompareFiles(source, target) != CompareResult::Different) return;
        if (state.previewMode)
            m_log.WriteLog(state.deleteVerb + target, true, true);
        else if (RemoveExistingTarget(target) == Removal::Refused)
            return;  // a target whose deletion failed is replaced by the copy itself
    }
    if (state.previewMode) {
        m_log.WriteLog(entry::TwoLines(state.copyVerb + destination, entry::kFrom + source), true, true);
        return;
    }
    // The shell's answer and a look at the disk must both say the copy is there: a target
    // whose removal failed would otherwise pass for the copy.
    int result = m_shell.ShellCopy(source, destination, kFlagsCopyMove);
    if (result == 0 && FileExists(fs, destination))
        LogCopied(source, destination);
    else
        m_log.WriteLog(entry::TwoLines(entry::kCopyFailed + destination, entry::kFrom + source), false, true);
}

void FileActions::MoveAction(const std::string& source, const std::string& target, bool replace) {
    FileSystem& fs = m_context.fs;
    RunState& state = m_context.state;
    if (!FileExists(fs, source)) return;
    if (!replace) {
        CompareResult result = CompareFiles(source, target);
        if (state.previewMode) {
            m_log.WriteLog(
                entry::TwoLines(state.moveVerb + source, entry::kTo + m_shell.GetUniqueName(target)), true,
                true);
            return;
        }
        if (result == CompareResult::Identical) {
            // The target already holds this file: only the source goes, read-only or not.
            ClearReadOnly(fs, source);
            DeleteAndLog(source);
            return;
        }
        MoveToDestination(source, m_shell.GetUniqueName(target));
        return;
    }
    if (FileExists(fs, target)) {
        CompareResult result = CompareFiles(source, target);
        if (result == CompareResult::TargetNewer) {
            m_log.WriteLog(entry::TwoLines(entry::kNewer + target, entry::kThan + source), false, true);
            return;
        }
        if (state.previewMode) {
            m_log.WriteLog(state.deleteVerb + target, true, true);
        } else if (result == CompareResult::Identical) {
            ClearReadOnly(fs, source);
            DeleteAndLog(source);
            return;
        } else if (RemoveExistingTarget(target) != Removal::Removed) {
            return;  // nothing is moved onto a target that is still there
        }
    }
    if (state.previewMode) {
        m_log.WriteLog(entry::TwoLines(state.moveVerb + source, entry::kTo + target), true, true);
        return;
    }
    MoveToDestination(source, target);
}

void FileActions::RenameAction(const std::string& source, const std::string& target) {
    FileSystem& fs = m_context.fs;
    if (!FileExists(fs, source)) return;
    std::string destination = m_shell.GetUniqueName(target);
    if (m_context.state.previewMode) {
        m_log.WriteLog(entry::TwoLines(entry::kRenamePreview + source, entry::kTo + destination), true, true);
        return;
    }
    int result = m_shell.ShellRename(source, destination);
    const char* first = result == 0 && FileExists(fs, destination) ? entry::kRenamed : entry::kRenameFailed;
    m_log.WriteLog(entry::TwoLines(first + source, entry::kTo + destination), false, true);
}

void FileActions::DeleteAction(const std::string& source) {
    FileSystem& fs = m_context.fs;
    RunState& state = m_context.state;
    std::string path = source;
    bool exists;
    if (EndsWithSeparator(path)) {
        path.pop_back();
        exists = FolderExists(fs, path);
    } else {
        // A folder named without its separator counts too: the preview lists folders that way,
        // and running such a line must delete the folder, not report it gone.
        exists = FileExists(fs, path) || FolderExists(fs, path);
    }
    if (!exists) {
        m_log.WriteLog(state.deleteVerb + path, false, true);
        ++state.deletedCount;
        return;
    }
    if (state.previewMode) {
        m_log.WriteLog(state.deleteVerb + path, true, true);
        return;
    }
    if (m_context.inputs.ReadOnlyAllowed() != 0) {
        ClearReadOnly(fs, path);
    } else if (IsReadOnly(fs, path)) {
        m_log.WriteLog(entry::kReadOnly + path, false, true);
        return;
    }
    DeleteAndLog(path);
}

void FileActions::LogCopied(const std::string& source, const std::string& target) {
    m_log.WriteLog(entry::TwoLines(m_context.state.copyVerb + target, entry::kFrom + source), false, true);
    AddWritten(source);
}

void FileActions::LogMoved(const std::string& source, const std::string& target) {
    m_log.WriteLog(entry::TwoLines(m_context.state.moveVerb + source, entry::kTo + target), false, true);
    // The file is at its new place now; its size is read there.
    AddWritten(target);
}

void FileActions::AddWritten(const std::string& path) {
    CountWrittenBytes(GetFileSize(m_context.fs, path));
    ++m_context.state.writtenCount;
}

void FileActions::DeleteAndLog(const std::string& path) { DeleteAndLog(path, FileInfo{}, nullptr); }

void FileActions::DeleteAndLog(const std::string& path, const FileInfo& item,
                               std::unique_ptr<TrashPreparation> prepared) {
    const int result = prepared ? m_shell.ShellDeletePrepared(path, item, std::move(prepared))
                                : m_shell.ShellDelete(path, kFlagsDelete);
    // Whatever was there, file, link or folder, must be gone: the disk decides, not the trash's
    // answer. A file or a link the trash took with one rename (or one removal) that went
    // through is surely gone from its name; a look after it could only meet an item another
    // program put there since. A failure is looked at: a network mount may have made the
    // rename it reports as failed.
    const bool single = item.type == FileType::Regular || item.type == FileType::Symlink;
    if ((result != 0 || !single) && AnythingAt(m_context.fs, path)) {
        m_log.WriteLog(entry::kDeleteFailed + path, true, true);
    } else {
        LogRemoved(path);
    }
}

void FileActions::LogRemoved(const std::string& path) {
    RunState& state = m_context.state;
    ++state.deletedCount;
    if (m_shell.LastDeleteWasForGood()) {
        ++state.deletedForGoodCount;
        m_log.WriteLog(entry::kDeletedForGood + path, false, true);
    } else {
        m_log.WriteLog(state.deleteVerb + path, false, true);
    }
}

}  // namespace quillmar
