// What happens to one file: the chunked compare-and-copy of the four synchronising actions,
// and the six direct actions with their comparison and read-only rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ActionLog.h"
#include "AlignedBuffer.h"
#include "CopyTally.h"
#include "FoldedNames.h"
#include "PreparedCopy.h"
#include "ShellOps.h"
#include "SyncContext.h"

namespace quillmar {

enum class CompareResult { Identical, TargetNewer, Different };

/// Files are compared, counted and written in chunks of this size.
inline constexpr std::size_t kChunkSize = 51200;
/// Reads and comparisons move this many chunks at a time; what is counted and written stays per
/// chunk. In place, the old bytes of all the chunks of a block that differ are journaled
/// together, with one flush, before any of them is written.
inline constexpr std::size_t kChunksPerBlock = 64;
inline constexpr std::size_t kBlockSize = kChunkSize * kChunksPerBlock;
/// A copy into a new file goes this many bytes per kernel call (160 chunks), with the progress
/// and the stop checked between steps.
inline constexpr std::uint64_t kCopyStep = kChunkSize * 160;
/// Files above this size show their progress.
inline constexpr std::uint64_t kProgressMinSize = 1000000;

class FileActions final : private CopyTally {
public:
    FileActions(SyncContext& context, ActionLog& log, ShellOps& shell)
        : m_context(context), m_log(log), m_shell(shell) {}

    /// Brings target up to date with source. Skips it (counted as skipped) when names, sizes and
    /// dates agree, when the "newer" option is set and the target is later, or when the target
    /// is read-only and that is not allowed ("File is Read-Only: "). Otherwise compares the
    /// 51,200-byte chunks and writes only those that differ, logs one "Updated: "/"Copied: "
    /// entry, and gives the target the source's permission bits and date. A larger target is
    /// kept aside as target.QuillmarN until the new copy is complete. A failing open, read or
    /// write is logged with its reason ("Cannot write /t/a: No space left on device"); the
    /// target is then left undated (or given back its old contents) and the run goes on.
    /// Links are copied as links; a link or a file with other hard links at the target's place
    /// is replaced by a fresh file, never written through.
    void UpdateFile(const std::string& source, const std::string& target, bool logFullPath);
    /// Applies one action to one file.
    void DoAction(const std::string& source, const std::string& target, bool logFullPath, SyncAction action);
    /// Applies the action selected in the main window, read at this moment; nothing when none
    /// is selected.
    void DoAction(const std::string& source, const std::string& target, bool logFullPath) {
        if (std::optional<SyncAction> action = m_context.inputs.SelectedSyncAction())
            DoAction(source, target, logFullPath, *action);
    }
    /// Identical (same name ignoring case, size and date; the size then counts as skipped),
    /// TargetNewer (the target is later and the "newer" option is set) or Different (also when
    /// either file is missing).
    CompareResult CompareFiles(const std::string& source, const std::string& target);
    /// While on, UpdateFile leaves out the pump of window events it makes at its start: the
    /// loop over many files that calls it pumps on its own display ticks. Returns the
    /// setting it replaces.
    bool SetLoopPumps(bool on) {
        bool was = m_loopPumps;
        m_loopPumps = on;
        return was;
    }
    /// A worker's copy of the entry the next UpdateFile treats: used when that call would copy
    /// the same source whole into a new file and the source is as the worker found it, else
    /// dropped (its temporary removed). Null drops what is left of the last one.
    void SetPrepared(std::unique_ptr<PreparedCopy> prepared) { m_prepared = std::move(prepared); }
    /// What a look-ahead found for the source and the target of the next UpdateFile (both, or
    /// nullptr for neither). UpdateFile takes it once: when it shows the target up to date
    /// the file is skipped on its word; anything else is checked again on the disk, so no
    /// change rests on what was found before the file came up.
    void SetLookedAhead(const NameInfo* source, const NameInfo* target) {
        m_aheadSource = source;
        m_aheadTarget = target;
    }
    /// Starts the reports of one pair's run. With watchFoldedNames (a target
    /// that may ignore letter case), a target file that this pair's run already reached from one
    /// source file is not written from another whose name the target folds into the same: an
    /// error names both, and the first stays. A symbolic link that the target's file system
    /// cannot hold is said so in words once; the others are counted.
    void BeginPair(bool watchFoldedNames);
    /// Ends them: one closing error counts the links not written after the first.
    void EndPair();
    /// True when this pair's run reached the target path (a file, or a folder ending with the
    /// separator) under another spelling that the target folds into it; only while names are
    /// watched.
    bool ReachedUnderAnotherName(const std::string& targetPath);
    /// Counts bytes left alone and shows the total.
    void AddSkipped(double bytes) override;
    /// Counts one written file with its size (read at path) and shows the total.
    void AddWritten(const std::string& path);
    /// The entry of a finished copy: CopyVerb + target / "From: " + source; counted.
    void LogCopied(const std::string& source, const std::string& target);
    /// The entry of a finished move: MoveVerb + source / "To: " + target; counted with the
    /// size found at target.
    void LogMoved(const std::string& source, const std::string& target);
    /// Deletes a file or folder to the trash; "Deleted: " and counted when it is gone
    /// afterwards, else "Delete Failed: " (checked).
    void DeleteAndLog(const std::string& path);
    /// The same with the trash's preparation for path (Trash::Prepare; null: none), and item,
    /// what Lstat of path gave the caller just before: a file or link the trash reports taken
    /// is not looked for again.
    void DeleteAndLog(const std::string& path, const FileInfo& item,
                      std::unique_ptr<TrashPreparation> prepared);
    /// The entry and count of an item the last ShellDelete removed: DeleteVerb + path for a move
    /// to the trash, "Deleted for Good (no trash): " + path (counted apart too) for a deletion
    /// for good.
    void LogRemoved(const std::string& path);

private:
    // The entry of UpdateFile: verb + target, "From: " + source, shortened by the run's folders
    // unless logFullPath.
    std::string UpdateEntry(const std::string& verb, const std::string& source, const std::string& target,
                            bool logFullPath) const override;
    void CountWrittenBytes(std::uint64_t bytes) override;
    // True, with the skipped bytes counted, when the look-ahead's answers show the target up
    // to date as UpdateFile's own checks would: same name, size and date and permissions, or
    // newer with the "newer" option set.
    bool SkippedAsLookedAhead(const std::string& source, const std::string& target, const NameInfo& sourceAhead,
                              const NameInfo& targetAhead);
    // Writes FormatSize(bytes) to label unless it already shows that text.
    void ShowSize(Label label, double bytes, SizeTextKey& shown);
    // A folder (or a FIFO, a device) stands where a file goes: Refresh sends it to the trash
    // (logged and counted as a deletion) and returns true when the place is free; the other
    // actions log the error and return false.
    bool ClearFilePlace(const std::string& target, const FileInfo& info);
    void UpdateLink(const std::string& source, const std::string& target, bool logFullPath,
                    const FileInfo& sourceInfo, const FileInfo* targetInfo);
    enum class Removal { Removed, Refused, StillThere };
    // Deletes an existing target (clearing its read-only bit where that is allowed); Refused
    // with a "File is Read-Only: " entry when it is read-only and that is not allowed.
    Removal RemoveExistingTarget(const std::string& target);
    void MoveToDestination(const std::string& source, const std::string& destination);
    // True (with its error entry) when target is a name the target folds into one that this
    // pair's run already reached from another source file.
    bool FoldedAway(const std::string& source, const std::string& target);
    void LinkRefused(const std::string& target);
    // The prepared copy for source onto target, when it can stand for the copy UpdateFile is
    // about to make of a source found as sourceInfo.
    std::unique_ptr<PreparedCopy> TakePrepared(const std::string& source, const std::string& target,
                                               const FileInfo& sourceInfo);
    void CopyAction(const std::string& source, const std::string& target, bool replace);
    void MoveAction(const std::string& source, const std::string& target, bool replace);
    void RenameAction(const std::string& source, const std::string& target);
    void DeleteAction(const std::string& source);

    SyncContext& m_context;
    ActionLog& m_log;
    ShellOps& m_shell;
    // The two block buffers of the chunked copy, kept from file to file.
    AlignedBuffer m_sourceBlock;
    AlignedBuffer m_targetBlock;
    bool m_loopPumps = false;
    std::unique_ptr<PreparedCopy> m_prepared;
    const NameInfo* m_aheadSource = nullptr;
    const NameInfo* m_aheadTarget = nullptr;
    // What one pair's run reports once (BeginPair to EndPair).
    struct PairReports {
        bool on = false;
        bool foldReported = false;
        long long linksRefused = 0;
    } m_pair;
    FoldedNames m_folded;
};

/// The time-remaining text: "" below 5 s, "59 Secs Remaining", "1 Mins 1 Secs Remaining",
/// "1 Hours 2 Mins Remaining".
std::string TimeRemainingText(double remaining);

}  // namespace quillmar
