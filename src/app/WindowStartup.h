// The main window as the startup sees it.
#pragma once

#include "Startup.h"

namespace quillmar {

class formSync;

class WindowStartup final : public StartupHost {
public:
    explicit WindowStartup(formSync& window) : m_window(window) {}

    PairStore& pairStore() override;
    PairWindow& pairWindow() override;
    SyncEngine& engine() override;
    void SetTitle(const QString& title) override;
    void SetCompareAll(bool on) override;
    void SetCommandSwitches(const std::string& switches) override;
    QString GetDefaultDescription(const QString& source) const override;
    void Show() override;
    void RunCurrentPair(bool preview) override;
    void RunCommandLineBatch() override;
    void CloseWindow() override;

private:
    formSync& m_window;
};

/// Form_Load on the main window.
StartupEnd Form_Load(formSync& window, const CommandLine& line, const std::string& logFile);

}  // namespace quillmar
