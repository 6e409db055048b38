// The desktop as the windows see it: opening paths and addresses with the default
// application, and the state of the Ctrl key. Tests fake it.
#pragma once

#include <QString>
#include <string>

namespace quillmar {

class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens a path (bytes) with the desktop's default application; an empty path opens nothing.
    virtual void OpenPath(const std::string& path) = 0;
    // Opens a web address.
    virtual void OpenUrl(const QString& address) = 0;
    // Whether the Ctrl key is held down now; never in a run without a display.
    virtual bool CtrlHeld() = 0;
    // A desktop notification (the freedesktop.org notification service over D-Bus); nothing
    // when no service answers or there is no display.
    virtual void Notify(const QString& /*title*/, const QString& /*text*/) {}
};

}  // namespace quillmar
