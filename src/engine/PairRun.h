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
    // Sync restores target-only files and folders to the source; Refresh removes them.
    void TreatTargetOnlyFiles(const std::string& sourceBox, const std::string& targetFolder,
                              const std::string& exclude, int action, bool sourceListComplete,
                              const std::string& sourceUnread);
    // True when the source holds nothing at counterpart (the extra's place there), by s, what
    // its lstat said; false, with an error entry, when that cannot be told.
    bool CounterpartMissing(const FsStatus& s, const std::string& counterpart, const std::string& item);
    // Makes room for a source folder at its target place: true when nothing but a folder
    // stands there. Refresh sends a file or link there to the trash (logged and counted as a
    // deletion); the other actions leave it and log the error.
    bool ClearFolderPlace(const std::string& folder, int action);
    // True when a Refresh may go on: it would remove no more than half of the target's files
    // (or fewer than 100), or the user said yes (or --allow-mass-removal did). A preview says
    // how many it would remove in one line and goes on; a refusal is logged as an error.
    bool MassRemovalConfirmed(const std::vector<std::string>& sourceEntries, const std::string& source,
                              const std::string& target, const std::string& exclude,
                              const std::vector<OwnFolder>& ownFolders);
    void RemoveExtraFolder(const std::string& folder);
    void RemoveExtraFile(const std::string& file);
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
