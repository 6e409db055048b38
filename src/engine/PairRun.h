// The run of one pair: header, checks, the main pass over its file list, Sync's restore pass
// and Refresh's removal pass, and storing the pair.
#pragma once

#include "FileActions.h"

namespace quillmar {

class PairRun {
public:
    PairRun(SyncContext& context, ActionLog& log, ShellOps& shell, FileActions& actions)
        : m_context(context), m_log(log), m_shell(shell), m_actions(actions) {}

    /// Runs the pair shown in the main window (its boxes, action and options).
    void DoSyncFiles();

private:
    SyncContext& m_context;
    ActionLog& m_log;
    ShellOps& m_shell;
    FileActions& m_actions;
};

}  // namespace quillmar
