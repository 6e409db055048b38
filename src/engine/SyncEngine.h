// The engine half of the main window: one run state and the procedures that work on it.
#pragma once

#include "ActionLog.h"
#include "FileActions.h"
#include "PairRun.h"
#include "RunFrame.h"
#include "ShellOps.h"
#include "SyncContext.h"

namespace quillmar {

class SyncEngine {
public:
    explicit SyncEngine(SyncContext context)
        : m_context(context), log(m_context), shell(m_context.fs, m_context.trash),
          actions(m_context, log, shell), pairRun(m_context, log, shell, actions), frame(m_context, log) {}

    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    RunState& state() { return m_context.state; }
    SyncContext& context() { return m_context; }

private:
    SyncContext m_context;

public:
    ActionLog log;
    ShellOps shell;
    FileActions actions;
    PairRun pairRun;
    RunFrame frame;
};

}  // namespace quillmar
