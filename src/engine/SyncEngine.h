// The engine half of the main window: one run state and the procedures that work on it.
#pragma once

#include "ActionLog.h"
#include "FileActions.h"
#include "Leftovers.h"
#include "PairRun.h"
#include "RunFrame.h"
#include "ShellOps.h"
#include "SyncContext.h"

namespace quillmar {

class SyncEngine {
public:
    explicit SyncEngine(SyncContext context)
        : m_context(context), leftovers(m_context.fs, m_context.state), log(m_context),
          shell(m_context.fs, m_context.trash, &leftovers), actions(m_context, log, shell),
          pairRun(m_context, log, shell, actions), frame(m_context, log, &leftovers) {
        m_context.trash.SetLeftovers(&leftovers);
    }
    ~SyncEngine() { m_context.trash.SetLeftovers(nullptr); }

    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    RunState& state() { return m_context.state; }
    SyncContext& context() { return m_context; }

private:
    SyncContext m_context;

public:
    Leftovers leftovers;
    ActionLog log;
    ShellOps shell;
    FileActions actions;
    PairRun pairRun;
    RunFrame frame;
};

}  // namespace quillmar
