// Paths and texts are bytes in the engine and QStrings on screen; these convert at the border.
#pragma once

#include <QString>
#include <string>

namespace quillmar {

inline QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToBytes(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace quillmar
