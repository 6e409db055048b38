#include "WindowStartup.h"

#include "formSync.h"

namespace quillmar {

PairStore& WindowStartup::pairStore() { return m_window.pairStore(); }
PairWindow& WindowStartup::pairWindow() { return m_window; }
SyncEngine& WindowStartup::engine() { return m_window.engine(); }
void WindowStartup::SetTitle(const QString& title) { m_window.SetTitle(title); }
void WindowStartup::SetCompareAll(bool on) { m_window.SetCompareAll(on); }
void WindowStartup::SetCommandSwitches(const std::string& switches) { m_window.SetCommandSwitches(switches); }
QString WindowStartup::GetDefaultDescription(const QString& source) const {
    return m_window.GetDefaultDescription(source);
}
void WindowStartup::Show() { m_window.show(); }
void WindowStartup::RunCurrentPair(bool preview) {
    if (preview)
        m_window.btnPreview_Click();
    else
        m_window.btnRun_Click();
}
void WindowStartup::RunCommandLineBatch() { m_window.RunPairs(formSync::BatchMode::CommandLine); }
void WindowStartup::CloseWindow() { m_window.CloseWindow(); }

StartupEnd Form_Load(formSync& window, const CommandLine& line, const std::string& logFile) {
    WindowStartup host(window);
    return Form_Load(host, line, logFile);
}

}  // namespace quillmar
