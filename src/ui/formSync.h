// The main window: one pair in four boxes with its action and options, the progress of a run,
// and the buttons that start runs. It owns the pair list, the settings store and the engine. A
// run sees its screen, inputs, event loop and preview list through the small adapters of
// WindowAdapters.h; the pair store sees it as PairWindow, the list window as ListWindowHost.
#pragma once

#include <QRect>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "EventPump.h"
#include "FileSystem.h"
#include "ListWindow.h"
#include "ListWindowHost.h"
#include "PairInputs.h"
#include "PairModel.h"
#include "PairStore.h"
#include "PairWindow.h"
#include "PreviewList.h"
#include "RunLock.h"
#include "RunView.h"
#include "SettingsStore.h"
#include "SyncEngine.h"
#include "Trash.h"
#include "WindowAdapters.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTimer;

namespace quillmar {

// What the window works with. Everything handed in is owned by the window from then on.
struct formSyncSetup {
    std::unique_ptr<FileSystem> fs;
    std::unique_ptr<Trash> trash;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<Desktop> desktop;
    // Keeps the runs of two processes apart; none: no such check.
    std::unique_ptr<RunLock> runLock;
    // Creates the list window (pair manager, preview list, log viewer).
    ListWindowFactory listWindows;
    // The settings file; empty for the per-user default.
    QString settingsFile;
    // Also shown every progress change of a run (the terminal line of a run without a window).
    RunView* runViewMirror = nullptr;
};

class formSync final : public QWidget, public PairWindow, public ListWindowHost {
    Q_OBJECT
public:
    explicit formSync(formSyncSetup setup, QWidget* parent = nullptr);
    ~formSync() override;

    // ---- startup and batch control
    void SetLogFile(const std::string& logFile);
    void SetTitle(const QString& title);
    // The switches of the program's command line, for the batch runs: whole switches such as
    // "-runall -hide", separated by blanks.
    void SetCommandSwitches(const std::string& switches);
    // How a batch of the selected pairs starts: from the command line (its switches say
    // whether it previews or runs, and whether it takes every pair), or from the menu's
    // Preview All and Run All.
    enum class BatchMode { CommandLine, PreviewAll, RunAll };
    void RunPairs(BatchMode mode);
    void btnRun_Click();
    void btnPreview_Click();
    void btnAllPairs_Click();
    void btnPairs_Click() { ShowPairManager(); }
    // The window-level keys, seen before the focused control; true when the key is consumed.
    bool Form_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Stores the action and options and the pair list (once; closing runs it too).
    void FormUnload();
    // Ends a command-line batch: unload, then close the window.
    void CloseWindow();
    // SIGTERM, SIGHUP or SIGINT: ends the session as Escape and then closing would. A run stops
    // at its next safe point and the window closes once it has ended; with no run on, the
    // pending edits are stored (the pair manager's too) and the window closes at once.
    void StopAndClose();
    // The settings file may have changed on disk: the list follows it unless an edit is pending.
    void StoreFileChanged();

    // ---- pairs
    void ShowPair();
    // ShowPair without clearing the labels of the last run.
    void ShowPairFields();
    QString GetDefaultDescription(const QString& source) const;
    void ShowPairManager();
    int CurrentPair() const { return m_currentPair; }
    bool CompareAll() const;
    void SetCompareAll(bool on);
    // Lets a mirror remove most of its target without asking (--allow-mass-removal).
    void SetAllowMassRemoval(bool on);
    PairModel& pairs() { return m_pairs; }
    SettingsStore& settings() { return *m_settings; }
    const std::string& logFile() const;

    // ---- PairWindow
    QString BoxText(int box) const override;
    void SetBoxText(int box, const QString& text) override;
    int SelectedAction() const override;
    void SetSelectedAction(int action) override;
    int UpdateByDate() const override;
    void SetUpdateByDate(int state) override;
    int ReadOnlyAllowed() const override;
    void SetReadOnlyAllowed(int state) override;
    int SelectedPair() const override { return m_listIndex[0]; }
    void SelectPair(int position) override;
    void PairListReloaded(int position) override;

    // ---- what a run reads (WindowInputs)
    PairInputs& runInputs() { return m_inputs; }
    // Adds the pair to the pair list, or gives an existing one the current action and options.
    void StorePair(const std::string& source, const std::string& target, const std::string& exclude,
                   const std::string& description);

    // ---- what a run shows (WindowRunView)
    void SetText(Label label, const std::string& text);
    std::string Text(Label label);
    void SetVisible(Label label, bool visible);
    void Repaint(Label label);
    int BarWidth(Bar bar);
    int BarBoxWidth(Bar bar);
    void SetBarWidth(Bar bar, int width);
    void SetRunCaption(const std::string& caption);
    void EnableControls(bool enabled);
    void SetCopyingLink(bool link);
    void SetElapsedTimer(bool running);
    void ClearLabels();
    void FocusSource();
    // The window shows neither; the terminal's progress line (the mirror) does.
    bool WantsByteTotals() { return m_mirror && m_mirror->WantsByteTotals(); }
    void SetByteTotals(double done, double total) {
        if (m_mirror) m_mirror->SetByteTotals(done, total);
    }
    void RunSummary(const std::string& text) {
        if (m_mirror) m_mirror->RunSummary(text);
    }
    void RunFinished(const std::string& summary, long long seconds, int errors);

    // ---- the event loop (WindowPump) and the preview list (WindowPreviewHost)
    void PumpEvents();
    void CreatePreviewList();
    PreviewList* CurrentPreviewList() { return m_previewForm.get(); }
    void ShowPreviewListModal();
    void ClosePreviewList();

    // ---- ListWindowHost
    PairWindow& pairWindow() override { return *this; }
    PairStore& pairStore() override { return *m_store; }
    SyncEngine& engine() override { return *m_engine; }
    Dialogs& dialogs() override { return *m_dialogs; }
    RunView& runView() override { return m_runView; }
    Desktop& desktop() override { return *m_desktop; }
    QStringList actionNames() const override;
    QWidget* ownerWidget() override { return this; }
    QString creditsAddress() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // formSync.cpp: the controls and their places
    void CreateControls();
    void CreateTitleBand();
    void CreatePairBoxes();
    void CreateProgress();
    void CreateActionArea();
    void FitCaptions();
    void ConnectControls();
    void WatchControls();
    // A plain-text label (MakeControl).
    QLabel* MakeLabel(const char* name, const QString& text, const QRect& place, const QString& toolTip = {});
    QLabel* RunLabel(Label label) const;
    QFrame* BarOf(Bar bar) const;
    QFrame* BarBoxOf(Bar bar) const;
    void PlaceStatusLabel();
    int Widened() const;
    void KeepDesignedPlaces();
    void PlaceForWidth();

    // formSyncEdit.cpp: editing and choosing pairs
    int BoxIndex(QObject* object) const;
    QLineEdit* BoxEdit(int box) const;
    void OnBoxEdited(int box);
    void EditRule(int box);
    void CompletionRule(int box, int key, Qt::KeyboardModifiers modifiers);
    bool SearchRule(int box, int key, Qt::KeyboardModifiers modifiers);
    void FocusRule(int box);
    bool BoxKeyDown(int box, int key, Qt::KeyboardModifiers modifiers);
    void ActionChoiceChanged();
    void ShowActionDescription(const QString& text);
    void OptionClicked();
    void CompareAllSwitch();
    void ShowBoxEntry(int box, int position);
    void ResetComboIndex(QComboBox* combo);
    bool StepList(int box, int key);
    void ForgetSelections();
    std::string FirstListedName(const std::string& text);

    // formSyncRun.cpp: runs, batches, dialogs, opening things
    void OneRun();
    bool RefusedForItsAction(int position);
    // True from the start of a run to its end (the Run button reads "Stop").
    bool IsRunning() const;
    void StartRunOrStop();
    void BrowseFolder(int box);
    void BrowseFile(int box);
    void OpenBoxFolder(int box);
    void ShowLogFile();
    bool HasSwitch(const char* name) const;

    // formSyncDesktop.cpp: what the desktop around the window sees of it
    int DropBox(QObject* watched) const;
    bool DropEvent(int box, QEvent* event);
    void ShowTitleProgress();
    void UnderlineUnderPointer(QObject* watched, QEvent* event);
    bool Forward(QObject* watched, QEvent* event);
    void RetireListWindows();
    // A store that failed: a message box (a line on standard error without a display), and
    // the exit status of a batch says so.
    void StoreProblem(const QString& message);

    static std::string ToStd(const QString& text);

    // What the window owns; the engine refers to the first five and to the window itself.
    std::unique_ptr<FileSystem> m_fs;
    std::unique_ptr<Trash> m_trash;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Dialogs> m_dialogs;
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<RunLock> m_runLock;
    ListWindowFactory m_listWindows;
    RunView* m_mirror = nullptr;
    // What the engine sees of the window.
    WindowRunView m_runView{*this};
    WindowInputs m_inputs{*this};
    WindowPump m_pump{*this};
    WindowPreviewHost m_previewHost{*this};
    std::unique_ptr<SettingsStore> m_settings;
    PairModel m_pairs;
    std::unique_ptr<PairStore> m_store;
    std::unique_ptr<SyncEngine> m_engine;

    // PreviewForm, and list windows closed while a modal show may still be on its way out.
    std::unique_ptr<ListWindow> m_previewForm;
    std::vector<std::unique_ptr<ListWindow>> m_retired;
    int m_modalDepth = 0;

    int m_currentPair = -1;
    // The selected position of each box's own list (source, target, exclude, description).
    int m_listIndex[4] = {-1, -1, -1, -1};
    std::string m_switches;  // lower case, with a blank before and after each switch
    bool m_unloaded = false;
    // A close was asked for during a run: the window closes when the run has ended.
    bool m_closeAfterRun = false;
    bool m_commandLineBatch = false;  // records no last-used texts and options
    bool m_runIsDefault = true;
    QEvent* m_forwardedEvent = nullptr;  // an event on its way to the control it was meant for
    bool m_centred = false;
    QString m_textsBeforeListChange[4];
    std::vector<std::pair<QWidget*, QRect>> m_designedPlaces;

    // Controls, named as their objectName.
    QFrame* shpTitle = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblComments = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* Image2[2] = {};
    QLabel* lblFile[2] = {};
    QComboBox* cmbSource = nullptr;       // cmbFile(0)
    QLineEdit* cmbTarget = nullptr;       // cmbFile(1)
    QLineEdit* cmbExclude = nullptr;      // cmbFile(2)
    QComboBox* cmbDescription = nullptr;  // cmbFile(3)
    QPushButton* btnBrowse[2] = {};
    QPushButton* btnPairs = nullptr;
    QLabel* lblExclude = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblPairs = nullptr;
    QLabel* lblElapsed = nullptr;
    QFrame* shpTotalBox = nullptr;
    QFrame* shpTotal = nullptr;
    QLabel* lblTotalFiles = nullptr;
    QFrame* shpProgressBox = nullptr;
    QFrame* shpProgress = nullptr;
    QLabel* lblProgress = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblSkipped = nullptr;
    QLabel* lblSkip = nullptr;
    QLabel* lblWritten = nullptr;
    QLabel* lblWrite = nullptr;
    QLabel* lblTimeRemaining = nullptr;
    QLabel* lblCopying = nullptr;
    QPushButton* btnRun = nullptr;
    QPushButton* btnAllPairs = nullptr;
    QPushButton* btnPreview = nullptr;
    QLabel* lblAction = nullptr;
    QComboBox* cmbAction = nullptr;
    QLabel* lblActionDescription = nullptr;
    QCheckBox* chkUpdateByDate = nullptr;
    QCheckBox* chkReadOnly = nullptr;
    QLabel* lblCredits = nullptr;
    QMenu* mnuAll = nullptr;
    QAction* mnuPreviewAll = nullptr;
    QAction* mnuRunAll = nullptr;
    QAction* mnuAllSep = nullptr;
    QAction* mnuPairs = nullptr;
    QTimer* tmrElapsed = nullptr;
};

}  // namespace quillmar
