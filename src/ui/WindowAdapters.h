// What a run sees of the main window: its screen, its inputs, its event loop and its preview
// list, each through a small adapter that forwards to the window, so that the window itself
// implements none of the engine's interfaces.
#pragma once

#include <optional>
#include <string>

#include "EventPump.h"
#include "PairInputs.h"
#include "PreviewList.h"
#include "RunView.h"

namespace quillmar {

class formSync;

class WindowRunView final : public RunView {
public:
    explicit WindowRunView(formSync& window) : m_window(window) {}
    void SetText(Label label, const std::string& text) override;
    std::string Text(Label label) override;
    void SetVisible(Label label, bool visible) override;
    void Repaint(Label label) override;
    int BarWidth(Bar bar) override;
    int BarBoxWidth(Bar bar) override;
    void SetBarWidth(Bar bar, int width) override;
    void SetRunCaption(const std::string& caption) override;
    void EnableControls(bool enabled) override;
    void SetCopyingLink(bool link) override;
    void SetElapsedTimer(bool running) override;
    void ClearLabels() override;
    void FocusSource() override;
    bool WantsByteTotals() override;
    void SetByteTotals(double done, double total) override;
    void RunSummary(const std::string& text) override;
    void RunFinished(const std::string& summary, long long seconds, int errors) override;

private:
    formSync& m_window;
};

class WindowInputs final : public PairInputs {
public:
    explicit WindowInputs(formSync& window) : m_window(window) {}
    std::string SourceText() override;
    std::string TargetText() override;
    std::string ExcludeText() override;
    std::string DescriptionText() override;
    std::optional<SyncAction> SelectedSyncAction() override;
    int UpdateByDate() override;
    int ReadOnlyAllowed() override;
    void StorePair(const std::string& source, const std::string& target, const std::string& exclude,
                   const std::string& description) override;

private:
    formSync& m_window;
};

class WindowPump final : public EventPump {
public:
    explicit WindowPump(formSync& window) : m_window(window) {}
    void PumpEvents() override;

private:
    formSync& m_window;
};

class WindowPreviewHost final : public PreviewHost {
public:
    explicit WindowPreviewHost(formSync& window) : m_window(window) {}
    void CreatePreviewList() override;
    PreviewList* CurrentPreviewList() override;
    void ShowPreviewListModal() override;
    void ClosePreviewList() override;

private:
    formSync& m_window;
};

}  // namespace quillmar
