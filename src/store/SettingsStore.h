// The per-user settings file: texts addressed by section and key. Key names compare without
// regard to letter case; a write replaces a key in whatever case it already stands.
//
// Every change is made under a lock on the file as it is at that moment: Update() locks, reads
// the file afresh, lets the caller change it, writes it when its bytes changed and unlocks. So
// two processes never write back each other's old view. A write that fails leaves the old file
// as it was.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace quillmar {

class SettingsStore {
public:
    // The file PLATFORM names: $XDG_CONFIG_HOME/Quillmar/Quillmar.conf.
    static QString DefaultPath();

    // Reads the file. A file that exists but cannot be read is an error (see readable()), never
    // an empty store that a write would then put in its place.
    explicit SettingsStore(const QString& filePath = DefaultPath());
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored text, or defaultValue when the key or its section is missing.
    QString Get(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    bool Contains(const QString& section, const QString& key) const;
    // Inside Update: changes the file's fresh content. Outside: changes the values read now and
    // is kept until Flush applies it to the file as it is then.
    void Save(const QString& section, const QString& key, const QString& value);
    // Deleting a missing key does nothing.
    void Delete(const QString& section, const QString& key);
    // Applies the saves and deletes made outside Update to the file (through Update). Does
    // nothing, and takes no lock, when there are none. False when the write failed: they are
    // then kept for the next Flush.
    bool Flush();

    // Locks the file, reads it afresh, runs change (which reads with Get and changes with Save and
    // Delete), writes the file when its bytes changed, unlocks. False when the file could not be
    // locked, read or written: then the file is as it was, and so are the values read here.
    // A nested call runs change inside the outer one.
    bool Update(const std::function<void()>& change);

    // The highest N of a "SourceN" key in "MRU" (no pair above it can be listed).
    int HighestSourceNumber() const;
    // The file's last line when it ends without a line end inside a pair's source, target,
    // exclude or action (most likely cut short), and that pair's number; "" and 0 otherwise.
    QString CutShortLine() const;
    int CutShortPairNumber() const;

    // Reads the file again when it changed on disk since the last read or write. True when the
    // values changed that way. A file that cannot be read now keeps the values read before.
    bool Refresh();
    // Grows whenever the values read or written change: a reader that remembers it knows
    // whether what it shows is still the file's.
    int generation() const;
    // Calls onChange (from the event loop) whenever the file or its folder may have changed;
    // the callee decides with Refresh().
    void Watch(std::function<void()> onChange);

    // Where failures are told: a read that failed, the first failed write after a good one. By
    // default a line on standard error. Setting a handler tells it a read failure of the start.
    void SetProblemHandler(std::function<void(const QString& message)> handler);
    // False when the file exists but could not be read: nothing is written over it then.
    bool readable() const;
    // How many reads and writes failed in this process.
    int failures() const;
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
