// Runs from the main window: one pair, batches over the stored pairs, the window-level keys,
// the clicks that open dialogs and folders, and closing the window.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "BatchRun.h"
#include "LogEntries.h"
#include "Path.h"
#include "ShowLog.h"
#include "UiText.h"
#include "formSync.h"

namespace quillmar {

namespace {

const QString kRunCaption = QStringLiteral("Run >");

}  // namespace

void formSync::SetCommandSwitches(const std::string& switches) {
    m_switches = " " + ToBytes(FromBytes(switches).toLower()) + " ";
}

// Whole switches only: "-all" is not found in "-previewall".
bool formSync::HasSwitch(const char* name) const {
    return m_switches.find(" " + std::string(name) + " ") != std::string::npos;
}

// ---------------------------------------------------------------- runs

bool formSync::RefusedForItsAction(int position) { return quillmar::RefusedForItsAction(*m_engine, *m_store, position); }

void formSync::OneRun() {
    m_engine->frame.InitSyncFiles();
    if (m_currentPair < 0 || !RefusedForItsAction(m_currentPair)) m_engine->pairRun.DoSyncFiles();
    m_engine->frame.FinishSyncFiles();
}

bool formSync::IsRunning() const { return btnRun->text() != kRunCaption; }

void formSync::btnRun_Click() {
    if (IsRunning()) {
        m_engine->state().stopRequested = true;
        return;
    }
    OneRun();
}

void formSync::btnPreview_Click() {
    m_engine->state().previewMode = true;
    btnRun_Click();
    m_engine->state().previewMode = false;
}

void formSync::btnAllPairs_Click() {
    btnRun->setFocus(Qt::OtherFocusReason);
    mnuAll->popup(btnAllPairs->mapToGlobal(QPoint(0, btnAllPairs->height())), mnuPreviewAll);
}

void formSync::RunPairs(BatchMode mode) {
    RunState& state = m_engine->state();
    bool commandLineRun = false;
    if (mode == BatchMode::PreviewAll) {
        state.previewMode = true;
    } else if (mode == BatchMode::RunAll) {
        state.previewMode = false;
    } else {
        commandLineRun = HasSwitch("-all") || HasSwitch("-previewall") || HasSwitch("-runall");
        state.previewMode = commandLineRun ? HasSwitch("-previewall") : true;
    }
    bool allPairs = m_desktop->CtrlHeld() || HasSwitch("-runall");
    if (commandLineRun) {
        // A batch stores the pairs it ran, and nothing else.
        m_commandLineBatch = true;
        m_store->SetKeepLastUsed(false);
    } else {
        // What was typed is stored first, so the list can follow the file during the batch.
        m_store->StorePendingEdits();
    }

    RunStoredPairs(*m_engine, *m_store, *this, allPairs);
    state.previewMode = false;
    if (commandLineRun) CloseWindow();
}

// ---------------------------------------------------------------- keys of the whole window

bool formSync::Form_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Escape) m_engine->state().stopRequested = true;
    // Not during a run: the pair manager would take over the run's preview list, and its
    // write-back would reload the pair list under the run.
    if (key == Qt::Key_F2 && !IsRunning()) ShowPairManager();
    if (key == Qt::Key_F4 && held == Qt::NoModifier) {
        ShowLogFile();
        // Taken here: a combo box would open its list on it once the log viewer has closed.
        return true;
    }
    if (key == Qt::Key_Q && held == Qt::ControlModifier) {
        // The same as the window's close box, questions during a run included.
        close();
        return true;
    }
    if (key == Qt::Key_S && held == Qt::ControlModifier && !IsRunning()) {
        // The whole pair goes to the file now; a failure keeps it in the boxes.
        int position = m_store->StorePair(BoxText(0), BoxText(1), BoxText(2), BoxText(3));
        if (position >= 0) SelectPair(position);
        FocusSource();
    }
    // A run reads the action and the options from the window file by file: showing another pair
    // in the middle of it would run the rest of the files with that pair's action.
    if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) && IsRunning()) return true;
    if (key == Qt::Key_PageUp && m_currentPair > 0) {
        SelectPair(m_currentPair - 1);
        return true;
    }
    if (key == Qt::Key_PageDown && m_currentPair < m_pairs.Count() - 1) {
        SelectPair(m_currentPair + 1);
        return true;
    }
    return false;
}

void formSync::keyPressEvent(QKeyEvent* event) {
    // Keys that reached the window through one of its controls were seen on their way in.
    if (event != m_forwardedEvent && Form_KeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Hands an event to the control it was meant for, now, and marks it done: whatever the control
// leaves unhandled goes up to the window without being seen a second time.
bool formSync::Forward(QObject* watched, QEvent* event) {
    QEvent* outer = m_forwardedEvent;
    m_forwardedEvent = event;
    QCoreApplication::sendEvent(watched, event);
    m_forwardedEvent = outer;
    event->accept();
    return true;
}

bool formSync::eventFilter(QObject* watched, QEvent* event) {
    if (event == m_forwardedEvent) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    if (int box = DropBox(watched); box >= 0 && DropEvent(box, event)) return true;
    UnderlineUnderPointer(watched, event);

    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (Form_KeyDown(key->key(), key->modifiers())) {
                key->accept();
                return true;
            }
            int box = BoxIndex(watched);
            if (box >= 0 && BoxKeyDown(box, key->key(), key->modifiers())) {
                key->accept();
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                // Enter presses the focused button, else the default one.
                if (auto* button = qobject_cast<QPushButton*>(watched)) {
                    if (button->isEnabled()) button->click();
                } else if (m_runIsDefault && btnRun->isEnabled()) {
                    btnRun->click();
                }
                key->accept();
                return true;
            }
            return Forward(watched, event);
        }
        case QEvent::KeyRelease: {
            int box = BoxIndex(watched);
            if (box < 0) return false;
            Forward(watched, event);
            auto* key = static_cast<QKeyEvent*>(event);
            CompletionRule(box, key->key(), key->modifiers());
            return true;
        }
        case QEvent::FocusIn: {
            int box = BoxIndex(watched);
            if (box < 0 || watched == cmbSource->lineEdit() || watched == cmbDescription->lineEdit())
                return false;
            Forward(watched, event);
            FocusRule(box);
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            for (int i = 0; i < 2; ++i)
                if (watched == btnBrowse[i] && mouse->button() == Qt::RightButton &&
                    btnBrowse[i]->isEnabled()) {
                    BrowseFile(i);
                    return true;
                }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !widget->rect().contains(mouse->position().toPoint()))
                return false;
            if (watched == lblFile[0] || watched == lblFile[1]) {
                OpenBoxFolder(watched == lblFile[0] ? 0 : 1);
            } else if (watched == lblCredits) {
                m_desktop->OpenUrl(creditsAddress());
            } else if (watched == imgLogo) {
                ShowLogFile();
            } else if (watched == lblCopying) {
                if (lblCopying->font().underline()) ShowLogFile();
            } else {
                return false;
            }
            return true;
        }
        case QEvent::Wheel:
            // The wheel would pick list entries from the boxes' unset current item.
            return watched == cmbSource || watched == cmbDescription;
        case QEvent::MouseButtonDblClick:
            if (watched == lblAction) {
                CompareAllSwitch();
                return true;
            }
            return false;
        default:
            return false;
    }
}

// ---------------------------------------------------------------- dialogs, folders, the log

void formSync::BrowseFolder(int box) {
    std::string initial = GetPath(ToBytes(BoxText(box)));
    std::string chosen = m_dialogs->BrowseForFolder("Select the desired folder:", initial);
    if (!chosen.empty()) SetBoxText(box, FromBytes(AddBackslash(chosen)));
}

void formSync::BrowseFile(int box) {
    std::string initial = GetPath(ToBytes(BoxText(box)));
    std::string chosen = m_dialogs->BrowseForFile("All Files (*.*)|*.*", "Open File", initial);
    if (!chosen.empty()) SetBoxText(box, FromBytes(chosen));
}

void formSync::OpenBoxFolder(int box) { m_desktop->OpenPath(GetPath(ToBytes(BoxText(box)))); }

void formSync::ShowLogFile() { ShowLog(*this, m_listWindows, logFile()); }

// ---------------------------------------------------------------- closing

void formSync::FormUnload() {
    if (m_unloaded) return;
    m_unloaded = true;
    if (!m_commandLineBatch) {
        m_settings->Save(kSettingsSection, QStringLiteral("Action"),
                         QString::number(cmbAction->currentIndex()));
        m_settings->Save(kSettingsSection, QStringLiteral("UpdateByDate"), QString::number(UpdateByDate()));
        m_settings->Save(kSettingsSection, QStringLiteral("ReadOnly"), QString::number(ReadOnlyAllowed()));
        // The width the user gave the window, for the next start; the designed one is not stored.
        if (Widened() > 0 || !m_settings->Get(kSettingsSection, QStringLiteral("Width")).isEmpty())
            m_settings->Save(kSettingsSection, QStringLiteral("Width"), QString::number(width()));
    }
    m_store->SavePairs();
    m_settings->Flush();
}

void formSync::StoreFileChanged() {
    // A run reads the shown pair's action and options file by file; the list follows after it.
    if (IsRunning() || m_unloaded) return;
    if (m_previewForm && m_modalDepth > 0) {
        m_previewForm->PairsChangedOnDisk();
        return;
    }
    m_store->FollowFile();
}

void formSync::StoreProblem(const QString& message) {
    ++m_engine->state().failedEntries;
    m_dialogs->Message(MessageIcon::Warning, "Quillmar", ToStd(message));
}

void formSync::CloseWindow() {
    FormUnload();
    close();
}

void formSync::StopAndClose() {
    if (IsRunning()) {
        m_engine->state().stopRequested = true;
        m_closeAfterRun = true;
        return;
    }
    // The pair manager writes its changes back as its own Close does.
    if (m_previewForm && m_modalDepth > 0) m_previewForm->CloseWindow();
    CloseWindow();
    // Whatever other list window or box is open goes too.
    QApplication::closeAllWindows();
}

void formSync::closeEvent(QCloseEvent* event) {
    if (IsRunning()) {
        // Asked first, as desktop programs do; the run then stops at its next safe point (an
        // update in place gets its old contents back) and the window closes after it.
        if (m_closeAfterRun ||
            m_dialogs->Ask("Quillmar", "A run is in progress. Stop it and close Quillmar?")) {
            m_engine->state().stopRequested = true;
            m_closeAfterRun = true;
        }
        event->ignore();
        return;
    }
    FormUnload();
    event->accept();
}

}  // namespace quillmar
