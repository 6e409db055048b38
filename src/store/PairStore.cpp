#include "PairStore.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace quillmar {

namespace {

// The keys each stored pair has.
constexpr std::array<const char16_t*, 8> kPairStems = {
    u"Select", u"Source", u"Target", u"Exclude", u"Description", u"Action", u"ReadOnly", u"UpdateNewer"};

QString Numbered(QStringView stem, int number) { return stem.toString() + QString::number(number); }

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

int StoredShort(const QString& text, int fallback) {
    return static_cast<int>(std::clamp<long long>(
        StoredInteger(text, fallback), std::numeric_limits<short>::min(), std::numeric_limits<short>::max()));
}

int StoredCheckState(const QString& text, int fallback) { return StoredInteger(text, fallback) != 0 ? 1 : 0; }

// The texts a pair is known by.
bool SamePair(const FolderPair& a, const FolderPair& b) {
    return SameText(a.Source, b.Source) && SameText(a.Target, b.Target) && a.Description == b.Description;
}

bool SameFields(const FolderPair& a, const FolderPair& b) {
    return a.Source == b.Source && a.Target == b.Target && a.Exclude == b.Exclude &&
           a.Description == b.Description && a.Action == b.Action && a.UpdateNewer == b.UpdateNewer &&
           a.ReadOnly == b.ReadOnly && a.Select == b.Select;
}

// Field by field: what this process changed since base, else what the file holds now.
FolderPair Merged(const FolderPair& base, const FolderPair& mine, const FolderPair& theirs) {
    FolderPair merged;
    merged.Source = mine.Source != base.Source ? mine.Source : theirs.Source;
    merged.Target = mine.Target != base.Target ? mine.Target : theirs.Target;
    merged.Exclude = mine.Exclude != base.Exclude ? mine.Exclude : theirs.Exclude;
    merged.Description = mine.Description != base.Description ? mine.Description : theirs.Description;
    merged.Action = mine.Action != base.Action ? mine.Action : theirs.Action;
    merged.ActionText = mine.Action != base.Action ? mine.ActionText : theirs.ActionText;
    merged.UpdateNewer = mine.UpdateNewer != base.UpdateNewer ? mine.UpdateNewer : theirs.UpdateNewer;
    merged.ReadOnly = mine.ReadOnly != base.ReadOnly ? mine.ReadOnly : theirs.ReadOnly;
    merged.Select = mine.Select != base.Select ? mine.Select : theirs.Select;
    return merged;
}

// Decimal digits and nothing else, blanks around them aside.
bool IsPlainNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    for (QChar c : trimmed)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// A whole decimal number with an optional sign, blanks around it aside.
bool IsWholeNumber(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'-') || trimmed.startsWith(u'+')) trimmed.remove(0, 1);
    return IsPlainNumber(trimmed);
}

QString PairsText(int count) {
    return count == 1 ? QStringLiteral("1 pair") : QStringLiteral("%1 pairs").arg(count);
}

}  // namespace

PairStore::PairStore(SettingsStore& settings, PairModel& pairs, PairWindow& window)
    : m_settings(settings), m_pairs(pairs), m_window(window) {}

void PairStore::SetProblemHandler(std::function<void(const QString& message)> handler) {
    m_tell = handler;
    m_settings.SetProblemHandler(std::move(handler));
}

void PairStore::Tell(const QString& message) {
    if (m_tell) m_tell(message);
}

void PairStore::SaveMruSetting(const QString& key, const QString& value) {
    if (!value.isEmpty())
        m_settings.Save(kMruSection, key, value);
    else
        m_settings.Delete(kMruSection, key);
}

bool PairStore::CountIsUnreadable() const {
    return !IsPlainNumber(m_settings.Get(kMruSection, QStringLiteral("Count"), QStringLiteral("0")));
}

int PairStore::StoredCount() const {
    // Taking a misread Count for 0 would run nothing and hide every pair: the stored sources
    // count instead.
    if (CountIsUnreadable()) return std::min(m_settings.HighestSourceNumber(), kMaxPairs);
    const long long count =
        StoredInteger(m_settings.Get(kMruSection, QStringLiteral("Count"), QStringLiteral("0")));
    return static_cast<int>(std::clamp<long long>(count, 0, kMaxPairs));
}

bool PairStore::IsSelected(int number) const {
    const QString text = m_settings.Get(kMruSection, Numbered(u"Select", number), QStringLiteral("True")).trimmed();
    if (text.compare(u"True", Qt::CaseInsensitive) == 0) return true;
    if (text.compare(u"False", Qt::CaseInsensitive) == 0) return false;
    return IsWholeNumber(text) && StoredInteger(text, 0) != 0;
}

void PairStore::ReadAction(const QString& text, int* action, QString* invalid) {
    // A missing key and an empty value stand for the default, Publish.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || (IsPlainNumber(trimmed) && StoredInteger(trimmed, -1) <= 9)) {
        *action = trimmed.isEmpty() ? 0 : static_cast<int>(StoredInteger(trimmed, 0));
        invalid->clear();
        return;
    }
    *action = -1;
    *invalid = text;
}

int PairStore::StoredNumberLimit() const {
    if (CountIsUnreadable()) return m_settings.HighestSourceNumber();
    const long long count =
        StoredInteger(m_settings.Get(kMruSection, QStringLiteral("Count"), QStringLiteral("0")));
    // No number above the highest stored source can list a pair.
    return static_cast<int>(std::clamp<long long>(count, 0, m_settings.HighestSourceNumber()));
}

FolderPair PairStore::ReadStoredPair(int number) const {
    auto get = [&](QStringView stem, const QString& defaultValue = QString()) {
        return m_settings.Get(kMruSection, Numbered(stem, number), defaultValue);
    };
    FolderPair pair;
    pair.Source = get(u"Source");
    pair.Target = get(u"Target");
    pair.Exclude = get(u"Exclude");
    pair.Description = get(u"Description");
    ReadAction(get(u"Action", QStringLiteral("0")), &pair.Action, &pair.ActionText);
    pair.UpdateNewer = StoredCheckState(get(u"UpdateNewer", QStringLiteral("1")), 1);
    pair.ReadOnly = StoredCheckState(get(u"ReadOnly", QStringLiteral("0")), 0);
    pair.Select = IsSelected(number);
    return pair;
}

QList<PairStore::Listed> PairStore::ReadListed(int* beyond) const {
    QList<Listed> listed;
    int left = 0;
    const int limit = StoredNumberLimit();
    for (int number = 1; number <= limit; ++number) {
        if (m_settings.Get(kMruSection, Numbered(u"Source", number)).isEmpty()) continue;
        if (listed.size() == kMaxPairs) {
            ++left;
            continue;
        }
        listed.append(Listed{number, ReadStoredPair(number)});
    }
    if (beyond) *beyond = left;
    return listed;
}

int PairStore::ListedCount() const {
    int listed = 0;
    const int limit = StoredNumberLimit();
    for (int number = 1; number <= limit; ++number)
        if (!m_settings.Get(kMruSection, Numbered(u"Source", number)).isEmpty()) ++listed;
    return listed;
}

void PairStore::ShowListed(QList<Listed> listed) {
    const int shown = m_window.SelectedPair();
    const bool hadShown = shown >= 0 && shown < m_listed.size();
    const FolderPair shownPair = hadShown ? m_listed[shown].pair : FolderPair();
    const int shownNumber = hadShown ? m_listed[shown].number : 0;

    QList<FolderPair> pairs;
    pairs.reserve(listed.size());
    for (const Listed& entry : listed) pairs.append(entry.pair);
    m_listed = std::move(listed);
    m_listedGeneration = m_settings.generation();
    m_pairs.SetPairs(pairs);

    int now = -1;
    if (hadShown) {
        for (int p = 0; p < m_listed.size() && now < 0; ++p)
            if (m_listed[p].number == shownNumber && SamePair(m_listed[p].pair, shownPair)) now = p;
        if (now < 0) now = FindListed(shownPair);
    }
    DontClearLabels = true;
    m_window.PairListReloaded(now);
    DontClearLabels = false;
}

void PairStore::LoadList() {
    m_pairs.Clear();
    m_listed.clear();
    for (int box = 0; box < 4; ++box) m_window.SetBoxText(box, QString());

    const QString lastSource = m_settings.Get(kSettingsSection, QStringLiteral("Source"));
    const QString lastTarget = m_settings.Get(kSettingsSection, QStringLiteral("Target"));
    const QString lastExclude = m_settings.Get(kSettingsSection, QStringLiteral("Exclude"));
    const QString lastDescription = m_settings.Get(kSettingsSection, QStringLiteral("Description"));

    int beyond = 0;
    m_listed = ReadListed(&beyond);
    m_listedGeneration = m_settings.generation();
    QList<FolderPair> pairs;
    pairs.reserve(m_listed.size());
    int match = -1;
    for (const Listed& entry : m_listed) {
        // The last pair naming the last-used source and target wins.
        if (SameText(entry.pair.Source, lastSource) && SameText(entry.pair.Target, lastTarget))
            match = static_cast<int>(pairs.size());
        pairs.append(entry.pair);
    }
    m_pairs.SetPairs(pairs);
    if (CountIsUnreadable() && !m_countTold) {
        // Said once on standard error; the file keeps its Count until the list changes.
        m_countTold = true;
        const QByteArray line =
            QStringLiteral("quillmar: Count=%1 in %2 is not a number of pairs; the %3 pairs stored up to "
                           "Source%4 are used\n")
                .arg(m_settings.Get(kMruSection, QStringLiteral("Count")), m_settings.filePath())
                .arg(m_listed.size())
                .arg(StoredNumberLimit())
                .toLocal8Bit();
        std::fputs(line.constData(), stderr);
    }
    if (beyond > 0 && !m_beyondTold) {
        // The pairs above the list's limit stay in the file as they are; nothing rewrites them.
        m_beyondTold = true;
        Tell(QStringLiteral("Error: The settings file %1 holds %2 pairs; the list takes the first %3. The "
                            "other %4 are not shown or run, and they stay stored as they are.")
                 .arg(m_settings.filePath(), QString::number(kMaxPairs + beyond), QString::number(kMaxPairs),
                      QString::number(beyond)));
    }

    if (match >= 0) {
        m_window.SelectPair(match);
        return;
    }
    m_window.SetBoxText(PairModel::SourceColumn, lastSource);
    m_window.SetBoxText(PairModel::TargetColumn, lastTarget);
    m_window.SetBoxText(PairModel::ExcludeColumn, lastExclude);
    m_window.SetBoxText(PairModel::DescriptionColumn, lastDescription);
    m_window.SetSelectedAction(
        StoredShort(m_settings.Get(kSettingsSection, QStringLiteral("Action"), QStringLiteral("0")), 0));
    m_window.SetUpdateByDate(StoredCheckState(
        m_settings.Get(kSettingsSection, QStringLiteral("UpdateByDate"), QStringLiteral("1")), 1));
    m_window.SetReadOnlyAllowed(StoredCheckState(
        m_settings.Get(kSettingsSection, QStringLiteral("ReadOnly"), QStringLiteral("0")), 0));
}

const FolderPair& PairStore::StoredPairAt(int position) const {
    static const FolderPair none;
    return position >= 0 && position < m_listed.size() ? m_listed[position].pair : none;
}

int PairStore::StoredNumberAt(int position) const {
    return position >= 0 && position < m_listed.size() ? m_listed[position].number : 0;
}

int PairStore::FindListed(const FolderPair& pair) const {
    for (int p = 0; p < m_listed.size(); ++p)
        if (SamePair(m_listed[p].pair, pair)) return p;
    return -1;
}

bool PairStore::HasPendingEdits() const {
    const int count = std::min<int>(m_pairs.Count(), static_cast<int>(m_listed.size()));
    if (m_pairs.Count() != m_listed.size()) return true;
    for (int p = 0; p < count; ++p) {
        const FolderPair& stored = m_listed[p].pair;
        if (m_pairs.Action(p) != stored.Action ||
            m_pairs.Text(p, PairModel::ExcludeColumn) != stored.Exclude ||
            m_pairs.Text(p, PairModel::DescriptionColumn) != stored.Description ||
            m_pairs.Text(p, PairModel::SourceColumn) != stored.Source ||
            m_pairs.Text(p, PairModel::TargetColumn) != stored.Target)
            return true;
    }
    return false;
}

bool PairStore::FollowFile() {
    if (HasPendingEdits()) return false;
    m_settings.Refresh();
    // Someone else may have refreshed the settings already (the pair manager does).
    if (m_settings.generation() == m_listedGeneration) return false;
    ShowListed(ReadListed());
    return true;
}

int PairStore::FindStoredNumber(const FolderPair& pair, int preferred) const {
    auto matches = [&](int number) {
        const QString source = m_settings.Get(kMruSection, Numbered(u"Source", number));
        if (source.isEmpty() || !SameText(source, pair.Source)) return false;
        return SameText(m_settings.Get(kMruSection, Numbered(u"Target", number)), pair.Target) &&
               m_settings.Get(kMruSection, Numbered(u"Description", number)) == pair.Description;
    };
    const int limit = StoredNumberLimit();
    if (preferred >= 1 && preferred <= limit && matches(preferred)) return preferred;
    for (int number = 1; number <= limit; ++number)
        if (number != preferred && matches(number)) return number;
    return 0;
}

void PairStore::WriteWholePair(int number, const FolderPair& pair) {
    SaveMruSetting(Numbered(u"Source", number), pair.Source);
    SaveMruSetting(Numbered(u"Target", number), pair.Target);
    SaveMruSetting(Numbered(u"Exclude", number), pair.Exclude);
    SaveMruSetting(Numbered(u"Description", number), pair.Description);
    // A stored value that is not an action goes back as it was read.
    SaveMruSetting(Numbered(u"Action", number),
                   pair.ActionText.isEmpty() ? QString::number(pair.Action) : pair.ActionText);
    SaveMruSetting(Numbered(u"UpdateNewer", number), QString::number(pair.UpdateNewer));
    SaveMruSetting(Numbered(u"ReadOnly", number), QString::number(pair.ReadOnly));
}

bool PairStore::StorePendingEdits() {
    QList<int> pending;
    for (int p = 0; p < m_pairs.Count() && p < m_listed.size(); ++p) {
        const FolderPair& stored = m_listed[p].pair;
        if (m_pairs.Action(p) != stored.Action ||
            m_pairs.Text(p, PairModel::ExcludeColumn) != stored.Exclude ||
            m_pairs.Text(p, PairModel::DescriptionColumn) != stored.Description)
            pending.append(p);
    }
    if (pending.isEmpty()) return true;
    int lost = 0;
    const bool written = m_settings.Update([&] {
        for (int p : pending) {
            const int number = FindStoredNumber(m_listed[p].pair, m_listed[p].number);
            if (number == 0) {
                ++lost;
                continue;
            }
            // Only what changed here: the rest may have been changed elsewhere meanwhile.
            const FolderPair& was = m_listed[p].pair;
            const QString exclude = m_pairs.Text(p, PairModel::ExcludeColumn);
            const QString description = m_pairs.Text(p, PairModel::DescriptionColumn);
            if (exclude != was.Exclude) SaveMruSetting(Numbered(u"Exclude", number), exclude);
            if (description != was.Description) SaveMruSetting(Numbered(u"Description", number), description);
            if (m_pairs.Action(p) != was.Action)
                SaveMruSetting(Numbered(u"Action", number), QString::number(m_pairs.Action(p)));
        }
    });
    if (!written) return false;
    if (lost > 0)
        Tell(QStringLiteral("%1 changed here %2 changed or removed by another Quillmar meanwhile; "
                            "those changes are not stored.")
                 .arg(PairsText(lost), lost == 1 ? QStringLiteral("was") : QStringLiteral("were")));
    ShowListed(ReadListed());
    return true;
}

void PairStore::SavePairs() {
    // Closing the window during a copy must release the two files.
    m_window.CloseCopyFiles();
    if (!StorePendingEdits()) return;
    if (!m_keepLastUsed) return;
    m_settings.Save(kSettingsSection, QStringLiteral("Source"), m_window.BoxText(PairModel::SourceColumn));
    m_settings.Save(kSettingsSection, QStringLiteral("Target"), m_window.BoxText(PairModel::TargetColumn));
    m_settings.Save(kSettingsSection, QStringLiteral("Exclude"), m_window.BoxText(PairModel::ExcludeColumn));
    m_settings.Save(kSettingsSection, QStringLiteral("Description"),
                    m_window.BoxText(PairModel::DescriptionColumn));
    m_settings.Flush();
}

int PairStore::GetPairIndex(const QString& source, const QString& target) const {
    const int count = m_pairs.Count();
    for (int position = 0; position < count; ++position) {
        if (!SameText(source, m_pairs.Text(position, PairModel::SourceColumn))) continue;
        if (target.isEmpty() || SameText(target, m_pairs.Text(position, PairModel::TargetColumn)))
            return position;
    }
    return -1;
}

// The exclude and description come from the boxes, as for a stored pair: both callers pass the
// boxes' texts (a run those it read when it began, while the boxes were locked).
int PairStore::StorePair(const QString& source, const QString& target, const QString&, const QString&,
                         bool writeDefaults) {
    const int position = GetPairIndex(source, target);
    if (position >= 0) return StoreListed(position, writeDefaults);

    FolderPair pair;
    pair.Source = source;
    pair.Target = target;
    pair.Exclude = m_window.BoxText(PairModel::ExcludeColumn);
    pair.Description = m_window.BoxText(PairModel::DescriptionColumn);
    pair.Action = m_window.SelectedAction();
    pair.UpdateNewer = m_window.UpdateByDate();
    pair.ReadOnly = m_window.ReadOnlyAllowed();
    bool full = false;
    int storedNumber = 0;
    const bool written = m_settings.Update([&] {
        // Another process may have stored the same pair meanwhile: it is then this pair.
        const int limit = StoredNumberLimit();
        for (int number = 1; number <= limit && storedNumber == 0; ++number)
            if (SameText(m_settings.Get(kMruSection, Numbered(u"Source", number)), source) &&
                SameText(m_settings.Get(kMruSection, Numbered(u"Target", number)), target))
                storedNumber = number;
        if (storedNumber > 0) {
            pair.Source = m_settings.Get(kMruSection, Numbered(u"Source", storedNumber));
            pair.Target = m_settings.Get(kMruSection, Numbered(u"Target", storedNumber));
            WriteWholePair(storedNumber, pair);
            return;
        }
        // A new pair goes after every stored one, also when the Count is unreadable.
        const long long count = CountIsUnreadable() ? m_settings.HighestSourceNumber()
                                                    : std::max<long long>(0, StoredInteger(m_settings.Get(
                                                                                 kMruSection, QStringLiteral("Count"))));
        if (count >= kMaxPairs || ListedCount() >= kMaxPairs) {
            full = true;
            return;
        }
        storedNumber = static_cast<int>(count) + 1;
        WriteWholePair(storedNumber, pair);
        // Keys an earlier pair of this number left behind do not belong to the new one.
        SaveMruSetting(Numbered(u"Select", storedNumber), QString());
        SaveMruSetting(QStringLiteral("Count"), QString::number(storedNumber));
    });
    if (!written) return -1;
    if (full) {
        Tell(QStringLiteral("The list of pairs is full (%1 pairs); the pair is not stored.").arg(kMaxPairs));
        return -1;
    }
    ShowListed(ReadListed());
    for (int p = 0; p < m_listed.size(); ++p)
        if (m_listed[p].number == storedNumber) return p;
    return -1;
}

void PairStore::SavePairOptions(int position) { StoreListed(position, true); }

int PairStore::StoreListed(int position, bool writeDefaults) {
    if (position < 0 || position >= m_pairs.Count() || position >= m_listed.size()) return -1;
    // A stored value that is not an action is replaced only by choosing an action for the pair.
    if (m_pairs.StoredActionText(position).isEmpty()) m_pairs.SetAction(position, m_window.SelectedAction());
    for (const int box : {int(PairModel::ExcludeColumn), int(PairModel::DescriptionColumn)}) {
        m_pairs.SetText(position, box, m_window.BoxText(box));
        DontClearLabels = true;
        m_window.SetBoxText(box, m_pairs.Text(position, box));
        DontClearLabels = false;
    }
    const Listed known = m_listed[position];
    FolderPair pair = known.pair;
    pair.Exclude = m_pairs.Text(position, PairModel::ExcludeColumn);
    pair.Description = m_pairs.Text(position, PairModel::DescriptionColumn);
    pair.Action = m_pairs.Action(position);
    pair.ActionText = m_pairs.StoredActionText(position);
    pair.UpdateNewer = m_window.UpdateByDate();
    pair.ReadOnly = m_window.ReadOnlyAllowed();
    bool lost = false;
    int storedNumber = 0;
    const int generationBefore = m_settings.generation();
    const bool written = m_settings.Update([&] {
        const int number = FindStoredNumber(known.pair, known.number);
        storedNumber = number;
        if (number == 0) {
            lost = true;
            return;
        }
        // What this window changed goes to the file; what it did not change may have been
        // changed by someone else meanwhile and stays. Source and target stay as stored (they
        // matched, letter case aside); the option keys are written when missing too.
        const FolderPair& was = known.pair;
        auto put = [&](QStringView stem, const QString& value, bool changed, bool evenIfMissing) {
            const QString key = Numbered(stem, number);
            if (changed || (evenIfMissing && writeDefaults && !m_settings.Contains(kMruSection, key)))
                SaveMruSetting(key, value);
        };
        put(u"Exclude", pair.Exclude, pair.Exclude != was.Exclude, false);
        put(u"Description", pair.Description, pair.Description != was.Description, false);
        put(u"Action", QString::number(pair.Action), pair.Action != was.Action, true);
        put(u"UpdateNewer", QString::number(pair.UpdateNewer), pair.UpdateNewer != was.UpdateNewer, true);
        put(u"ReadOnly", QString::number(pair.ReadOnly), pair.ReadOnly != was.ReadOnly, true);
    });
    if (!written) return -1;  // the edits stay pending; the user has been told
    if (lost) {
        Tell(QStringLiteral("The pair %1 was changed or removed by another Quillmar meanwhile; it is not "
                            "stored. The list shows the pairs as they are stored now.")
                 .arg(known.pair.Source));
    }
    // Nothing changed in the file (a batch storing the pair it ran as it was): the list stands.
    if (!lost && m_settings.generation() == generationBefore && m_listedGeneration == generationBefore) {
        m_listed[position].pair = pair;
        return position;
    }
    ShowListed(ReadListed());
    if (lost) return -1;
    for (int p = 0; p < m_listed.size(); ++p)
        if (m_listed[p].number == storedNumber && SameText(m_listed[p].pair.Source, known.pair.Source))
            return p;
    return FindListed(pair);
}

bool PairStore::RewriteList(const std::vector<FolderPair>& base, const QList<ManagedPair>& rows) {
    int lost = 0;
    bool tooMany = false;
    const bool written = m_settings.Update([&] {
        int beyond = 0;
        const QList<Listed> theirs = ReadListed(&beyond);
        if (beyond > 0) {
            tooMany = true;
            return;
        }
        const int freshCount = StoredNumberLimit();
        std::vector<bool> matched(static_cast<std::size_t>(theirs.size()), false);
        std::vector<bool> kept(base.size(), false);
        // Where each of theirs went in the result, -1 while not placed.
        std::vector<int> placedAt(static_cast<std::size_t>(theirs.size()), -1);
        auto findTheirs = [&](const FolderPair& pair, int preferred) {
            for (int t = 0; t < theirs.size(); ++t)
                if (!matched[static_cast<std::size_t>(t)] && theirs[t].number == preferred &&
                    SamePair(theirs[t].pair, pair))
                    return t;
            for (int t = 0; t < theirs.size(); ++t)
                if (!matched[static_cast<std::size_t>(t)] && SamePair(theirs[t].pair, pair)) return t;
            return -1;
        };

        QList<FolderPair> result;
        for (const ManagedPair& row : rows) {
            const bool hasBase = row.baseNumber > 0 && static_cast<std::size_t>(row.baseNumber) < base.size();
            if (!hasBase) {
                result.append(row.pair);
                continue;
            }
            kept[static_cast<std::size_t>(row.baseNumber)] = true;
            const FolderPair& was = base[static_cast<std::size_t>(row.baseNumber)];
            const int t = findTheirs(was, row.baseNumber);
            if (t < 0) {
                // Removed or changed by another process: its version stands; ours is dropped.
                if (!SameFields(was, row.pair)) ++lost;
                continue;
            }
            matched[static_cast<std::size_t>(t)] = true;
            placedAt[static_cast<std::size_t>(t)] = static_cast<int>(result.size());
            result.append(Merged(was, row.pair, theirs[t].pair));
        }
        // Pairs another process added (or changed) since the list was filled keep their place
        // after the pair they followed; the ones removed here stay removed.
        for (int t = 0; t < theirs.size(); ++t) {
            if (matched[static_cast<std::size_t>(t)]) continue;
            bool removedHere = false;
            for (std::size_t b = 1; b < base.size() && !removedHere; ++b)
                removedHere = !kept[b] && !base[b].Source.isEmpty() && SamePair(base[b], theirs[t].pair);
            if (removedHere) continue;
            int at = 0;
            for (int before = t - 1; before >= 0; --before)
                if (placedAt[static_cast<std::size_t>(before)] >= 0) {
                    at = placedAt[static_cast<std::size_t>(before)] + 1;
                    break;
                }
            result.insert(at, theirs[t].pair);
            for (int& place : placedAt)
                if (place >= at) ++place;
            placedAt[static_cast<std::size_t>(t)] = at;
        }

        int selected = 0;
        for (int n = 1; n <= result.size(); ++n) {
            const FolderPair& pair = result[n - 1];
            if (pair.Select) ++selected;
            SaveMruSetting(Numbered(u"Select", n),
                           pair.Select ? QStringLiteral("True") : QStringLiteral("False"));
            WriteWholePair(n, pair);
        }
        SaveMruSetting(QStringLiteral("Count"), QString::number(result.size()));
        SaveMruSetting(QStringLiteral("SelCount"), QString::number(selected));
        const int last = std::max(freshCount, static_cast<int>(base.size()) - 1);
        for (int n = static_cast<int>(result.size()) + 1; n <= last; ++n)
            for (const char16_t* stem : kPairStems) SaveMruSetting(Numbered(stem, n), QString());
    });
    if (tooMany) {
        Tell(
            QStringLiteral("The settings file holds more pairs than the pair manager can list; its "
                           "changes are not stored."));
        return false;
    }
    if (!written) return false;
    if (lost > 0)
        Tell(QStringLiteral("%1 changed in the pair manager %2 changed or removed by another Quillmar "
                            "meanwhile; those changes are not stored.")
                 .arg(PairsText(lost), lost == 1 ? QStringLiteral("was") : QStringLiteral("were")));
    return true;
}

}  // namespace quillmar
