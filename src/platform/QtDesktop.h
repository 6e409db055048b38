// The desktop through Qt: the default application for paths and addresses, and the Ctrl key.
#pragma once

#include "Desktop.h"

namespace quillmar {

class QtDesktop final : public Desktop {
public:
    // Without a display nothing is opened and Ctrl is never held.
    explicit QtDesktop(bool displayAvailable = true) : m_display(displayAvailable) {}

    void OpenPath(const std::string& path) override;
    void OpenUrl(const QString& address) override;
    bool CtrlHeld() override;
    void Notify(const QString& title, const QString& text) override;

private:
    bool m_display;
};

}  // namespace quillmar
