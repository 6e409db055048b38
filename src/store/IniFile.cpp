#include "IniFile.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quillmar {

namespace {

constexpr char16_t kEscapedByteBase = 0xDC00;

bool IsBlank(QChar ch) { return ch == u' ' || ch == u'\t'; }

bool IsControl(QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7F; }

QStringView TrimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

bool IsQuoted(QStringView text) { return text.size() >= 2 && text.front() == u'"' && text.back() == u'"'; }

int HexDigit(QChar ch) {
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The escapes of a quoted value: the letter after the backslash and the character it stands for.
constexpr std::array<std::pair<char16_t, char16_t>, 5> kEscapes = {
    {{u'\\', u'\\'}, {u'"', u'"'}, {u'n', u'\n'}, {u'r', u'\r'}, {u't', u'\t'}}};

QString UnquoteValue(QStringView inner) {
    QString value;
    value.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar ch = inner[i];
        if (ch != u'\\' || i + 1 == inner.size()) {
            value += ch;
            continue;
        }
        const char16_t letter = inner[i + 1].unicode();
        const auto escape =
            std::find_if(kEscapes.begin(), kEscapes.end(), [&](auto e) { return e.first == letter; });
        if (escape != kEscapes.end()) {
            value += QChar(escape->second);
            ++i;
            continue;
        }
        const int high = letter == u'x' && i + 2 < inner.size() ? HexDigit(inner[i + 2]) : -1;
        const int low = high >= 0 && i + 3 < inner.size() ? HexDigit(inner[i + 3]) : -1;
        if (low >= 0) {
            value += QChar(char16_t(high * 16 + low));
            i += 3;
            continue;
        }
        value += ch;  // escapes nothing: a backslash as typed ("C:\Data")
    }
    return value;
}

bool NeedsQuotes(QStringView value) {
    if (value.isEmpty()) return false;
    if (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value)) return true;
    for (QChar ch : value)
        if (IsControl(ch)) return true;
    return false;
}

QString QuoteValue(QStringView value) {
    QString quoted;
    quoted.reserve(value.size() + 2);
    quoted += u'"';
    for (QChar ch : value) {
        const auto escape =
            std::find_if(kEscapes.begin(), kEscapes.end(), [&](auto e) { return e.second == ch.unicode(); });
        if (escape != kEscapes.end()) {
            quoted += u'\\';
            quoted += QChar(escape->first);
        } else if (IsControl(ch)) {
            quoted += QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QChar(u'0'));
        } else {
            quoted += ch;
        }
    }
    quoted += u'"';
    return quoted;
}

void AppendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

}  // namespace

QString DecodeSettingsBytes(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text += QChar(char16_t(lead));
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no encoded surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        bool valid = length > 0 && i + length <= size;
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (next < min || next > max)
                valid = false;
            else
                code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            text += QChar(char16_t(kEscapedByteBase + lead));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(char16_t(code));
        }
        i += length;
    }
    return text;
}

QByteArray EncodeSettingsText(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= kEscapedByteBase + 0x80 && unit <= kEscapedByteBase + 0xFF) {
            out += char(unit - kEscapedByteBase);
        } else if (QChar::isSurrogate(unit)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

IniLine ParseIniLine(QStringView rawLine) {
    IniLine parsed;
    if (rawLine.endsWith(u'\r')) rawLine.chop(1);
    const QStringView line = TrimBlanks(rawLine);
    if (line.isEmpty() || line.front() == u';' || line.front() == u'#') return parsed;
    if (line.front() == u'[') {
        // A header without "]" still names its section, as other readers of the format take it.
        const qsizetype close = line.indexOf(u']');
        parsed.kind = IniLine::Section;
        parsed.name = TrimBlanks(line.sliced(1, (close < 0 ? line.size() : close) - 1)).toString();
        return parsed;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0) return parsed;  // not a value line
    const QStringView key = TrimBlanks(line.first(equals));
    if (key.isEmpty()) return parsed;
    const QStringView value = TrimBlanks(line.sliced(equals + 1));
    parsed.kind = IniLine::Value;
    parsed.name = key.toString();
    parsed.value = IsQuoted(value) ? UnquoteValue(value.sliced(1, value.size() - 2)) : value.toString();
    return parsed;
}

QString FormatIniValue(QStringView value) {
    return NeedsQuotes(value) ? QuoteValue(value) : value.toString();
}

}  // namespace quillmar
