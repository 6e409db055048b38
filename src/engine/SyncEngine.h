// The engine half of the main window: one run state and the procedures that work on it.
#pragma once

#include "ActionLog.h"
#include "FileActions.h"
#include "Leftovers.h"
#include "PairRun.h"
#include "RecordingFileSystem.h"
#include "RunFrame.h"
#include "RunRecord.h"
#include "ShellOps.h"
#include "SyncContext.h"

namespace quillmar {

class SyncEngine {
public:
    // Every change the engine makes goes through the recording file system, which notes it in
    // the run's record while one is open; the record itself is written past it.
    explicit SyncEngine(SyncContext context)
        : record(context.fs), m_recording(context.fs, record), m_context(Rewired(context, m_recording)),
          leftovers(m_context.fs, m_context.state), log(m_context),
          shell(m_context.fs, m_context.trash, &leftovers), actions(m_context, log, shell),
          pairRun(m_context, log, shell, actions), frame(m_context, log, &leftovers, &record) {
        m_context.trash.SetLeftovers(&leftovers);
        leftovers.SetRecord(&record);
    }
    ~SyncEngine() { m_context.trash.SetLeftovers(nullptr); }

    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    RunState& state() { return m_context.state; }
    SyncContext& context() { return m_context; }
    /// The file system below the recording one: what is read or moved past the record.
    FileSystem& rawFs() { return m_recording.real(); }

    RunRecord record;

private:
    static SyncContext Rewired(const SyncContext& c, FileSystem& fs) {
        SyncContext out{fs, c.trash, c.clock, c.view, c.dialogs, c.pump, c.inputs, c.preview, c.state, c.runLock};
        return out;
    }
    RecordingFileSystem m_recording;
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
