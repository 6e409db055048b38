// Paths and texts are bytes in the engine and QStrings on screen; these convert at the border.
// A byte that is not valid UTF-8 travels as the same escape the settings file uses for it, so
// a stored path such as "/d/src\xff/" reaches the engine, and goes back to the store, unchanged.
#pragma once

#include <QString>
#include <string>

#include "IniFile.h"

namespace quillmar {

inline QString FromBytes(const std::string& text) {
    return DecodeSettingsBytes(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}
inline std::string ToBytes(const QString& text) {
    const QByteArray bytes = EncodeSettingsText(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace quillmar
