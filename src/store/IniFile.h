// The text layout of the settings file: "[Section]" lines and "Key=value" lines whose values are
// plain texts, read as typed. Registered with QSettings as a format of its own, so QSettings
// still does the locking, the merging with other writers and the atomic rewrite (QSaveFile).
//
// Why not QSettings::IniFormat: its reader treats ";" as the start of a comment inside a value
// ("Exclude1=*.tmp;*.bak" reads "*.tmp"), "\" as an escape ("C:\Data\sub" reads "C:ataub"),
// strips double quotes anywhere in a value and turns a value with a comma into a string list.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringView>

namespace quillmar {

// The format to construct QSettings with. Registered once per process.
QSettings::Format SettingsFileFormat();

// Reading: lines end with LF (a CR before it is dropped); a UTF-8 byte order mark is skipped.
// Blank lines and lines whose first non-blank character is ";" or "#" are comments. "[name]"
// opens a section. "key=value" splits at the first "="; key and value lose their surrounding
// blanks and tabs. A value that begins and ends with a double quote is quoted: the quotes go,
// and inside them \\, \", \n, \r, \t and \xHH stand for the character (any other backslash is
// kept). Lines that are none of these are skipped. Section and key names compare without
// regard to case: a later spelling of a key already read replaces its value under the first
// spelling. Never fails (a failing read would make QSettings rewrite the file without the
// values it could not read).
bool ReadSettingsFile(QIODevice& device, QSettings::SettingsMap& map);

// Writing: keys without a section first, then each section with its keys. A value is written
// as it stands unless reading would change it (blanks at either end, control characters, or
// enclosing double quotes); then it is quoted with the escapes above.
bool WriteSettingsFile(QIODevice& device, const QSettings::SettingsMap& map);

// UTF-8 that keeps bytes which are not valid UTF-8: each such byte b becomes the lone surrogate
// U+DC00 + b, and EncodeSettingsText turns it back into the byte, so rewriting the file never
// alters a value that was written in another encoding.
QString DecodeSettingsBytes(QByteArrayView bytes);
QByteArray EncodeSettingsText(QStringView text);

}  // namespace quillmar
