#include "RunFrame.h"

#include <vector>

#include "LogEntries.h"
#include "PastLogs.h"
#include "UpdateJournal.h"

namespace quillmar {

std::string ElapsedText(long long seconds) {
    if (seconds > 3600) {
        return std::to_string(seconds / 3600) + " Hours " + std::to_string((seconds % 3600) / 60) + " Mins";
    }
    if (seconds > 60) return std::to_string(seconds / 60) + " Mins " + std::to_string(seconds % 60) + " Secs";
    return std::to_string(seconds) + " Secs";
}

std::string SummaryText(long long written, long long deleted, long long deletedForGood, long long errors) {
    std::vector<std::string> parts;
    const long long trashed = deleted - deletedForGood;
    if (written >= 1) parts.push_back(std::to_string(written) + entry::FileWord(written) + " Copied");
    if (trashed >= 1) parts.push_back(std::to_string(trashed) + entry::FileWord(trashed) + " Removed");
    if (deletedForGood >= 1)
        parts.push_back(std::to_string(deletedForGood) + entry::FileWord(deletedForGood) + " Deleted for Good");
    if (errors >= 1) {
        const std::string failed = std::to_string(errors) + (errors == 1 ? " Error" : " Errors");
        if (parts.empty()) return "View Log - " + failed;
        parts.push_back(failed);
    }
    if (parts.empty()) return "View Log - 0 Copied/Removed";
    std::string text = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) text += ", " + parts[i];
    return text;
}

void RunFrame::InitSyncFiles() {
    RunState& state = m_context.state;
    RunView& view = m_context.view;

    if (m_depth == 0 && m_context.runLock && !m_context.runLock->TryAcquire()) {
        state.runRefused = true;
        state.stopRequested = true;
        ++state.failedEntries;
        const std::string problem = m_context.runLock->Problem();
        m_context.dialogs.Message(MessageIcon::Warning, "Quillmar",
                                  problem.empty() ? std::string(entry::kRunInProgress) : entry::NoRunLock(problem));
        return;
    }
    ++m_depth;

    state.stopRequested = false;
    state.failedAtRunStart = state.failedEntries;
    state.runStartedAt = m_context.clock.Now();
    state.runStartKnown = true;
    view.SetElapsedTimer(true);
    view.SetRunCaption("Stop");
    view.SetCopyingLink(false);

    state.skippedBytes = 0;
    state.writtenBytes = 0;
    state.writtenCount = 0;
    state.deletedCount = 0;
    state.deletedForGoodCount = 0;
    state.skippedShown = {};
    state.writtenShown = {};

    const entry::Verbs& verbs = state.previewMode ? entry::kPreviewVerbs : entry::kRealVerbs;
    if (state.previewMode) m_context.preview.CreatePreviewList();
    state.copyVerb = verbs.copy;
    state.moveVerb = verbs.move;
    state.updateVerb = verbs.update;
    state.deleteVerb = verbs.del;

    view.ClearLabels();
    view.EnableControls(false);
    // The log of the run before goes aside first: this run's first entry starts the log afresh.
    const std::string pastLogProblem = KeepPastLog(m_context.fs, state.logFile, m_context.clock.Now());
    m_log.WriteLog(entry::Started(state.title, FormatDateTime(m_context.clock.Now())), false, false);
    if (!pastLogProblem.empty()) m_log.LogError(pastLogProblem);
    const bool recorded = m_record && !state.previewMode && !state.logFile.empty();
    // A killed run's record is completed here: its finished in-place updates keep their
    // journals, and what the leftovers settle of it is noted in it.
    if (recorded) m_record->KeepLeftBehindJournals(state.logFile);
    if (recorded) m_record->SetPaused(true);
    ReplayJournals(m_context, m_log);
    if (recorded) m_record->SetPaused(false);
    auto open = [&] {
        m_record->SetLimits(state.runsKept, state.keptChunkBytes);
        // UndoRuns=0 keeps no records: runs are then not undoable.
        const std::string problem =
            state.runsKept == 0 ? std::string() : m_record->Open(state.logFile, m_context.clock.Now(), m_undoing);
        if (!problem.empty()) m_log.WriteLog(entry::NotRecorded(problem), false, true);
    };
    // Without a killed run's record to complete, what the leftovers settle (an old target set
    // aside by a run that ended, which the trash refused then) is this run's change: an undo
    // of this run takes it back, and then one of that run finds the old target where it left it.
    const bool completing = recorded && m_record->active();
    if (recorded && !completing) open();
    if (m_leftovers) m_leftovers->Settle(m_context.trash, m_log);
    if (completing) {
        m_record->Close();
        open();
    }
    m_undoing.clear();
    m_context.trash.KeepDecisions(true);
}

void RunFrame::FinishSyncFiles() {
    RunState& state = m_context.state;
    RunView& view = m_context.view;
    if (state.runRefused) {
        // A run that never started ends without an entry: the log is the other run's.
        state.runRefused = false;
        return;
    }

    // Whatever the run made for a moment is settled by now.
    if (m_leftovers && !state.previewMode) m_leftovers->Forget();
    if (m_record && m_record->active()) {
        m_record->Close();
        if (m_record->broken()) m_log.LogError(entry::kRecordBroken);
    }
    m_context.trash.KeepDecisions(false);
    const long long seconds = state.runStartKnown ? m_context.clock.Now() - state.runStartedAt : 0;
    state.runStartedAt = 0;
    state.runStartKnown = false;
    view.SetElapsedTimer(false);
    view.SetRunCaption("Run >");
    view.SetText(Label::Status, "");
    view.EnableControls(true);
    const std::string done =
        entry::Done(state.writtenBytes, state.writtenCount, state.deletedCount, FormatDateTime(m_context.clock.Now()));
    m_log.WriteLog(done, false, true);
    {
        std::string line;
        for (char c : done)
            if (c != '\r' && c != '\n') line.push_back(c);
        view.RunSummary(line);
    }
    view.SetCopyingLink(true);

    if (state.previewMode) {
        if (PreviewList* list = m_context.preview.CurrentPreviewList()) {
            list->SetTitle("Preview Actions");
            list->SetPreviewMode(true);
            // A run started from the list may close it and drop it before this returns, so the
            // list is asked for again afterwards rather than kept.
            m_context.preview.ShowPreviewListModal();
        }
    }
    if (m_context.preview.CurrentPreviewList()) m_context.preview.ClosePreviewList();

    // Read again: a run started from the preview list clears the mode, and the summary then
    // describes that run.
    if (!state.previewMode) {
        const int errors = state.failedEntries - state.failedAtRunStart;
        const std::string summary =
            SummaryText(state.writtenCount, state.deletedCount, state.deletedForGoodCount, errors);
        view.SetText(Label::Copying, summary);
        view.SetVisible(Label::Copying, true);
        view.RunFinished(summary, seconds, errors);
    }
    view.FocusSource();
    if (m_depth > 0 && --m_depth == 0 && m_context.runLock) m_context.runLock->Release();
}

void RunFrame::ElapsedTimerTick() {
    const RunState& state = m_context.state;
    long long seconds = state.runStartKnown ? m_context.clock.Now() - state.runStartedAt : 0;
    // A clock set back during the run shows no negative time.
    if (seconds < 0) seconds = 0;
    m_context.view.SetText(Label::Elapsed, ElapsedText(seconds));
}

}  // namespace quillmar
