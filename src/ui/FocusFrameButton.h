// A push button whose keyboard focus can be seen on every style: the default-button outline
// that some styles draw looks like their focus frame, so a focused button also gets a dashed
// frame of the palette's highlight colour inside its edge.
#pragma once

#include <QPainter>
#include <QPen>
#include <QPushButton>

namespace quillmar {

class FocusFrameButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        if (!hasFocus()) return;
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Highlight));
        pen.setStyle(Qt::DashLine);
        pen.setWidth(1);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(4, 4, -5, -5));
    }
};

}  // namespace quillmar
