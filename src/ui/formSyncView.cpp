// The main window as a run sees it: its progress labels and bars, the run frame's switches, the
// event pump and the list window of a preview.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "UiColours.h"
#include "UiText.h"
#include "formSync.h"

namespace quillmar {

void formSync::SetText(Label label, const std::string& text) {
    QLabel* target = RunLabel(label);
    target->setText(FromBytes(text));
    if (label == Label::Status) PlaceStatusLabel();
    if (m_mirror) m_mirror->SetText(label, text);
}

std::string formSync::Text(Label label) { return ToBytes(RunLabel(label)->text()); }

void formSync::SetVisible(Label label, bool visible) {
    RunLabel(label)->setVisible(visible);
    if (m_mirror) m_mirror->SetVisible(label, visible);
}

void formSync::Repaint(Label label) {
    RunLabel(label)->repaint();
    if (m_mirror) m_mirror->Repaint(label);
}

int formSync::BarWidth(Bar bar) { return BarOf(bar)->width(); }
int formSync::BarBoxWidth(Bar bar) { return BarBoxOf(bar)->width(); }

void formSync::SetBarWidth(Bar bar, int width) {
    QFrame* shape = BarOf(bar);
    shape->resize(std::clamp(width, 0, BarBoxWidth(bar)), shape->height());
    if (bar == Bar::Total) ShowTitleProgress();
    // The terminal's line has a box of its own width: it gets the same share of it.
    if (m_mirror) {
        const int box = BarBoxWidth(bar);
        m_mirror->SetBarWidth(bar, box > 0 ? static_cast<int>(static_cast<long long>(std::clamp(width, 0, box)) *
                                                              m_mirror->BarBoxWidth(bar) / box)
                                           : 0);
    }
}

void formSync::SetRunCaption(const std::string& caption) {
    btnRun->setText(FromBytes(caption));
    if (m_mirror) m_mirror->SetRunCaption(caption);
    // The run has ended: a close asked for during it happens now, once the caller has
    // unwound. A preview list the run opens then is closed along with the window.
    if (m_closeAfterRun && !IsRunning())
        QTimer::singleShot(0, this, [this] {
            FormUnload();
            QApplication::closeAllWindows();
        });
}

void formSync::EnableControls(bool enabled) {
    QWidget* inputs[] = {cmbSource,    cmbTarget,       cmbExclude, cmbDescription, btnBrowse[0],
                         btnBrowse[1], lblExclude,      btnPreview, btnAllPairs,    btnPairs,
                         cmbAction,    chkUpdateByDate, chkReadOnly};
    for (QWidget* input : inputs) input->setEnabled(enabled);
    QFont font = lblCopying->font();
    font.setUnderline(enabled);
    lblCopying->setFont(font);
    m_runIsDefault = enabled;
    if (enabled)
        setWindowTitle(QStringLiteral("Quillmar"));
    else
        ShowTitleProgress();
    btnRun->setDefault(enabled);
    if (enabled)
        unsetCursor();
    else
        setCursor(Qt::WaitCursor);
    if (m_mirror) m_mirror->EnableControls(enabled);
}

void formSync::SetCopyingLink(bool link) {
    QPalette palette = lblCopying->palette();
    palette.setColor(QPalette::WindowText, link ? LinkColour(palette, palette.color(QPalette::Window))
                                                : this->palette().color(QPalette::WindowText));
    lblCopying->setPalette(palette);
    lblCopying->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_mirror) m_mirror->SetCopyingLink(link);
}

void formSync::SetElapsedTimer(bool running) {
    if (running)
        tmrElapsed->start();
    else
        tmrElapsed->stop();
    if (m_mirror) m_mirror->SetElapsedTimer(running);
}

void formSync::ClearLabels() {
    shpTotal->resize(0, shpTotal->height());
    shpProgress->resize(0, shpProgress->height());
    for (QLabel* label :
         {lblTotalFiles, lblProgress, lblStatus, lblCopying, lblTimeRemaining, lblPairs, lblElapsed})
        label->clear();
    PlaceStatusLabel();
    // During a batch the next pair keeps the run's counters.
    if (btnAllPairs->isEnabled()) {
        lblSkip->clear();
        lblWrite->clear();
    }
    if (m_mirror) m_mirror->ClearLabels();
}

void formSync::FocusSource() { cmbSource->setFocus(Qt::OtherFocusReason); }

void formSync::PumpEvents() { QCoreApplication::processEvents(); }

// ---------------------------------------------------------------- the list window

void formSync::CreatePreviewList() {
    if (m_previewForm) m_retired.push_back(std::move(m_previewForm));
    if (m_listWindows) m_previewForm = m_listWindows(*this);
    RetireListWindows();
}

void formSync::ShowPreviewListModal() {
    ListWindow* window = m_previewForm.get();
    if (!window) return;
    ++m_modalDepth;
    window->ExecModal();
    --m_modalDepth;
    RetireListWindows();
}

void formSync::ClosePreviewList() {
    if (!m_previewForm) return;
    m_previewForm->CloseWindow();
    m_retired.push_back(std::move(m_previewForm));
    RetireListWindows();
}

// A list window dropped while one is shown modally may be the one whose show is still on the
// stack; such windows go only when no modal show is left.
void formSync::RetireListWindows() {
    if (m_modalDepth == 0) m_retired.clear();
}

void formSync::ShowPairManager() {
    m_store->SavePairs();
    if (!m_previewForm && m_listWindows) m_previewForm = m_listWindows(*this);
    ListWindow* window = m_previewForm.get();
    if (!window) return;
    window->FillList();
    ++m_modalDepth;
    window->ExecModal();
    --m_modalDepth;
    if (m_previewForm.get() == window) m_retired.push_back(std::move(m_previewForm));
    RetireListWindows();
}

}  // namespace quillmar
