#include "CheckList.h"

#include <QScrollBar>
#include <QStyle>

namespace quillmar {

void CheckList::SetHorizontalExtent(int pixels) {
    m_extent = pixels < 0 ? 0 : pixels;
    updateGeometries();
}

int CheckList::ExtentFor(const QString& text) const {
    const int checkBox = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                         2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this);
    return fontMetrics().horizontalAdvance(text) + checkBox + 20;
}

void CheckList::WidenFor(const QString& text) {
    const int width = fontMetrics().horizontalAdvance(text);
    if (width <= m_widestText) return;
    m_widestText = width;
    SetHorizontalExtent(ExtentFor(text));
}

void CheckList::ResetExtent() {
    m_widestText = 0;
    SetHorizontalExtent(0);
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
