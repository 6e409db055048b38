// UpdateFile: whether a target needs work at all, and how its new contents will reach it.
#include <cerrno>
#include <memory>

#include "ChunkCopy.h"
#include "CopyAhead.h"
#include "FileActions.h"
#include "FileQueries.h"
#include "LogEntries.h"
#include "NewFileWriter.h"
#include "Path.h"
#include "SyncAction.h"
#include "UpdateNames.h"

namespace quillmar {
namespace {

// A worker's copy is one kernel step and shows no progress, exactly as the main loop's own
// copy of such a file.
static_assert(kLargestCopyAhead <= kProgressMinSize && kLargestCopyAhead <= kCopyStep);

bool IsFile(const FileInfo& info) { return info.type == FileType::Regular || info.type == FileType::Symlink; }

// The run's folder cut off the front, as Mid(path, Len(folder) + 1) would.
std::string_view Relative(const std::string& path, const std::string& folder) {
    return std::string_view(path).substr(std::min(folder.size(), path.size()));
}

}  // namespace

void FileActions::UpdateFile(const std::string& source, const std::string& target, bool logFullPath) {
    if (source.empty() || target.empty()) return;
    RunState& state = m_context.state;
    FileSystem& fs = m_context.fs;
    PairInputs& inputs = m_context.inputs;
    // A loop over many files pumps on its own display ticks.
    if (!m_loopPumps) m_context.pump.PumpEvents();

    if (m_aheadSource) {
        const NameInfo& sourceAhead = *m_aheadSource;
        const NameInfo& targetAhead = *m_aheadTarget;
        m_aheadSource = m_aheadTarget = nullptr;
        if (SkippedAsLookedAhead(source, target, sourceAhead, targetAhead)) return;
    }
    // One lstat per side decides an up-to-date file; nothing is opened for it.
    FileInfo sourceInfo;
    if (FsStatus s = fs.Lstat(source, sourceInfo); !s || !IsFile(sourceInfo)) {
        state.sourceReadFailed = true;
        // The real cause: a file that cannot be checked (no permission, an I/O error) is there.
        if (!s && s.error != std::errc::no_such_file_or_directory && s.error != std::errc::not_a_directory)
            m_log.LogError(entry::CannotDo("check", source, s.error));
        else
            m_log.LogError(entry::DoesNotExist(source));
        return;
    }
    // A worker's complete copy of a target it found missing goes in without a look at the
    // target: on a network mount that look is a round trip per file. The rename that puts the
    // copy in place refuses a name taken meanwhile, and the entry is then decided again from
    // the disk.
    std::unique_ptr<PreparedCopy> prepared;
    if (!state.previewMode && m_prepared && m_prepared->targetMissing && m_prepared->finishedKnown &&
        !m_prepared->failed())
        prepared = TakePrepared(source, target, sourceInfo);
    FileInfo targetInfo;
    const bool somethingThere = !prepared && fs.Lstat(target, targetInfo).ok();
    bool targetExists = somethingThere && IsFile(targetInfo);
    if (somethingThere && !targetExists && !ClearFilePlace(target, targetInfo)) return;
    if (!targetExists) targetInfo = FileInfo{};

    if (targetExists) {
        if (!state.compareAll && SameIgnoringCase(NamePart(source), NamePart(target))) {
            if (inputs.UpdateByDate() == 1 && targetInfo.mtime > sourceInfo.mtime) {
                AddSkipped(static_cast<double>(sourceInfo.size));
                return;
            }
            // A target with other names takes new permissions only on a file of its own (below).
            const bool ownModeNeeded = targetInfo.links > 1 && targetInfo.mode != CopiedMode(sourceInfo, targetInfo);
            // A link is up to date by its text alone (UpdateLink), whatever its size and date
            // say; a file and a link are never the same.
            if (sourceInfo.type == FileType::Regular && targetInfo.type == FileType::Regular &&
                targetInfo.mtime == sourceInfo.mtime && targetInfo.size == sourceInfo.size && !ownModeNeeded) {
                AddSkipped(static_cast<double>(sourceInfo.size));
                // A permission change alone (chmod +x) still reaches the target.
                if (targetInfo.mode != CopiedMode(sourceInfo, targetInfo) && !state.previewMode) {
                    // A file system that keeps no permission bits (vfat) refuses every time.
                    FsStatus s = fs.SetMode(target, CopiedMode(sourceInfo, targetInfo));
                    int e = s.error.value();
                    if (!s && e != EPERM && e != ENOTSUP && e != EOPNOTSUPP)
                        m_log.LogError(entry::CannotDo("set the permissions of", target, s.error));
                }
                return;
            }
        }
        bool readOnly = targetInfo.type == FileType::Regular && (targetInfo.mode & 0200) == 0;
        if (readOnly && inputs.ReadOnlyAllowed() == 0) {
            m_log.WriteLog(entry::kReadOnly + target, false, true);
            AddSkipped(static_cast<double>(sourceInfo.size));
            return;
        }
    } else {
        // Update only refreshes what the target already has; checked before any folder is made,
        // so it leaves no empty folders behind.
        if (inputs.SelectedSyncAction() == SyncAction::Update) return;
        if (state.previewMode) {
            m_log.WriteLog(UpdateEntry(state.copyVerb, source, target, logFullPath), true, true);
            AddSkipped(static_cast<double>(sourceInfo.size));
            return;
        }
    }

    if (sourceInfo.type == FileType::Symlink) {
        if (!targetExists && !state.previewMode && !m_shell.MakeSureFolderExists(GetPath(target), GetPath(source))) {
            m_log.LogError(entry::DoesNotExist(GetPath(target)));
            state.stopRequested = true;
            return;
        }
        UpdateLink(source, target, logFullPath, sourceInfo, targetExists ? &targetInfo : nullptr);
        return;
    }

    CopyMode mode = CopyMode::Preview;
    if (state.previewMode) {
        mode = CopyMode::Preview;
    } else if (!targetExists) {
        mode = CopyMode::NewFile;
    } else if (targetInfo.type == FileType::Symlink) {
        mode = CopyMode::ReplaceLink;
    } else {
        mode = targetInfo.links > 1 ? CopyMode::HardLinked : CopyMode::InPlace;
        // A larger target keeps its name and contents until the new copy is complete, so a
        // stop, a failure or a kill leaves it as it was.
        if (targetInfo.size > sourceInfo.size) mode = CopyMode::SetAside;
    }
    // A worker may have copied the source already, as it is now, into a temporary.
    if (!prepared && (mode == CopyMode::NewFile || mode == CopyMode::SetAside || mode == CopyMode::ReplaceLink))
        prepared = TakePrepared(source, target, sourceInfo);
    m_prepared.reset();
    // A copy in a copier's folder of its own cannot be renamed onto a target of another file
    // system (one mounted below the target folder): the main loop copies that one itself.
    if (prepared && targetExists && prepared->writer && prepared->writer->active() &&
        prepared->made.device != targetInfo.device)
        prepared.reset();

    std::unique_ptr<File> sourceFile;
    FsStatus opened = prepared ? FsStatus::Ok() : fs.OpenRead(source, sourceFile);
    if (prepared && prepared->failedAt == PreparedCopy::Stage::OpenSource) opened = prepared->failure;
    if (!opened) {
        state.sourceReadFailed = true;
        m_log.LogError(entry::CannotDo("open", source, opened.error));
        return;
    }
    // A worker's temporary just found beside the target shows that the target's folder is there.
    const bool folderThere = prepared && prepared->writer && prepared->writer->active() &&
                             GetPath(prepared->writer->temporary()) == GetPath(target);
    if (!targetExists && !state.previewMode && !folderThere &&
        !m_shell.MakeSureFolderExists(GetPath(target), GetPath(source))) {
        m_log.LogError(entry::DoesNotExist(GetPath(target)));
        state.stopRequested = true;
        return;
    }

    CopyPlan plan;
    plan.source = source;
    plan.target = target;
    plan.logFullPath = logFullPath;
    plan.sourceInfo = sourceInfo;
    plan.targetExisted = targetExists;
    plan.targetInfo = targetInfo;
    plan.mode = mode;
    // The unlooked-at target (and any other worker's complete new copy) is renamed first.
    plan.commitFirst = prepared && prepared->finishedKnown && mode == CopyMode::NewFile;
    // Only a target rewritten in place needs its write permission.
    if (plan.mode == CopyMode::InPlace && (targetInfo.mode & 0200) == 0)
        (void)fs.SetMode(target, targetInfo.mode | 0200);
    const CopyParts parts{m_context, m_log, m_shell, m_sourceBlock, m_targetBlock, *this};
    if (!ChunkCopy(parts, std::move(plan), std::move(sourceFile), std::move(prepared)).Run()) {
        // The worker's copy could not go in (someone put an item at the target's name since,
        // say): the serial way, as if the entry came up now.
        UpdateFile(source, target, logFullPath);
    }
}

std::unique_ptr<PreparedCopy> FileActions::TakePrepared(const std::string& source, const std::string& target,
                                                        const FileInfo& sourceInfo) {
    std::unique_ptr<PreparedCopy> p = std::move(m_prepared);
    if (!p || p->source != source || p->target != target || sourceInfo.size > kLargestCopyAhead) return nullptr;
    // The copy stands for this moment's source only if nothing about it moved since the worker
    // opened it: any write, truncation, rename over it or change of its bits moves one of these.
    const FileInfo& then = p->sourceBefore;
    if (then.type != sourceInfo.type || then.size != sourceInfo.size || then.mtimeNs != sourceInfo.mtimeNs ||
        then.ctimeNs != sourceInfo.ctimeNs || then.inode != sourceInfo.inode || then.device != sourceInfo.device)
        return nullptr;
    // The temporary must still be the one the worker made, where it made it: a folder on its
    // way renamed or swapped for a link since then would leave a copy that the rename cannot
    // place, and the main loop's own copy says so as a serial run would.
    // Given its bits and date by the worker, it must also still have them: anything written
    // to it, or any change of its bits, date or owner since, moves one of these.
    if (p->writer && p->writer->active()) {
        FileInfo now;
        if (!m_context.fs.Lstat(p->writer->temporary(), now) || now.inode != p->made.inode ||
            now.device != p->made.device)
            return nullptr;
        const FileInfo& left = p->finished;
        if (p->finishedKnown &&
            (now.type != left.type || now.size != left.size || now.mode != left.mode ||
             now.mtimeNs != left.mtimeNs || now.ctimeNs != left.ctimeNs || now.uid != left.uid ||
             now.gid != left.gid))
            return nullptr;
    }
    // A disk may have been full only because of the other copies in flight: the main loop
    // tries again itself.
    if (p->failedAt != PreparedCopy::Stage::None && p->failedAt != PreparedCopy::Stage::OpenSource) {
        int e = p->failure.error.value();
        if (e == ENOSPC || e == EDQUOT) return nullptr;
    }
    return p;
}

bool FileActions::SkippedAsLookedAhead(const std::string& source, const std::string& target,
                                       const NameInfo& sourceAhead, const NameInfo& targetAhead) {
    // The same skips as below, and only those: a file that needs anything done is checked
    // again on the disk first.
    const FileInfo& s = sourceAhead.info;
    const FileInfo& t = targetAhead.info;
    if (sourceAhead.error || targetAhead.error || !IsFile(s) || !IsFile(t)) return false;
    if (m_context.state.compareAll || !SameIgnoringCase(NamePart(source), NamePart(target))) return false;
    const bool newerKept = m_context.inputs.UpdateByDate() == 1 && t.mtime > s.mtime;
    const bool same = s.type == FileType::Regular && t.type == FileType::Regular && t.mtime == s.mtime &&
                      t.size == s.size && t.mode == CopiedMode(s, t);
    if (!newerKept && !same) return false;
    AddSkipped(static_cast<double>(s.size));
    return true;
}

bool FileActions::ClearFilePlace(const std::string& target, const FileInfo& info) {
    RunState& state = m_context.state;
    if (m_context.inputs.SelectedSyncAction() != SyncAction::Refresh) {
        m_log.LogError(entry::FileBlocked(target, info.type == FileType::Directory));
        return false;
    }
    // A mirror puts the source's file in its place, in this run: the folder goes to the trash.
    if (state.previewMode) {
        m_log.WriteLog(state.deleteVerb + target, true, true);
        return true;
    }
    if ((info.mode & 0200) == 0) {
        m_log.WriteLog(entry::kReadOnly + target, true, true);
        return false;
    }
    DeleteAndLog(target);
    FileInfo after;
    return !m_context.fs.Lstat(target, after);
}

void FileActions::UpdateLink(const std::string& source, const std::string& target, bool logFullPath,
                             const FileInfo& sourceInfo, const FileInfo* targetInfo) {
    // A link is copied as a link: the same target text and the source link's own date, so the
    // next run finds the two equal. What it points to is never read or written.
    RunState& state = m_context.state;
    FileSystem& fs = m_context.fs;
    std::string text;
    if (FsStatus s = fs.ReadLink(source, text); !s) {
        state.sourceReadFailed = true;
        m_log.LogError(entry::CannotDo("read", source, s.error));
        return;
    }
    if (targetInfo && targetInfo->type == FileType::Symlink) {
        std::string current;
        if (fs.ReadLink(target, current) && current == text) {
            AddSkipped(static_cast<double>(sourceInfo.size));
            // Dated where the file system allows; some network mounts cannot date links.
            if (!state.previewMode && targetInfo->mtime != sourceInfo.mtime) (void)SetFileDate(fs, target, sourceInfo.mtime);
            return;
        }
    }
    const std::string& verb = targetInfo ? state.updateVerb : state.copyVerb;
    if (state.previewMode) {
        m_log.WriteLog(UpdateEntry(verb, source, target, logFullPath), true, true);
        ++state.writtenCount;
        return;
    }
    FsStatus s;
    if (!targetInfo) {
        s = fs.MakeLink(text, target);
        if (s) (void)GiveSourceOwner(fs, target, sourceInfo);
    } else {
        // Made beside the target and renamed over it, so the old one stays when this fails.
        NewFileWriter writer(fs, m_shell.leftovers());
        s = writer.CreateLink(target, text);
        writer.SetSource(sourceInfo);
        if (s) s = writer.Commit(0, sourceInfo.mtime);
    }
    if (!s) {
        // FAT and exFAT have no links: said once per pair, in words.
        int err = s.error.value();
        if (s.op == FsOp::MakeLink && (err == EPERM || err == ENOSYS || err == EOPNOTSUPP)) {
            LinkRefused(target);
        } else {
            m_log.LogError(entry::CannotDo("write", target, s.error));
        }
        return;
    }
    m_log.WriteLog(UpdateEntry(verb, source, target, logFullPath), true, true);
    ++state.writtenCount;
    CountWrittenBytes(sourceInfo.size);
    (void)SetFileDate(fs, target, sourceInfo.mtime);
}

std::string FileActions::UpdateEntry(const std::string& verb, const std::string& source,
                                     const std::string& target, bool logFullPath) const {
    if (logFullPath) return entry::TwoLines(verb + target, entry::kFrom + source);
    const RunState& state = m_context.state;
    std::string_view relativeTarget = Relative(target, state.targetFolder);
    std::string_view relativeSource = Relative(source, state.sourceFolder);
    std::string text = verb + std::string(relativeTarget);
    if (!SameIgnoringCase(relativeTarget, relativeSource)) {
        text += entry::kLineEnd;
        text += entry::kFrom;
        text += relativeSource;
    }
    return text;
}

void FileActions::AddSkipped(double bytes) {
    RunState& state = m_context.state;
    state.skippedBytes += bytes;
    ShowSize(Label::Skip, state.skippedBytes, state.skippedShown);
}

void FileActions::CountWrittenBytes(std::uint64_t bytes) {
    RunState& state = m_context.state;
    state.writtenBytes += static_cast<double>(bytes);
    ShowSize(Label::Write, state.writtenBytes, state.writtenShown);
}

void FileActions::ShowSize(Label label, double bytes, SizeTextKey& shown) {
    // Most files change the total by less than the text can show: those are not formatted.
    SizeTextKey key = FormatSizeKey(bytes);
    if (key == shown) return;
    shown = key;
    m_context.view.SetText(label, FormatSize(bytes));
}

}  // namespace quillmar
