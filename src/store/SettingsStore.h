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
    // Writes pending changes to the file (atomically: a new file, then a rename).
    void Flush();

    QString filePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The value conversions of the store: integer text ("12abc" reads 12, "abc" reads 0) and the
// boolean that also takes decimal text ("True"/"False", "0" false, other numbers true).
long long StoredInteger(const QString& text, long long fallback = 0);
bool StoredBoolean(const QString& text, bool fallback);

}  // namespace quillmar
