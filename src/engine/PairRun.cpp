#include "PairRun.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "CopyAhead.h"
#include "FileList.h"
#include "FileQueries.h"
#include "FolderOverlap.h"
#include "Leftovers.h"
#include "LogEntries.h"
#include "LookAhead.h"
#include "MassRemoval.h"
#include "RemovalAhead.h"
#include "UpdateNames.h"
#include "Path.h"
#include "SyncAction.h"
#include "TreeOps.h"
#include "Workers.h"

namespace quillmar {
namespace {

constexpr std::uint64_t kRefreshMs = 30;


// out = base + the part of path after its first `length` characters (nothing when path is
// shorter). Reuses out's buffer, so the per-entry loops do not allocate for every entry.
void Rebase(std::string& out, const std::string& base, const std::string& path, std::size_t length) {
    out.assign(base);
    if (path.size() > length) out.append(path, length, std::string::npos);
}

// The refresh rule of the passes: at most every 30 ms, and always for the first and the last
// entry, so long lists are not slowed down by drawing.
class DisplayTicker {
public:
    explicit DisplayTicker(Clock& clock) : m_clock(clock) {}
    bool Due(bool last) {
        std::uint64_t now = m_clock.TickMs();
        if (!m_started || last || now - m_lastRefresh >= kRefreshMs) {
            m_started = true;
            m_lastRefresh = now;
            return true;
        }
        return false;
    }

private:
    Clock& m_clock;
    bool m_started = false;
    std::uint64_t m_lastRefresh = 0;
};

// UpdateFile's own pump per file is left out while a pass runs: the pass pumps on its display
// ticks, and one poll of the window system per file would cost more than the file.
class LoopPumps {
public:
    explicit LoopPumps(FileActions& actions) : m_actions(actions), m_was(actions.SetLoopPumps(true)) {}
    ~LoopPumps() { m_actions.SetLoopPumps(m_was); }
    LoopPumps(const LoopPumps&) = delete;
    LoopPumps& operator=(const LoopPumps&) = delete;

private:
    FileActions& m_actions;
    bool m_was;
};

// One pair's reports of what its target cannot hold, from the first file to the end of the
// pair's passes.
class PairReportScope {
public:
    PairReportScope(FileActions& actions, bool watchFoldedNames) : m_actions(actions) {
        m_actions.BeginPair(watchFoldedNames);
    }
    ~PairReportScope() { m_actions.EndPair(); }
    PairReportScope(const PairReportScope&) = delete;
    PairReportScope& operator=(const PairReportScope&) = delete;

private:
    FileActions& m_actions;
};

// The actions that write a source file onto its own name in the target.
bool WritesOntoTargetNames(std::optional<SyncAction> action) {
    if (!action) return false;
    switch (*action) {
        case SyncAction::Publish:
        case SyncAction::Update:
        case SyncAction::Sync:
        case SyncAction::Refresh:
        case SyncAction::CopyReplace:
        case SyncAction::MoveReplace:
            return true;
        default:
            return false;
    }
}

// The actions whose files go through UpdateFile, which can skip on a look-ahead's word and
// take a fresh copy from a worker.
bool UpdatesFiles(std::optional<SyncAction> action) {
    if (!action) return false;
    switch (*action) {
        case SyncAction::Publish:
        case SyncAction::Update:
        case SyncAction::Sync:
        case SyncAction::Refresh:
            return true;
        default:
            return false;
    }
}

// The whole tree, its folders read ahead by as many workers as a pass looks ahead with.
ListOptions WholeTree(SyncContext& context) {
    ListOptions options = kWholeTree;
    options.readers = WorkerCount(context.state.workers);
    options.seams = &context.lookAheadSeams;
    return options;
}

// How many of the run's workers copy ahead. Measured on a first Publish of 5,000 new files
// (tmpfs, so no flush hides it) on a shared 15-core machine: three copiers took a tenth longer
// than two, four or six a fifth longer. The main loop, which takes, renames and logs each copy
// in turn, is about as busy as each of two copiers, so more of them only compete for the
// cores; on a disk the pair's final flush outweighs the difference. Where every call is a
// round trip (a network share, a FUSE mount) each copier mostly waits on the far side, not on
// a CPU: as many run as may, whatever the CPUs, unless the user asked for a number. A pass
// with nothing to copy never wakes them, whatever their number.
int CopierCount(int workers, bool roundTrips, bool asked) {
    if (!roundTrips) return std::min(workers, 2);
    return asked ? workers : kMostWorkers;
}

void SetBarShare(RunView& view, Bar bar, std::size_t i, std::size_t n) {
    int width = static_cast<int>(std::lround(static_cast<double>(view.BarBoxWidth(bar)) *
                                             static_cast<double>(i) / static_cast<double>(n)));
    if (view.BarWidth(bar) != width) view.SetBarWidth(bar, width);
}

// The program's own folders, which no pair lists on either side: its state (the log, the lock,
// the journals) and the user's trash.
std::vector<OwnFolder> OwnFolders(SyncContext& context) {
    std::vector<OwnFolder> own;
    if (!context.state.logFile.empty()) AddOwnFolder(context.fs, GetPath(context.state.logFile), own);
    if (Path trash = context.trash.HomeFolder(); !trash.empty()) AddOwnFolder(context.fs, trash, own);
    return own;
}

// A source folder right below the source named like one that the top of a disk keeps for the
// system (lost+found) would land in the disk's own: it is left out, with an error. Whether the
// target is a disk's top is asked once, when first needed.
class DisksOwnFolders {
public:
    DisksOwnFolders(FileSystem& fs, const std::string& target) : m_fs(fs), m_target(target) {}
    bool Holds(const std::string& destination) {
        std::string_view name = std::string_view(destination).substr(m_target.size());
        if (name.size() < 2 || name.find(kPathSeparator) != name.size() - 1) return false;
        if (!IsSystemFolderName(name.substr(0, name.size() - 1))) return false;
        if (m_atTop == Top::Unknown) m_atTop = IsMountTop(m_fs, m_target) ? Top::Yes : Top::No;
        return m_atTop == Top::Yes;
    }

private:
    FileSystem& m_fs;
    const std::string& m_target;
    enum class Top { Unknown, No, Yes } m_atTop = Top::Unknown;
};

std::string NotListedInFull(const std::string& folder, const FileListResult& list) {
    return entry::NotReadInFull(folder, entry::UnreadNote(list.unread, list.unreadCount));
}

}  // namespace

void PairRun::DoSyncFiles() {
    RunState& state = m_context.state;
    if (state.runRefused) return;  // another process's run holds the lock
    PairInputs& inputs = m_context.inputs;

    // The boxes as typed: the header and the stored pair use these; source and target below
    // are working copies.
    const PairBoxes boxes{inputs.SourceText(), inputs.TargetText(), inputs.ExcludeText(),
                          inputs.DescriptionText(), inputs.SelectedSyncAction()};

    const long long changesAtStart = static_cast<long long>(state.writtenCount) + state.deletedCount;
    m_restoredToSource = false;
    // Written before any check, so that a pair that fails one has its header too.
    m_log.WriteLog(entry::PairHeader(ActionName(boxes.action), boxes.description, boxes.source, boxes.target,
                                     boxes.exclude),
                   false, true);

    std::string source = boxes.source;
    std::string target = boxes.target;
    if (!CheckPaths(boxes, source, target)) return;
    const bool folderRun = EndsWithSeparator(source) || source.find('*') != std::string::npos;
    if (folderRun ? !RunFolders(boxes, source, target) : !RunSingleFile(boxes, source, target)) return;

    FlushPair(changesAtStart);
    inputs.StorePair(boxes.source, boxes.target, boxes.exclude, boxes.description);
}

void PairRun::Refuse(const std::string& message) {
    m_log.LogError(message);
    m_context.state.stopRequested = true;
}

bool PairRun::OverlapRefused(const std::string& sourceFolder, const std::string& targetFolder,
                             const std::string& exclude) {
    switch (RelateFolders(m_context.fs, sourceFolder, targetFolder, exclude)) {
        case FolderRelation::Same:
            m_log.LogError("Source and target are the same.");
            return true;
        case FolderRelation::Nested:
            m_log.LogError("Source and target folders overlap.");
            return true;
        case FolderRelation::Apart:
            break;
    }
    return false;
}

bool PairRun::CheckPaths(const PairBoxes& boxes, std::string& source, std::string& target) {
    FileSystem& fs = m_context.fs;
    const bool isDelete = boxes.action == SyncAction::Delete;
    if ((source.empty() || target.empty()) && !(isDelete && !source.empty() && target.empty())) {
        Refuse("Enter source and target files.");
        return false;
    }
    if (SameIgnoringCase(source, target)) {
        Refuse("Source and target are the same.");
        return false;
    }
    // No path holds a NUL: every call would stop at it and act on the folder named before it
    // (a Move into "/b/d1<NUL>/" moved into /b/). The batch goes on with its next pair.
    if (source.find('\0') != std::string::npos || target.find('\0') != std::string::npos) {
        m_log.LogError("The source or target holds a NUL character, which no path can hold.");
        return false;
    }

    const bool sourceIsPattern = source.find('*') != std::string::npos;
    if (EndsWithSeparator(source) || sourceIsPattern || !FolderExists(fs, source)) return true;
    if (target.empty()) {
        // Delete with a source folder only: work on the folder's contents. (Appending the
        // folder's name to an empty target would name a folder below the root.)
        source = AddBackslash(source);
    } else if (!EndsWithSeparator(target)) {
        // Folder into folder: /d/Data with target /b works on /b/Data/.
        target = AddBackslash(AddBackslash(target) + GetFileName(source));
        source = AddBackslash(source);
        if (OverlapRefused(source, target, boxes.exclude)) return false;
        if (!m_context.state.previewMode) (void)m_shell.MakeSureFolderExists(target);
    }
    return true;
}

bool PairRun::DecideTargetFolder(const PairBoxes& boxes, const std::string& source, std::string& target) {
    RunState& state = m_context.state;
    FileSystem& fs = m_context.fs;
    const bool isDelete = boxes.action == SyncAction::Delete;
    // An unplugged disk must not look like an empty source: Sync would fill it from the
    // target, Refresh would empty the target.
    if (!FolderExists(fs, GetPath(source))) {
        m_log.LogError(GetPath(source) + " does not exist.");
        return false;
    }
    // Refresh and Sync work in the folder named, made when missing: cut to its parent, they
    // would remove the parent's other folders, or restore all of them into the source.
    const bool mirrors = boxes.action == SyncAction::Refresh || boxes.action == SyncAction::Sync;
    bool madeLater = false;
    if (FolderExists(fs, target)) {
        target = AddBackslash(target);
    } else if (mirrors && !EndsWithSeparator(target) && FolderExists(fs, GetPath(target))) {
        target = AddBackslash(target);
        madeLater = true;
    } else if (!isDelete) {
        target = GetPath(target);
    }
    if (!isDelete && !madeLater && !FolderExists(fs, target)) {
        Refuse(target + " does not exist.");
        return false;
    }
    if (!target.empty() && OverlapRefused(GetPath(source), target, boxes.exclude)) return false;
    if (madeLater && !state.previewMode && !m_shell.MakeSureFolderExists(target)) {
        Refuse(target + " does not exist.");
        return false;
    }
    return true;
}

bool PairRun::RunFolders(const PairBoxes& boxes, std::string source, std::string target) {
    RunState& state = m_context.state;
    FileSystem& fs = m_context.fs;
    if (!DecideTargetFolder(boxes, source, target)) return false;

    // From here on nothing below the pair's two folders is reached through a link.
    std::vector<Path> confine = {GetPath(source)};
    if (!target.empty()) confine.push_back(target);
    ConfinedTo confined(fs, confine, {GetPath(state.logFile)});

    const PairList listed = ListPair(boxes, source, target);
    source = GetPath(source);
    state.sourceFolder = source;
    state.targetFolder = target;
    // A mirror asks before it empties most of its target; a source that could not be
    // listed in full removes nothing anyway.
    if (boxes.action == SyncAction::Refresh && EndsWithSeparator(boxes.source) &&
        listed.sourceComplete &&
        !MassRemovalConfirmed(listed.list.entries, source, target, boxes.exclude, listed.ownFolders))
        return false;

    LoopPumps loopPumps(m_actions);
    // Asked once per pair: only a target that may ignore letter case has its names watched.
    // The watch lasts into Sync's and Refresh's pass, which ask what the main pass reached.
    PairReportScope reports(m_actions, WritesOntoTargetNames(boxes.action) && !target.empty() &&
                                           fs.MayFoldCase(target));
    MainPass(boxes.action, source, target, listed.list);
    FinishFolders(boxes, source, target, listed);
    return true;
}

PairRun::PairList PairRun::ListPair(const PairBoxes& boxes, const std::string& source,
                                    const std::string& target) {
    RunView& view = m_context.view;
    view.SetText(Label::Copying, "Retrieving file list...");
    view.SetVisible(Label::Copying, true);
    view.Repaint(Label::Copying);

    PairList listed;
    listed.ownFolders = OwnFolders(m_context);
    const std::vector<OwnFolder>& ownFolders = listed.ownFolders;
    listed.list = BuildFileList(m_context.fs, m_context.pump, source, boxes.exclude, WholeTree(m_context), ownFolders);
    listed.sourceComplete = listed.list.complete;
    listed.sourceUnread = entry::UnreadNote(listed.list.unread, listed.list.unreadCount);
    // Delete removes what the target holds below the same place too.
    if (boxes.action == SyncAction::Delete && !target.empty())
        BuildFileList(m_context.fs, m_context.pump, target, boxes.exclude, WholeTree(m_context), listed.list,
                      ownFolders);

    view.SetText(Label::Copying, "");
    return listed;
}

void PairRun::MainPass(std::optional<SyncAction> action, const std::string& source, const std::string& target,
                       const FileListResult& list) {
    RunState& state = m_context.state;
    RunView& view = m_context.view;
    FileSystem& fs = m_context.fs;
    const bool isDelete = action == SyncAction::Delete;

    const std::size_t n = list.entries.size();
    const std::string totalWord = entry::FileWord(static_cast<long long>(n));
    // Only a view that shows a share of bytes pays for adding the sizes up.
    const double bytesAtStart = state.writtenBytes + state.skippedBytes;
    const bool looksAhead = UpdatesFiles(action) && !state.compareAll;
    const bool wantsTotals = view.WantsByteTotals();
    // Small files that the loop will copy whole are copied ahead by workers, which the
    // look-ahead tells of them; the loop takes each copy when its entry comes up.
    std::unique_ptr<CopyAhead> copies;
    const bool copiesAhead = n > 1 && !state.previewMode && !target.empty() && UpdatesFiles(action) &&
                             fs.ThreadSafe() && fs.LstatsNamesAside() && WorkerCount(state.workers) > 1;
    const bool roundTrips = copiesAhead && fs.CallsAreRoundTrips(target);
    const int copiers = copiesAhead ? CopierCount(WorkerCount(state.workers), roundTrips, state.workersAsked) : 0;
    if (copiers > 1) {
        PairInputs& inputs = m_context.inputs;
        CopyAheadRules rules;
        rules.makesNewFiles = action != SyncAction::Update;
        rules.skipNewerTargets = inputs.UpdateByDate() == 1;
        rules.readOnlyAllowed = inputs.ReadOnlyAllowed() != 0;
        rules.foldersOfTheirOwn = roundTrips;
        copies = std::make_unique<CopyAhead>(fs, m_shell.leftovers(), copiers, list.entries, source.size(), target,
                                             rules);
    }
    LookAhead ahead(fs, list.entries, source, target,
                    looksAhead || wantsTotals || copies ? WorkerCount(state.workers) : 0, m_context.lookAheadSeams,
                    copies.get());
    double byteTotal = wantsTotals ? ahead.ByteTotal(m_context.pump) : 0;
    if (byteTotal < 0) {
        byteTotal = 0;
        ListedEntries::Reader paths(list.entries);
        for (std::size_t i = 0; i < n; ++i) {
            FileInfo info;
            if (!list.entries.IsFolder(i) && fs.Lstat(paths.Path(i), info) && info.type == FileType::Regular)
                byteTotal += static_cast<double>(info.size);
        }
    }
    DisplayTicker ticker(m_context.clock);
    DisksOwnFolders disksOwn(fs, target);
    std::string destination;
    std::string blocked;  // a source folder whose target place holds something else
    state.sourceReadFailed = false;
    ListedEntries::Reader paths(list.entries);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string& item = paths.Path(i - 1);
        if (ticker.Due(i == n)) {
            view.SetText(Label::TotalFiles, std::to_string(i) + " of " + std::to_string(n) + totalWord);
            SetBarShare(view, Bar::Total, i, n);
            if (byteTotal > 0)
                view.SetByteTotals(state.writtenBytes + state.skippedBytes - bytesAtStart, byteTotal);
            m_context.pump.PumpEvents();
        }
        if (!blocked.empty() && item.starts_with(blocked)) continue;
        // Delete takes folders too, each before its contents, but not a folder that holds
        // something the list left out: its listed entries go one by one, and the rest
        // stays with the folders that hold it. The others take only files.
        const bool isFolder = list.entries.IsFolder(i - 1);
        if (isDelete ? !list.entries.HoldsLeftOut(i - 1) : !isFolder) {
            Rebase(destination, target, item, source.size());
            LookAhead::Found found;
            if (looksAhead || copies) found = ahead.At(i - 1, m_context.pump, state.stopRequested);
            if (looksAhead && found) m_actions.SetLookedAhead(found.source, found.target);
            // Only an entry the copies were told of has a copy to take: the others cost nothing here.
            if (found.handed) m_actions.SetPrepared(copies->Take(i - 1));
            m_actions.DoAction(item, destination, false);
            m_actions.SetPrepared(nullptr);
            m_actions.SetLookedAhead(nullptr, nullptr);
        } else if (!isDelete) {
            Rebase(destination, target, item, source.size());
            if (disksOwn.Holds(destination)) {
                m_log.LogError(entry::IntoDisksOwnFolder(item, destination));
                blocked = item;
            } else if (!ClearFolderPlace(destination, action)) {
                blocked = item;
            }
        }
        if (state.stopRequested) break;
    }
    // What the workers copied beyond a stop goes: their temporaries are removed, once the
    // look-ahead hands over no more.
    ahead.Finish();
    if (copies) {
        // A copier's folder that stays (a first name in it could not go) is the next run's to
        // remove. One not found may be gone with its mount, or taken away from another machine:
        // no error of its own, but the next run looks for it all the same.
        for (const CopyAhead::LeftFolder& left : copies->End()) {
            if (left.why.error != std::errc::no_such_file_or_directory)
                m_log.LogError(entry::CannotDo("remove", left.why.path, left.why.error));
            if (Leftovers* leftovers = m_shell.leftovers()) leftovers->CarryOver(left.folder);
        }
        copies.reset();
    }

    view.SetBarWidth(Bar::Total, view.BarBoxWidth(Bar::Total));
    if (byteTotal > 0) view.SetByteTotals(state.writtenBytes + state.skippedBytes - bytesAtStart, byteTotal);
}

void PairRun::FinishFolders(const PairBoxes& boxes, const std::string& source, const std::string& target,
                            const PairList& listed) {
    RunState& state = m_context.state;
    const std::optional<SyncAction> action = boxes.action;
    const bool extraPass =
        !state.stopRequested && EndsWithSeparator(boxes.source) &&
        (action == SyncAction::Sync || action == SyncAction::Refresh);
    // A folder that could not be listed (unreadable, or its path longer than the system
    // takes) would otherwise leave its files out without a word. Refresh's removal pass
    // says so itself.
    const bool refreshReports = extraPass && action == SyncAction::Refresh;
    if (!listed.sourceComplete && !refreshReports)
        m_log.LogError(entry::NotReadInFull(source, listed.sourceUnread));
    if (listed.sourceComplete && !listed.list.complete) m_log.LogError(NotListedInFull(target, listed.list));
    if (extraPass)
        TreatTargetOnlyFiles(boxes.source, target, boxes.exclude, *action, listed.sourceComplete,
                             listed.sourceUnread);
}

bool PairRun::RunSingleFile(const PairBoxes& boxes, const std::string& source, const std::string& target) {
    RunState& state = m_context.state;
    RunView& view = m_context.view;
    FileSystem& fs = m_context.fs;
    std::string destination;
    if (EndsWithSeparator(target)) {
        if (!FolderExists(fs, target)) {
            // No stop: a batch goes on with its next pair.
            m_log.LogError(target + " does not exist.");
            return false;
        }
        state.sourceFolder = GetPath(source);
        state.targetFolder = target;
        destination = target + GetFileName(source);
    } else {
        state.sourceFolder = GetPath(source);
        if (FolderExists(fs, target)) {
            state.targetFolder = AddBackslash(target);
            destination = state.targetFolder + GetFileName(source);
        } else {
            state.targetFolder = GetPath(target);
            destination = target;
        }
    }
    // /d/a.txt onto /d/ is the file itself, and so is a path that reaches it through a
    // link; a move would remove it as its own copy.
    if (boxes.action != SyncAction::Delete &&
        (RelateFolders(fs, source, destination, "") == FolderRelation::Same ||
         SameObject(fs, source, destination))) {
        m_log.LogError("Source and target are the same.");
        return false;
    }
    {
        ConfinedTo confined(fs, {state.sourceFolder, state.targetFolder}, {GetPath(state.logFile)});
        PairReportScope reports(m_actions, false);
        m_actions.DoAction(source, destination, false);
    }
    view.SetText(Label::TotalFiles, "1 File");
    view.SetBarWidth(Bar::Total, view.BarBoxWidth(Bar::Total));
    return true;
}

void PairRun::FlushPair(long long changesAtStart) {
    // One flush of the whole file system per pair, none per file: a pair that changed
    // something is on the disk before the run says it is done.
    RunState& state = m_context.state;
    if (state.previewMode || state.writtenCount + state.deletedCount == changesAtStart) return;
    auto flush = [&](const std::string& folder) {
        if (folder.empty()) return;
        if (FsStatus s = m_context.fs.SyncFileSystem(folder); !s)
            m_log.LogError(entry::CannotDo("flush", folder, s.error));
    };
    const std::string& target = state.targetFolder.empty() ? state.sourceFolder : state.targetFolder;
    flush(target);
    if (m_restoredToSource) flush(state.sourceFolder);
}

void PairRun::TreatTargetOnlyFiles(const std::string& sourceBox, const std::string& targetFolder,
                                   const std::string& exclude, SyncAction action, bool sourceListComplete,
                                   const std::string& sourceUnread) {
    RunState& state = m_context.state;
    RunView& view = m_context.view;
    FileSystem& fs = m_context.fs;
    const bool isSync = action == SyncAction::Sync;

    const std::string source = GetPath(sourceBox);
    const std::string target = GetPath(targetFolder);

    // A source folder that is missing or could not be read in full would make its files look
    // missing, and Refresh would remove their copies from the target.
    if (!isSync && !FolderExists(fs, source)) {
        m_log.LogError(source + " does not exist; no files were removed from " + target + ".");
        return;
    }
    if (!isSync && !sourceListComplete) {
        m_log.LogError("Some folders of " + source + " could not be read" + sourceUnread +
                       "; no files were removed from " + target + ".");
        return;
    }
    if (!isSync && state.sourceReadFailed) {
        m_log.LogError("Some files of " + source + " could not be read; no files were removed from " + target +
                       ".");
        return;
    }

    view.SetText(Label::Status, state.previewMode ? "Previewing folder..."
                                : isSync          ? "Synchonizing..."
                                                  : "Removing additional files from target folder...");
    view.SetVisible(Label::Status, true);

    m_forGoodFolder.clear();
    FileListResult list =
        BuildFileList(fs, m_context.pump, target, exclude, WholeTree(m_context), OwnFolders(m_context));
    if (isSync && !list.complete) m_log.LogError(NotListedInFull(target, list));
    const std::size_t n = list.entries.size();
    DisplayTicker ticker(m_context.clock);
    LoopPumps loopPumps(m_actions);
    // The extras' info files are written ahead by a worker; the loop takes each preparation
    // when its entry comes up, and moves the item with one rename. One worker keeps ahead of
    // the loop: a second only contends with it for the trash's info folder.
    std::unique_ptr<RemovalAhead> removals;
    if (!isSync && !state.previewMode && WorkerCount(state.workers) > 1 && n > 1 &&
        m_context.trash.PreparesAhead() && fs.ThreadSafe())
        removals = std::make_unique<RemovalAhead>(fs, m_context.trash, 1, list.entries, source, target.size());
    std::string counterpart;
    std::string blocked;
    ListedEntries::Reader paths(list.entries);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string& item = paths.Path(i - 1);
        std::unique_ptr<TrashPreparation> prepared = removals ? removals->Take(i - 1) : nullptr;
        if (ticker.Due(i == n)) {
            SetBarShare(view, Bar::Progress, i, n);
            m_context.pump.PumpEvents();
        }
        if (state.stopRequested) break;
        if (!blocked.empty() && item.starts_with(blocked)) continue;

        Rebase(counterpart, source, item, target.size());
        const bool isFolder = list.entries.IsFolder(i - 1);
        // A temporary of this run that could not be removed (a copier's folder on a target
        // gone read-only) is the next start's: never restored into the source, nor trashed.
        if (Leftovers* leftovers = m_shell.leftovers(); leftovers && leftovers->Carries(item)) {
            if (isFolder) blocked = item;
            continue;
        }
        // Whatever stands at the counterpart's place is the entry's counterpart. A file or link
        // where the target has a folder (or a folder where it has a file) is the main pass's
        // business: Refresh has put the source's item in place, the others have reported it.
        // Nothing below such a folder is restored or removed.
        FileInfo there;
        const FsStatus counterpartStatus = fs.Lstat(WithoutTrailingSeparators(counterpart), there);
        if (counterpartStatus) {
            if (isFolder && there.type != FileType::Directory) blocked = item;
            continue;
        }
        // "Docs/b.txt" that the main pass wrote as "docs/b.txt" onto a target that ignores
        // letter case has its source.
        if (m_actions.ReachedUnderAnotherName(item)) continue;
        // Only a counterpart that is surely not there makes an extra: one that cannot be
        // checked (no permission, an I/O error) may well be there.
        if (!isSync && !CounterpartMissing(counterpartStatus, counterpart, item)) continue;

        if (isSync) {
            if (isFolder) {
                if (!state.previewMode) (void)m_shell.MakeSureFolderExists(counterpart, item);
            } else {
                m_actions.UpdateFile(item, counterpart, true);
                m_restoredToSource = true;
            }
        } else if (isFolder) {
            RemoveExtraFolder(item.substr(0, item.size() - 1));
        } else {
            RemoveExtraFile(item, std::move(prepared));
        }
    }
}

bool PairRun::MassRemovalConfirmed(const ListedEntries& sourceEntries, const std::string& source,
                                   const std::string& target, const std::string& exclude,
                                   const std::vector<OwnFolder>& ownFolders) {
    RunState& state = m_context.state;
    const FileListResult targetList =
        BuildFileList(m_context.fs, m_context.pump, target, exclude, WholeTree(m_context), ownFolders);
    const RemovalCount count = CountRemovals(sourceEntries, source, targetList.entries, target);
    if (!count.IsMass()) return true;
    const std::string text = entry::MassRemoval(count.removed, count.targetFiles, target);
    if (state.previewMode) {
        m_log.WriteLog(text, false, true);
        return true;
    }
    if (state.allowMassRemoval || m_context.dialogs.Ask("Quillmar", text + " Go on?")) return true;
    m_log.LogError(entry::MassRemovalRefused(count.removed, count.targetFiles, target));
    return false;
}

bool PairRun::ClearFolderPlace(const std::string& folder, std::optional<SyncAction> action) {
    RunState& state = m_context.state;
    FileSystem& fs = m_context.fs;
    const std::string place = WithoutTrailingSeparators(folder);
    FileInfo info;
    if (!fs.Lstat(place, info) || info.type == FileType::Directory) return true;
    if (action != SyncAction::Refresh) {
        m_log.LogError(entry::FolderBlocked(place, info.type == FileType::Symlink, info.type == FileType::Regular));
        return false;
    }
    // A mirror puts the source's folder in its place, in this run: the item goes to the trash.
    if (state.previewMode) {
        m_log.WriteLog(state.deleteVerb + place, true, true);
        return true;
    }
    if (info.type == FileType::Regular && (info.mode & 0200) == 0) {
        m_log.WriteLog(entry::kReadOnly + place, true, true);
        return false;
    }
    m_actions.DeleteAndLog(place);
    FileInfo after;
    return !fs.Lstat(place, after);
}

bool PairRun::CounterpartMissing(const FsStatus& s, const std::string& counterpart, const std::string& item) {
    if (s || s.error == std::errc::no_such_file_or_directory || s.error == std::errc::not_a_directory) return true;
    m_log.LogError(entry::CannotDo("check", counterpart, s.error) + "; " + item + " was not removed.");
    return false;
}

void PairRun::RemoveExtraFolder(const std::string& folder) {
    RunState& state = m_context.state;
    FileSystem& fs = m_context.fs;
    // Gone already: it was inside an extra folder removed earlier in the pass.
    if (!FolderExists(fs, folder)) return;
    if (state.previewMode) {
        m_log.WriteLog(state.deleteVerb + folder, true, true);
        return;
    }
    // Read-only entries are never removed here, whatever the read-only option says.
    if (IsReadOnly(fs, folder)) {
        m_log.WriteLog(entry::kReadOnly + folder, false, true);
        return;
    }
    (void)m_shell.ShellDelete(folder, kFlagsDelete);
    if (!FolderExists(fs, folder)) {
        m_actions.LogRemoved(folder);
        m_forGoodFolder = m_shell.LastDeleteWasForGood() ? AddBackslash(folder) : std::string();
    } else {
        m_log.WriteLog(entry::kDeleteFailed + folder, true, true);
    }
}

void PairRun::RemoveExtraFile(const std::string& file, std::unique_ptr<TrashPreparation> prepared) {
    RunState& state = m_context.state;
    FileSystem& fs = m_context.fs;
    if (state.previewMode) {
        m_log.WriteLog(state.deleteVerb + file, true, true);
        return;
    }
    // One look tells it all: read-only (a link never is), whether a file or link is there, and
    // the device a prepared move checks.
    FileInfo info;
    const bool there = !file.empty() && fs.Lstat(file, info).ok();
    if (there && info.type != FileType::Symlink && (info.mode & 0200) == 0) {
        m_log.WriteLog(entry::kReadOnly + file, true, true);
    } else if (there && (info.type == FileType::Regular || info.type == FileType::Symlink)) {
        m_actions.DeleteAndLog(file, info, std::move(prepared));
    } else {
        // Removed with its folder earlier in the pass: counted, but logged with the folder, and
        // deleted for good when the folder was.
        ++state.deletedCount;
        if (!m_forGoodFolder.empty() && file.starts_with(m_forGoodFolder)) ++state.deletedForGoodCount;
    }
}

}  // namespace quillmar
