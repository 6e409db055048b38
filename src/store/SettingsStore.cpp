#include "SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <climits>
#include <cstdio>

#include "IniFile.h"

namespace quillmar {

namespace {

QString FullKey(const QString& section, const QString& key) {
    return section.isEmpty() ? key : section + u'/' + key;
}

void PrintLine(const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fputs(bytes.constData(), stderr);
}

}  // namespace

struct SettingsStore::Impl {
    QString path;
    // Null when the file exists but cannot be read: then nothing is ever written to it, and the
    // values saved in this session live in `memory` only.
    std::unique_ptr<QSettings> settings;
    QHash<QString, QString> memory;
    // Folded "section/key" -> the key as the file spells it, and folded section -> its spelling.
    QHash<QString, QString> keys;
    QHash<QString, QString> sections;
    bool dirty = false;
    bool writeFailureReported = false;

    // The key as stored when it exists in any case; otherwise the name a new key gets (in the
    // section's stored spelling, so a file never holds "[MRU]" and "[mru]").
    QString StoredKey(const QString& section, const QString& key, QString* folded) const {
        const QString foldedSection = section.toCaseFolded();
        *folded = FullKey(foldedSection, key.toCaseFolded());
        auto it = keys.constFind(*folded);
        if (it != keys.constEnd()) return *it;
        return FullKey(sections.value(foldedSection, section), key);
    }

    bool Contains(const QString& storedKey) const {
        return settings ? settings->contains(storedKey) : memory.contains(storedKey);
    }

    QString Value(const QString& storedKey, const QString& defaultValue) const {
        if (!settings) return memory.value(storedKey, defaultValue);
        const QVariant value = settings->value(storedKey);
        return value.isValid() ? value.toString() : defaultValue;
    }

    void Index(const QString& storedKey) {
        keys.insert(storedKey.toCaseFolded(), storedKey);
        const qsizetype slash = storedKey.lastIndexOf(u'/');
        if (slash > 0) {
            const QString section = storedKey.first(slash);
            const QString foldedSection = section.toCaseFolded();
            if (!sections.contains(foldedSection)) sections.insert(foldedSection, section);
        }
    }
};

QString SettingsStore::DefaultPath() {
    // The place QSettings(NativeFormat, UserScope, "Quillmar", "Quillmar") uses on Linux.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillmar/Quillmar.conf");
}

SettingsStore::SettingsStore(const QString& filePath) : m_impl(std::make_unique<Impl>()) {
    m_impl->path = filePath;

    const QFileInfo info(filePath);
    QString problem;
    if (info.exists()) {
        // Checked before QSettings opens it: a FIFO would block the open, and a file that cannot
        // be read must not be replaced by one holding only this session's values.
        QFile file(filePath);
        if (!info.isFile())
            problem = QStringLiteral("not a regular file");
        else if (!file.open(QIODevice::ReadOnly))
            problem = file.errorString();
    }
    if (!problem.isEmpty()) {
        PrintLine(QStringLiteral("quillmar: cannot read the settings file %1 (%2); settings are not saved")
                      .arg(filePath, problem));
        return;
    }

    m_impl->settings = std::make_unique<QSettings>(filePath, SettingsFileFormat());
    for (const QString& key : m_impl->settings->allKeys()) m_impl->Index(key);
}

SettingsStore::~SettingsStore() { Flush(); }

QString SettingsStore::Get(const QString& section, const QString& key, const QString& defaultValue) const {
    QString folded;
    return m_impl->Value(m_impl->StoredKey(section, key, &folded), defaultValue);
}

void SettingsStore::Save(const QString& section, const QString& key, const QString& value) {
    QString folded;
    const QString storedKey = m_impl->StoredKey(section, key, &folded);
    // An unchanged value is not written, so a save that changes nothing leaves the file alone.
    if (m_impl->Contains(storedKey) && m_impl->Value(storedKey, QString()) == value) return;
    if (m_impl->settings)
        m_impl->settings->setValue(storedKey, value);
    else
        m_impl->memory.insert(storedKey, value);
    m_impl->Index(storedKey);
    m_impl->dirty = true;
}

void SettingsStore::Delete(const QString& section, const QString& key) {
    QString folded;
    const QString storedKey = m_impl->StoredKey(section, key, &folded);
    m_impl->keys.remove(folded);
    if (!m_impl->Contains(storedKey)) return;
    if (m_impl->settings)
        m_impl->settings->remove(storedKey);
    else
        m_impl->memory.remove(storedKey);
    m_impl->dirty = true;
}

void SettingsStore::Flush() {
    if (!m_impl->settings || !m_impl->dirty) return;
    m_impl->dirty = false;
    m_impl->settings->sync();
    if (m_impl->settings->status() != QSettings::NoError && !m_impl->writeFailureReported) {
        m_impl->writeFailureReported = true;
        PrintLine(QStringLiteral("quillmar: cannot write the settings file %1").arg(m_impl->path));
    }
}

bool SettingsStore::writable() const { return m_impl->settings != nullptr; }

QString SettingsStore::filePath() const { return m_impl->path; }

namespace {

// The leading integer of a text, after blanks and an optional sign; false when none.
// Saturates instead of overflowing.
bool LeadingInteger(const QString& text, long long* result) {
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < size && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i >= size || text[i] < u'0' || text[i] > u'9') return false;
    long long value = 0;
    for (; i < size && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        if (value > (LLONG_MAX - digit) / 10) {
            value = LLONG_MAX;
            break;
        }
        value = value * 10 + digit;
    }
    *result = negative ? -value : value;
    return true;
}

}  // namespace

long long StoredInteger(const QString& text, long long fallback) {
    long long value = 0;
    return LeadingInteger(text, &value) ? value : fallback;
}

bool StoredBoolean(const QString& text, bool fallback) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(u"True", Qt::CaseInsensitive) == 0) return true;
    if (trimmed.compare(u"False", Qt::CaseInsensitive) == 0) return false;
    long long value = 0;
    return LeadingInteger(trimmed, &value) ? value != 0 : fallback;
}

}  // namespace quillmar
