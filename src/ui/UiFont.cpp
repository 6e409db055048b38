#include "UiFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace quillmar {

QFont UiFont(const QString& family, double pointSize, bool bold) {
    QFont font = QFontDatabase::families().contains(family, Qt::CaseInsensitive)
                     ? QFont(family)
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace quillmar
