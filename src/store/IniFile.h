// The text layout of the settings file: "[Section]" lines and "Key=value" lines whose values are
// plain texts, read as typed.
//
// Reading: lines end with LF (a CR before it is dropped); a UTF-8 byte order mark is skipped.
// Blank lines and lines whose first non-blank character is ";" or "#" are comments. "[name]"
// opens a section. "key=value" splits at the first "="; key and value lose their surrounding
// blanks and tabs. A value that begins and ends with a double quote is quoted: the quotes go,
// and inside them \\, \", \n, \r, \t and \xHH stand for the character (any other backslash is
// kept). Lines that are none of these are skipped. Section and key names compare without
// regard to case.
//
// Unlike the usual INI readers, ";" inside a value is not a comment ("Exclude1=*.tmp;*.bak"),
// "\" is no escape outside quotes ("C:\Data\sub"), and a comma makes no list.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace quillmar {

// What one line of the file is.
struct IniLine {
    enum Kind { Other, Section, Value } kind = Other;
    QString name;   // the section's or the key's name as spelled
    QString value;  // the value, unquoted
};
IniLine ParseIniLine(QStringView line);

// The text of a value line: the value as it stands unless reading would change it (blanks at
// either end, control characters, or enclosing double quotes); then quoted with the escapes.
QString FormatIniValue(QStringView value);

// UTF-8 that keeps bytes which are not valid UTF-8: each such byte b becomes the lone surrogate
// U+DC00 + b, and EncodeSettingsText turns it back into the byte, so rewriting the file never
// alters a value that was written in another encoding.
QString DecodeSettingsBytes(QByteArrayView bytes);
QByteArray EncodeSettingsText(QStringView text);

}  // namespace quillmar
