// A desktop that records what it was asked to open and to notify, with a Ctrl key the test
// holds down.
#pragma once

#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "Desktop.h"

namespace quillmar::test {

class FakeDesktop final : public Desktop {
public:
    std::vector<std::string> openedPaths;
    std::vector<QString> openedUrls;
    std::vector<std::pair<QString, QString>> notified;  // title, text
    bool ctrlHeld = false;

    void OpenPath(const std::string& path) override { openedPaths.push_back(path); }
    void OpenUrl(const QString& address) override { openedUrls.push_back(address); }
    bool CtrlHeld() override { return ctrlHeld; }
    void Notify(const QString& title, const QString& text) override { notified.emplace_back(title, text); }
};

}  // namespace quillmar::test
