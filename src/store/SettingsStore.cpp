#include "SettingsStore.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <climits>
#include <cstdio>
#include <string>

#include "ConfigFile.h"
#include "SettingsDocument.h"

namespace quillmar {

namespace {

void PrintLine(const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fputs(bytes.constData(), stderr);
}

}  // namespace

struct SettingsStore::Impl {
    QString path;
    std::string nativePath;
    SettingsDocument document;
    FileStamp stamp;
    bool readable = true;
    int generation = 0;   // counts the contents read or written
    QString readProblem;  // told once a handler is set
    bool readProblemTold = false;

    // Saves and deletes made outside Update, replayed on the fresh file by the next Flush.
    struct Change {
        QString section, key, value;
        bool remove = false;
    };
    QList<Change> pending;
    int updateDepth = 0;

    std::function<void(const QString&)> onProblem = [](const QString& message) {
        PrintLine(QStringLiteral("quillmar: ") + message);
    };
    bool writeProblemTold = false;
    int failures = 0;

    std::unique_ptr<QFileSystemWatcher> watcher;
    std::function<void()> onChange;

    // Reads the file; false (the document untouched) when it cannot be read.
    bool Read(std::string* why) {
        std::string bytes, error;
        FileStamp fresh;
        if (!ReadConfigFile(ResolvedConfigPath(nativePath), bytes, fresh, error)) {
            *why = error;
            return false;
        }
        if (bytes != document.Original()) ++generation;
        document.Parse(std::move(bytes));
        stamp = fresh;
        return true;
    }

    void Apply(const Change& change) {
        if (change.remove)
            document.Remove(change.section, change.key);
        else
            document.Set(change.section, change.key, change.value);
    }

    void Fail(const QString& message) {
        ++failures;
        if (writeProblemTold) return;
        writeProblemTold = true;
        if (onProblem) onProblem(message);
    }

    void WatchPaths() {
        if (!watcher) return;
        const QString resolved = QFile::decodeName(QByteArray::fromStdString(ResolvedConfigPath(nativePath)));
        const QString folder = resolved.left(std::max<qsizetype>(resolved.lastIndexOf(u'/'), 1));
        // A rename over the file ends the file's watch; the folder's watch sees it and renews it.
        if (!watcher->files().contains(resolved) && QFile::exists(resolved)) watcher->addPath(resolved);
        if (!watcher->directories().contains(folder) && QFile::exists(folder)) watcher->addPath(folder);
    }
};

QString SettingsStore::DefaultPath() {
    // The place QSettings(NativeFormat, UserScope, "Quillmar", "Quillmar") uses on Linux.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillmar/Quillmar.conf");
}

SettingsStore::SettingsStore(const QString& filePath) : m_impl(std::make_unique<Impl>()) {
    m_impl->path = filePath;
    m_impl->nativePath = QFile::encodeName(filePath).toStdString();
    std::string why;
    if (!m_impl->Read(&why)) {
        m_impl->readable = false;
        ++m_impl->failures;
        m_impl->readProblem =
            QStringLiteral(
                "Cannot read the settings file %1 (%2). The stored pairs are not shown, and "
                "nothing is written to the file.")
                .arg(filePath, QString::fromLocal8Bit(why));
    }
}

SettingsStore::~SettingsStore() { Flush(); }

QString SettingsStore::Get(const QString& section, const QString& key, const QString& defaultValue) const {
    QString value;
    return m_impl->document.Find(section, key, &value) ? value : defaultValue;
}

bool SettingsStore::Contains(const QString& section, const QString& key) const {
    return m_impl->document.Find(section, key, nullptr);
}

void SettingsStore::Save(const QString& section, const QString& key, const QString& value) {
    const Impl::Change change{section, key, value, false};
    if (m_impl->updateDepth == 0) m_impl->pending.append(change);
    m_impl->Apply(change);
}

void SettingsStore::Delete(const QString& section, const QString& key) {
    const Impl::Change change{section, key, QString(), true};
    if (m_impl->updateDepth == 0) m_impl->pending.append(change);
    m_impl->Apply(change);
}

bool SettingsStore::Flush() {
    if (m_impl->pending.isEmpty()) return true;
    return Update(nullptr);
}

bool SettingsStore::Update(const std::function<void()>& change) {
    Impl& d = *m_impl;
    if (d.updateDepth > 0) {
        if (change) change();
        return true;
    }
    const QString cannotWrite = QStringLiteral(
        "Cannot write the settings file %1 (%2). Your changes are "
        "kept until a later save succeeds.");
    ConfigFileLock lock(d.nativePath);
    if (!lock.locked()) {
        d.Fail(cannotWrite.arg(d.path, QString::fromLocal8Bit(lock.error())));
        return false;
    }
    std::string why;
    // Unchanged on disk since it was read or written here (a write always changes the stamp's
    // change time): what is held is the file as it is now, and a long list is not read again.
    const bool current = d.readable && d.pending.isEmpty() && !d.document.Changed() && d.stamp.exists &&
                         StampOf(ResolvedConfigPath(d.nativePath)) == d.stamp;
    if (!current && !d.Read(&why)) {
        d.readable = false;
        d.Fail(QStringLiteral("Cannot read the settings file %1 (%2); nothing is written to it.")
                   .arg(d.path, QString::fromLocal8Bit(why)));
        return false;
    }
    d.readable = true;
    for (const Impl::Change& pendingChange : d.pending) d.Apply(pendingChange);
    ++d.updateDepth;
    if (change) change();
    --d.updateDepth;

    if (!d.document.Changed()) {
        d.pending.clear();
        return true;
    }
    std::string bytes = d.document.Serialize();
    if (bytes == d.document.Original()) {
        d.pending.clear();
        d.document.Revert();
        return true;
    }
    FileStamp written;
    if (!ReplaceConfigFile(d.nativePath, bytes, written, why)) {
        // The file is as it was: so are the values read here. What was saved outside an Update
        // stays pending for the next try.
        d.document.Revert();
        for (const Impl::Change& pendingChange : d.pending) d.Apply(pendingChange);
        d.Fail(cannotWrite.arg(d.path, QString::fromLocal8Bit(why)));
        return false;
    }
    d.pending.clear();
    d.document.Parse(std::move(bytes));
    ++d.generation;
    d.stamp = written;
    d.writeProblemTold = false;
    d.WatchPaths();
    return true;
}

bool SettingsStore::Refresh() {
    Impl& d = *m_impl;
    if (d.updateDepth > 0) return false;
    if (StampOf(ResolvedConfigPath(d.nativePath)) == d.stamp && d.readable) return false;
    std::string why;
    if (!d.Read(&why)) return false;
    d.readable = true;
    for (const Impl::Change& pendingChange : d.pending) d.Apply(pendingChange);
    d.WatchPaths();
    return true;
}

void SettingsStore::Watch(std::function<void()> onChange) {
    m_impl->onChange = std::move(onChange);
    if (!m_impl->watcher) {
        m_impl->watcher = std::make_unique<QFileSystemWatcher>();
        Impl* d = m_impl.get();
        auto changed = [d] {
            d->WatchPaths();
            if (d->onChange) d->onChange();
        };
        QObject::connect(d->watcher.get(), &QFileSystemWatcher::fileChanged, changed);
        QObject::connect(d->watcher.get(), &QFileSystemWatcher::directoryChanged, changed);
    }
    m_impl->WatchPaths();
}

void SettingsStore::SetProblemHandler(std::function<void(const QString& message)> handler) {
    m_impl->onProblem = std::move(handler);
    if (!m_impl->readable && !m_impl->readProblemTold && m_impl->onProblem) {
        m_impl->readProblemTold = true;
        m_impl->onProblem(m_impl->readProblem);
    }
}

int SettingsStore::HighestSourceNumber() const { return m_impl->document.HighestNumber(1); }

QString SettingsStore::CutShortLine() const { return m_impl->document.CutShortLine(); }

int SettingsStore::CutShortPairNumber() const { return m_impl->document.CutShortPairNumber(); }

int SettingsStore::generation() const { return m_impl->generation; }

bool SettingsStore::readable() const { return m_impl->readable; }

int SettingsStore::failures() const { return m_impl->failures; }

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
