// A control of a window, made as the window's design gives it.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>

namespace quillmar {

/// What a window's design says of one control: its name (the objectName tests find it by),
/// its place, and its tool tip (none when empty).
struct ControlDesign {
    const char* name;
    QRect place;
    QString toolTip = {};
};

/// Creates a T on parent as designed; args go to T's constructor before the parent:
/// MakeControl<QPushButton>(this, {"btnPairs", TwipsRect(1320, 1785, 1500, 330), tip}, caption).
template <class T, class... Args>
T* MakeControl(QWidget* parent, const ControlDesign& design, Args&&... args) {
    T* control = new T(std::forward<Args>(args)..., parent);
    control->setObjectName(QString::fromLatin1(design.name));
    control->setGeometry(design.place);
    if (!design.toolTip.isEmpty()) control->setToolTip(design.toolTip);
    return control;
}

}  // namespace quillmar
