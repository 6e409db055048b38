// The run of one pair: header, checks, the main pass over its file list, Sync's restore pass
// and Refresh's removal pass, and storing the pair.
#pragma once

#include "FileActions.h"
#include "FileList.h"

namespace quillmar {

class PairRun {
public:
    PairRun(SyncContext& context, ActionLog& log, ShellOps& shell, FileActions& actions)
        : m_context(context), m_log(log), m_shell(shell), m_actions(actions) {}

    /// Runs the pair shown in the main window (its boxes, action and options): writes the pair
    /// header, checks the paths (a failed check logs an error, mostly sets the stop request, and
    /// stores nothing), hands every listed entry to DoAction, makes Sync's and Refresh's pass
    /// over the files found only in the target, flushes the target's file system (syncfs; and
    /// the source's after a Sync restore) when anything changed, and stores the pair, also
    /// after a stop. Nothing on disk changes in a preview run.
    void DoSyncFiles();

private:
    // The main window's boxes as typed when the pair starts: the header and the stored pair
    // use these.
    struct PairBoxes {
        std::string source;
        std::string target;
        std::string exclude;
        std::string description;
        std::optional<SyncAction> action;
    };
    // What the folder run works through: the source's list (with the target's appended for
    // Delete), and what the source's own listing left out.
    struct PairList {
        FileListResult list;
        bool sourceComplete = true;
        std::string sourceUnread;  // the note naming the source's unread folders
        std::vector<OwnFolder> ownFolders;
    };

    // Logs the error and stops the run (a batch too).
    void Refuse(const std::string& message);
    // Refuses a folder run whose two folders are one, or one inside the other: listing one
    // would list the other's files, and Refresh would remove the source's own files. Only
    // this pair is refused (no stop): a batch goes on with the next one.
    bool OverlapRefused(const std::string& sourceFolder, const std::string& targetFolder,
                        const std::string& exclude);
    // The checks of the boxes (both filled, not the same text) and the folder-into-folder
    // decision: a source folder without the trailing separator works on the folder of its
    // name in the target (made when missing). False, logged, when the pair is refused.
    bool CheckPaths(const PairBoxes& boxes, std::string& source, std::string& target);
    // The target folder of a folder run (a missing Sync or Refresh folder is made; the others
    // fall back to the target's parent); false, logged, when source or target is missing or
    // they overlap.
    bool DecideTargetFolder(const PairBoxes& boxes, const std::string& source, std::string& target);
    // A folder run, confined to the pair's folders: list, ask before a mass removal, the
    // main pass, the closing reports and Sync's and Refresh's pass. False when the pair
    // stopped before its main pass (nothing to store).
    bool RunFolders(const PairBoxes& boxes, std::string source, std::string target);
    // Lists the source (and for Delete the target below it), showing that it does.
    PairList ListPair(const PairBoxes& boxes, const std::string& source, const std::string& target);
    // Hands every listed entry to DoAction (files; Delete's folders too) and makes room for
    // the source's folders in the target.
    void MainPass(std::optional<SyncAction> action, const std::string& source, const std::string& target,
                  const FileListResult& list);
    // After the main pass: what could not be listed, then Sync's or Refresh's own pass.
    void FinishFolders(const PairBoxes& boxes, const std::string& source, const std::string& target,
                       const PairList& listed);
    // One file onto its target file or into its target folder; false, logged, when the target
    // folder is missing or the target is the file itself.
    bool RunSingleFile(const PairBoxes& boxes, const std::string& source, const std::string& target);
    // Sync restores target-only files and folders to the source; Refresh removes them.
    void TreatTargetOnlyFiles(const std::string& sourceBox, const std::string& targetFolder,
                              const std::string& exclude, SyncAction action, bool sourceListComplete,
                              const std::string& sourceUnread);
    // True when the source holds nothing at counterpart (the extra's place there), by s, what
    // its lstat said; false, with an error entry, when that cannot be told.
    bool CounterpartMissing(const FsStatus& s, const std::string& counterpart, const std::string& item);
    // Makes room for a source folder at its target place: true when nothing but a folder
    // stands there. Refresh sends a file or link there to the trash (logged and counted as a
    // deletion); the other actions leave it and log the error.
    bool ClearFolderPlace(const std::string& folder, std::optional<SyncAction> action);
    // True when a Refresh may go on: it would remove no more than half of the target's files
    // (or fewer than 100), or the user said yes (or --allow-mass-removal did). A preview says
    // how many it would remove in one line and goes on; a refusal is logged as an error.
    bool MassRemovalConfirmed(const ListedEntries& sourceEntries, const std::string& source,
                              const std::string& target, const std::string& exclude,
                              const std::vector<OwnFolder>& ownFolders);
    void RemoveExtraFolder(const std::string& folder);
    // With prepared, what the trash made ahead for the file's move.
    void RemoveExtraFile(const std::string& file, std::unique_ptr<TrashPreparation> prepared);
    // Flushes the target's file system (and the source's after Sync restored files to it) when
    // the pair changed anything since changesAtStart (written plus deleted files).
    void FlushPair(long long changesAtStart);

    SyncContext& m_context;
    ActionLog& m_log;
    ShellOps& m_shell;
    FileActions& m_actions;
    // The extra folder last deleted for good in the removal pass ("/t/gone/"), so that its
    // files, met after it, are counted as deleted for good too.
    std::string m_forGoodFolder;
    bool m_restoredToSource = false;  // Sync's pass wrote into the source in this pair
};

}  // namespace quillmar
