#pragma once

#include <QFont>
#include <QString>

namespace quillmar {

/// The named family when it is installed, else the desktop's sans-serif, at the given point
/// size: UiFont("Tahoma", 8.25).
QFont UiFont(const QString& family, double pointSize, bool bold = false);

}  // namespace quillmar
