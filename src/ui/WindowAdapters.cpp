#include "WindowAdapters.h"

#include "UiText.h"
#include "formSync.h"

namespace quillmar {

void WindowRunView::SetText(Label label, const std::string& text) { m_window.SetText(label, text); }
std::string WindowRunView::Text(Label label) { return m_window.Text(label); }
void WindowRunView::SetVisible(Label label, bool visible) { m_window.SetVisible(label, visible); }
void WindowRunView::Repaint(Label label) { m_window.Repaint(label); }
int WindowRunView::BarWidth(Bar bar) { return m_window.BarWidth(bar); }
int WindowRunView::BarBoxWidth(Bar bar) { return m_window.BarBoxWidth(bar); }
void WindowRunView::SetBarWidth(Bar bar, int width) { m_window.SetBarWidth(bar, width); }
void WindowRunView::SetRunCaption(const std::string& caption) { m_window.SetRunCaption(caption); }
void WindowRunView::EnableControls(bool enabled) { m_window.EnableControls(enabled); }
void WindowRunView::SetCopyingLink(bool link) { m_window.SetCopyingLink(link); }
void WindowRunView::SetElapsedTimer(bool running) { m_window.SetElapsedTimer(running); }
void WindowRunView::ClearLabels() { m_window.ClearLabels(); }
void WindowRunView::FocusSource() { m_window.FocusSource(); }
bool WindowRunView::WantsByteTotals() { return m_window.WantsByteTotals(); }
void WindowRunView::SetByteTotals(double done, double total) { m_window.SetByteTotals(done, total); }
void WindowRunView::RunSummary(const std::string& text) { m_window.RunSummary(text); }
void WindowRunView::RunFinished(const std::string& summary, long long seconds, int errors) {
    m_window.RunFinished(summary, seconds, errors);
}

std::string WindowInputs::SourceText() { return ToBytes(m_window.BoxText(0)); }
std::string WindowInputs::TargetText() { return ToBytes(m_window.BoxText(1)); }
std::string WindowInputs::ExcludeText() { return ToBytes(m_window.BoxText(2)); }
std::string WindowInputs::DescriptionText() { return ToBytes(m_window.BoxText(3)); }
std::optional<SyncAction> WindowInputs::SelectedSyncAction() { return ActionFromNumber(m_window.SelectedAction()); }
int WindowInputs::UpdateByDate() { return m_window.UpdateByDate(); }
int WindowInputs::ReadOnlyAllowed() { return m_window.ReadOnlyAllowed(); }
void WindowInputs::StorePair(const std::string& source, const std::string& target, const std::string& exclude,
                             const std::string& description) {
    m_window.StorePair(source, target, exclude, description);
}

void WindowPump::PumpEvents() { m_window.PumpEvents(); }

void WindowPreviewHost::CreatePreviewList() { m_window.CreatePreviewList(); }
PreviewList* WindowPreviewHost::CurrentPreviewList() { return m_window.CurrentPreviewList(); }
void WindowPreviewHost::ShowPreviewListModal() { m_window.ShowPreviewListModal(); }
void WindowPreviewHost::ClosePreviewList() { m_window.ClosePreviewList(); }

}  // namespace quillmar
