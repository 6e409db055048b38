#include "HeadlessBatch.h"

#include <signal.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "BatchRun.h"
#include "Environment.h"
#include "FlockRunLock.h"
#include "FreedesktopTrash.h"
#include "HeadlessRunView.h"
#include "Path.h"
#include "PosixFileSystem.h"
#include "StderrDialogs.h"
#include "StopSignals.h"
#include "SyncAction.h"
#include "SyncEngine.h"
#include "SystemClock.h"
#include "UiText.h"

namespace quillmar {

namespace {

// The main window's designed width in pixels: a stored width below it is stored as this.
constexpr int kDesignedWindowWidth = 493;

// Standard error is for the run's own lines (a cron mail, a test's check), as with the window
// without a display: Qt's notes stay out of it, its critical messages go through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

// A preview's lines, printed when the list would be shown; a list shown twice prints what
// came since.
class HeadlessBatch::PrintedList final : public PreviewList {
public:
    void SetPreviewMode(bool) override {}
    void AddLine(const std::string& text, bool) override { m_lines.push_back(text); }
    void SetTitle(const std::string&) override {}

    // False when the lines did not all reach standard output (a full disk, a closed pipe): the
    // preview's list is all a preview gives.
    bool Print(HeadlessRunView& progress) {
        if (!m_lines.empty()) progress.EraseLine();
        for (const std::string& line : m_lines) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
        m_lines.clear();
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    }

private:
    std::vector<std::string> m_lines;
};

HeadlessBatch::HeadlessBatch(const QString& settingsFile)
    : m_fs(std::make_unique<PosixFileSystem>()),
      m_trash(std::make_unique<FreedesktopTrash>(*m_fs)),
      m_clock(std::make_unique<SystemClock>()),
      m_runLock(std::make_unique<FlockRunLock>(DefaultRunLockFile())),
      m_view(std::make_unique<HeadlessRunView>(*m_clock)),
      m_dialogs(std::make_unique<StderrDialogs>(2, m_view.get())) {
    m_settings =
        std::make_unique<SettingsStore>(settingsFile.isEmpty() ? SettingsStore::DefaultPath() : settingsFile);
    m_store = std::make_unique<PairStore>(*m_settings, m_pairs, *this);
    m_engine = std::make_unique<SyncEngine>(
        SyncContext{*m_fs, *m_trash, *m_clock, *m_view, *m_dialogs, *this, *this, *this});
    m_engine->context().runLock = m_runLock.get();
    m_engine->state().workers = WorkersWanted();
    m_engine->state().workersAsked = WorkersAskedFor() > 0;
    // A store that failed is said, and the exit status says it too.
    m_store->SetProblemHandler([this](const QString& message) {
        ++m_engine->state().failedEntries;
        m_dialogs->Message(MessageIcon::Warning, "Quillmar", ToBytes(message));
    });
    // A new list shows none of its pairs until one is selected, as in the window.
    QObject::connect(&m_pairs, &QAbstractItemModel::modelReset, [this] {
        ForgetSelections();
        m_currentPair = -1;
    });
}

HeadlessBatch::~HeadlessBatch() {
    m_store->SetProblemHandler(nullptr);
    m_signals.reset();
}

int HeadlessBatch::Run(const CommandLine& line, const std::string& logFile) {
    // A stop signal acts as Escape: the run stops at its next safe point, and what is pending
    // is stored on the way out.
    m_signals = std::make_unique<StopSignals>([this](int) { m_engine->state().stopRequested = true; }, false);
    switch (Form_Load(*this, line, logFile)) {
        case StartupEnd::BatchDone:
            break;
        case StartupEnd::NotStarted:
            return 2;
        case StartupEnd::NothingStored:
        case StartupEnd::NothingToUndo:
            return 1;
        case StartupEnd::Interactive:
            return 2;  // never without a window: the caller lets only a batch or a named pair through
    }
    m_view->EraseLine();
    if (int signal = StopSignals::Received()) return StopSignals::ExitStatus(signal);
    return m_engine->state().failedEntries > 0 ? 1 : 0;
}

// ---------------------------------------------------------------- startup

void HeadlessBatch::SetTitle(const QString& title) { m_engine->state().title = ToBytes(title); }

void HeadlessBatch::SetCompareAll(bool on) { m_engine->state().compareAll = on; }

void HeadlessBatch::SetCommandSwitches(const std::string& switches) {
    m_switches = ' ' + ToBytes(FromBytes(switches).toLower());
    m_switches += ' ';
}

bool HeadlessBatch::HasSwitch(const char* name) const {
    std::string word(1, ' ');
    word.append(name).push_back(' ');
    return m_switches.find(word) != std::string::npos;
}

QString HeadlessBatch::GetDefaultDescription(const QString& source) const {
    std::string text = ToBytes(source);
    if (EndsWithSeparator(text)) text.pop_back();
    return (FromBytes(ActionName(m_action)) + QLatin1Char(' ') + FromBytes(GetFileName(text))).trimmed();
}

void HeadlessBatch::OneRun() {
    m_engine->frame.InitSyncFiles();
    if (m_currentPair < 0 || !RefusedForItsAction(*m_engine, *m_store, m_currentPair))
        m_engine->pairRun.DoSyncFiles();
    m_engine->frame.FinishSyncFiles();
}

void HeadlessBatch::RunCurrentPair(bool preview) {
    RunState& state = m_engine->state();
    state.previewMode = preview;
    OneRun();
    state.previewMode = false;
}

void HeadlessBatch::RunCommandLineBatch() {
    RunState& state = m_engine->state();
    state.previewMode = HasSwitch("-previewall");
    // Ctrl is never held without a display.
    const bool allPairs = HasSwitch("-runall");
    // A batch stores the pairs it ran, and nothing else.
    m_commandLineBatch = true;
    m_store->SetKeepLastUsed(false);
    RunStoredPairs(*m_engine, *m_store, *this, allPairs);
    state.previewMode = false;
    CloseWindow();
}

void HeadlessBatch::CloseWindow() { FormUnload(); }

// What closing the window stores: the action and options shown (not after a batch, which
// records no last-used values) and the pair list.
void HeadlessBatch::FormUnload() {
    if (m_unloaded) return;
    m_unloaded = true;
    if (!m_commandLineBatch) {
        m_settings->Save(kSettingsSection, QStringLiteral("Action"), QString::number(m_action));
        m_settings->Save(kSettingsSection, QStringLiteral("UpdateByDate"), QString::number(m_updateByDate));
        m_settings->Save(kSettingsSection, QStringLiteral("ReadOnly"), QString::number(m_readOnly));
        const QString width = m_settings->Get(kSettingsSection, QStringLiteral("Width"), QString());
        if (!width.isEmpty())
            m_settings->Save(kSettingsSection, QStringLiteral("Width"),
                             QString::number(std::max(width.toInt(), kDesignedWindowWidth)));
    }
    m_store->SavePairs();
    m_settings->Flush();
}

// ---------------------------------------------------------------- the boxes

QString HeadlessBatch::BoxText(int box) const { return box >= 0 && box < 4 ? m_boxes[box] : QString(); }

void HeadlessBatch::SetBoxText(int box, const QString& text) {
    if (box < 0 || box > 3 || m_boxes[box] == text) return;  // no change, no edit
    m_boxes[box] = text;
    if (!m_store->DontClearLabels) EditRule(box);
}

// An edit of the exclude or description changes the shown pair's entry; one of the source or
// target shows the stored pair the two texts name, or none.
void HeadlessBatch::EditRule(int box) {
    if (m_store->DontClearLabels) return;
    if (box == 2 || box == 3) {
        if (m_currentPair < 0 || m_currentPair >= m_pairs.Count()) return;
        m_pairs.SetText(m_currentPair, box, m_boxes[box]);
        m_listIndex[box] = m_currentPair;
        return;
    }
    m_view->ClearLabels();
    const int p = m_store->GetPairIndex(m_boxes[0], m_boxes[1]);
    if (p < 0) {
        m_currentPair = -1;
        ForgetSelections();
    } else if (p != m_currentPair) {
        SelectPair(p);
    }
}

void HeadlessBatch::ForgetSelections() {
    for (int& index : m_listIndex) index = -1;
}

void HeadlessBatch::SetSelectedAction(int action) {
    if (IsValidAction(action)) m_action = action;
}

void HeadlessBatch::SelectPair(int position) {
    if (position < -1 || position >= m_pairs.Count()) return;
    if (position < 0) {
        m_listIndex[0] = -1;
        return;
    }
    m_listIndex[0] = position;
    m_boxes[0] = m_pairs.Text(position, PairModel::SourceColumn);
    m_view->ClearLabels();
    ShowPairFields();
}

void HeadlessBatch::ShowPairFields() {
    m_currentPair = m_listIndex[0];
    if (m_currentPair < 0 || m_currentPair >= m_pairs.Count()) {
        m_currentPair = -1;
        return;
    }
    for (int box = 1; box < 4; ++box) {
        m_listIndex[box] = m_currentPair;
        m_boxes[box] = m_pairs.Text(m_currentPair, box);
    }
    SetSelectedAction(m_pairs.Action(m_currentPair));
    // The options as read with the list, so they are this pair's whatever its number is now.
    const FolderPair& stored = m_store->StoredPairAt(m_currentPair);
    m_updateByDate = stored.UpdateNewer != 0 ? 1 : 0;
    m_readOnly = stored.ReadOnly != 0 ? 1 : 0;
}

void HeadlessBatch::PairListReloaded(int position) {
    if (position >= 0) {
        // The same pair again: what a run left on the labels stays.
        m_listIndex[0] = position;
        m_boxes[0] = m_pairs.Text(position, PairModel::SourceColumn);
        ShowPairFields();
        return;
    }
    // The pair shown is no longer stored (or none was): the boxes keep their texts, which may
    // name a pair another process stored meanwhile.
    ForgetSelections();
    m_currentPair = -1;
    if (int p = m_store->GetPairIndex(m_boxes[0], m_boxes[1]); p >= 0) SelectPair(p);
}

// ---------------------------------------------------------------- what a run reads and stores

std::string HeadlessBatch::SourceText() { return ToBytes(m_boxes[0]); }
std::string HeadlessBatch::TargetText() { return ToBytes(m_boxes[1]); }
std::string HeadlessBatch::ExcludeText() { return ToBytes(m_boxes[2]); }
std::string HeadlessBatch::DescriptionText() { return ToBytes(m_boxes[3]); }

void HeadlessBatch::StorePair(const std::string& source, const std::string& target, const std::string& exclude,
                              const std::string& description) {
    // A preview changes nothing on disk, the settings file included, unless the pair is new.
    m_store->StorePair(FromBytes(source), FromBytes(target), FromBytes(exclude), FromBytes(description),
                       !m_engine->state().previewMode);
}

void HeadlessBatch::PumpEvents() {
    if (m_signals) m_signals->Poll();
}

void HeadlessBatch::CreatePreviewList() { m_preview = std::make_unique<PrintedList>(); }
PreviewList* HeadlessBatch::CurrentPreviewList() { return m_preview.get(); }
void HeadlessBatch::ClosePreviewList() { m_preview.reset(); }

void HeadlessBatch::ShowPreviewListModal() {
    if (!m_preview) return;
    errno = 0;
    if (m_preview->Print(*m_view) || m_previewLost) return;
    m_previewLost = true;
    ++m_engine->state().failedEntries;
    const std::string why = errno != 0 ? std::strerror(errno) : "write error";
    std::fprintf(stderr, "quillmar: the preview list could not be written to standard output (%s)\n",
                 why.c_str());
    std::fflush(stderr);
}

int RunHeadless(const CommandLine& line) {
    // What a Qt application would do first: dates and numbers in the user's own forms.
    std::setlocale(LC_ALL, "");
    // A reader of the messages that went away (a closed pipe) must not end the run in the
    // middle of a file: the write fails, and the run goes on to its closing line.
    ::signal(SIGPIPE, SIG_IGN);
    qInstallMessageHandler(QuietQtMessages);
    const std::string settingsFile = DefaultSettingsFile();
    const std::string logFile = DefaultLogFile();
    HeadlessBatch batch(QString::fromLocal8Bit(settingsFile.data(), static_cast<qsizetype>(settingsFile.size())));
    return batch.Run(line, logFile);
}

}  // namespace quillmar
