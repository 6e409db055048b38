// A batch or one named pair started with --hide and no display: the same startup, pair list,
// store and engine as the main window's, without a widget. The pairs come from the store and
// are shown in four plain boxes that follow the window's rules, the run is drawn on the
// terminal, messages go to standard error and a preview's lines to standard output. It needs
// no Qt application object, so the program loads no window library for it.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "EventPump.h"
#include "PairInputs.h"
#include "PairModel.h"
#include "PairStore.h"
#include "PairWindow.h"
#include "PreviewList.h"
#include "Startup.h"

namespace quillmar {

class FileSystem;
class FlockRunLock;
class HeadlessRunView;
class StderrDialogs;
class StopSignals;
class SyncEngine;
class SystemClock;
class Trash;

class HeadlessBatch final : public StartupHost,
                            public PairWindow,
                            public PairInputs,
                            public EventPump,
                            public PreviewHost {
public:
    // The settings file; empty for the per-user default.
    explicit HeadlessBatch(const QString& settingsFile);
    ~HeadlessBatch() override;
    HeadlessBatch(const HeadlessBatch&) = delete;
    HeadlessBatch& operator=(const HeadlessBatch&) = delete;

    /// Runs what the command line asks for and returns the program's exit status, as the main
    /// window's program does for the same command line.
    int Run(const CommandLine& line, const std::string& logFile);

    // ---- StartupHost
    PairStore& pairStore() override { return *m_store; }
    PairWindow& pairWindow() override { return *this; }
    SyncEngine& engine() override { return *m_engine; }
    void SetTitle(const QString& title) override;
    void SetCompareAll(bool on) override;
    void SetCommandSwitches(const std::string& switches) override;
    QString GetDefaultDescription(const QString& source) const override;
    void Show() override {}
    void RunCurrentPair(bool preview) override;
    void RunCommandLineBatch() override;
    void CloseWindow() override;

    // ---- PairWindow: the boxes as the main window keeps them
    QString BoxText(int box) const override;
    void SetBoxText(int box, const QString& text) override;
    int SelectedAction() const override { return m_action; }
    void SetSelectedAction(int action) override;
    int UpdateByDate() const override { return m_updateByDate; }
    void SetUpdateByDate(int state) override { m_updateByDate = state != 0 ? 1 : 0; }
    int ReadOnlyAllowed() const override { return m_readOnly; }
    void SetReadOnlyAllowed(int state) override { m_readOnly = state != 0 ? 1 : 0; }
    int SelectedPair() const override { return m_listIndex[0]; }
    void SelectPair(int position) override;
    void PairListReloaded(int position) override;

    // ---- PairInputs
    std::string SourceText() override;
    std::string TargetText() override;
    std::string ExcludeText() override;
    std::string DescriptionText() override;
    std::optional<SyncAction> SelectedSyncAction() override { return ActionFromNumber(m_action); }
    int UpdateByDate() override { return m_updateByDate; }
    int ReadOnlyAllowed() override { return m_readOnly; }
    void StorePair(const std::string& source, const std::string& target, const std::string& exclude,
                   const std::string& description) override;

    // ---- EventPump: a stop signal is heard here
    void PumpEvents() override;

    // ---- PreviewHost: the preview's lines go to standard output when the list is shown
    void CreatePreviewList() override;
    PreviewList* CurrentPreviewList() override;
    void ShowPreviewListModal() override;
    void ClosePreviewList() override;

private:
    class PrintedList;

    void EditRule(int box);
    void ShowPairFields();
    void ForgetSelections();
    void OneRun();
    void FormUnload();
    bool HasSwitch(const char* name) const;

    std::unique_ptr<FileSystem> m_fs;
    std::unique_ptr<Trash> m_trash;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<FlockRunLock> m_runLock;
    std::unique_ptr<HeadlessRunView> m_view;
    std::unique_ptr<StderrDialogs> m_dialogs;
    std::unique_ptr<SettingsStore> m_settings;
    PairModel m_pairs;
    std::unique_ptr<PairStore> m_store;
    std::unique_ptr<SyncEngine> m_engine;
    std::unique_ptr<StopSignals> m_signals;
    std::unique_ptr<PrintedList> m_preview;

    // What the window's controls would hold: the four boxes, the action choice, the options.
    QString m_boxes[4];
    int m_action = 0;
    int m_updateByDate = 1;
    int m_readOnly = 0;
    int m_currentPair = -1;
    int m_listIndex[4] = {-1, -1, -1, -1};
    std::string m_switches;  // lower case, with a blank before and after each switch
    bool m_commandLineBatch = false;
    bool m_unloaded = false;
    bool m_previewLost = false;  // the preview list could not be printed; said once
};

/// The program without a display: `quillmar --runall --hide` and the like.
int RunHeadless(const CommandLine& line);

}  // namespace quillmar
