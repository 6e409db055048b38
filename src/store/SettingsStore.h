// The per-user settings file: texts addressed by section and key. Key names compare without
// regard to letter case; a write replaces a key in whatever case it already stands.
#pragma once

#include <QString>
#include <memory>

class QSettings;

namespace quillmar {

class SettingsStore {
public:
    // The file PLATFORM names: $XDG_CONFIG_HOME/Quillmar/Quillmar.conf.
    static QString DefaultPath();

    explicit SettingsStore(const QString& filePath = DefaultPath());
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored text, or defaultValue when the key or its section is missing.
    QString Get(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    void Save(const QString& section, const QString& key, const QString& value);
    // Deleting a missing key does nothing.
    void Delete(const QString& section, const QString& key);
    // Writes pending changes to the file (atomically: a new file, then a rename). Does nothing
    // when nothing changed. A failure leaves the file as it was and is reported on standard
    // error once.
    void Flush();

    // False when the file exists but could not be read: the values saved then last for this
    // session only, and the file is never overwritten.
    bool writable() const;
    QString filePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The value conversions of the store: the leading integer of a text after blanks and a sign
// ("12abc" reads 12, "-3" reads -3, huge numbers saturate), fallback when there is none ("abc"
// reads 0 by default); and the boolean that also takes decimal text ("True"/"False" in any
// case, "0" false, other numbers true, fallback for anything else).
long long StoredInteger(const QString& text, long long fallback = 0);
bool StoredBoolean(const QString& text, bool fallback);

}  // namespace quillmar
