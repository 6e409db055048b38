// Message boxes, questions and the two pickers as Qt dialogs, owned by the main window, or by
// the list window while that is shown over it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "Dialogs.h"

namespace quillmar {

class QtDialogs final : public Dialogs {
public:
    // The window the boxes and pickers belong to; nullptr for none.
    void SetOwner(QWidget* owner) { m_owner = owner; }

    void Message(MessageIcon icon, const std::string& title, const std::string& text) override;
    bool Ask(const std::string& title, const std::string& text) override;
    std::string BrowseForFolder(const std::string& title, const std::string& initial) override;
    std::string BrowseForFile(const std::string& filter, const std::string& title,
                              const std::string& initial) override;

private:
    // The window shown modally over the owner (the list window) when there is one: a box that
    // belonged to the main window could open behind it.
    QWidget* Owner() const;

    QPointer<QWidget> m_owner;
};

/// A filter of "name|patterns|name|patterns" pairs as a Qt file-dialog filter. "*.*" names every
/// file, also those without a dot: "All Files (*.*)|*.*" -> "All Files (*)".
QString QtFileFilter(const std::string& filter);

}  // namespace quillmar
