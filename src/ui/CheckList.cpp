#include "CheckList.h"

#include <QScrollBar>

namespace quillmar {

void CheckList::SetHorizontalExtent(int pixels) {
    m_extent = pixels < 0 ? 0 : pixels;
    updateGeometries();
}

void CheckList::focusInEvent(QFocusEvent* event) {
    // The stock view makes the first item current on focus; here the current item stays what
    // it was, so "no item current" survives showing the window.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CheckList::updateGeometries() {
    QListWidget::updateGeometries();
    if (m_extent <= 0) return;
    QScrollBar* bar = horizontalScrollBar();
    const int visible = viewport()->width();
    bar->setRange(0, m_extent > visible ? m_extent - visible : 0);
    bar->setPageStep(visible);
    bar->setSingleStep(8);
}

}  // namespace quillmar
