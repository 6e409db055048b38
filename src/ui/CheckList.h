// The list of the list window: a list widget whose items carry check boxes, with two changes
// to the stock widget. Taking the focus does not make the first item current (an item is
// current only when the user or the program picks one), and the horizontal scroll range can
// be set from outside to the width of the widest text.
#pragma once

#include <QListWidget>

namespace quillmar {

class CheckList final : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

    // The width in pixels the list scrolls over horizontally; 0 leaves it to the widget.
    void SetHorizontalExtent(int pixels);
    int HorizontalExtent() const { return m_extent; }
    // Widens the scroll range, when needed, so that an item with this text can be read to its
    // end: the text's width in the list's font, the check box, and 20 pixels to spare.
    void WidenFor(const QString& text);
    // Back to no range, for a list emptied to be filled again.
    void ResetExtent();
    int ExtentFor(const QString& text) const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void updateGeometries() override;

private:
    int m_extent = 0;
    int m_widestText = 0;
};

}  // namespace quillmar
