#include "PairStore.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace quillmar {

namespace {

// The keys each stored pair has, all of them moved together when pairs are renumbered.
constexpr std::array<const char16_t*, 8> kPairStems = {
    u"Select", u"Source", u"Target", u"Exclude", u"Description", u"Action", u"ReadOnly", u"UpdateNewer"};

QString Numbered(QStringView stem, int number) { return stem.toString() + QString::number(number); }

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

int StoredShort(const QString& text, int fallback) {
    return static_cast<int>(std::clamp<long long>(
        StoredInteger(text, fallback), std::numeric_limits<short>::min(), std::numeric_limits<short>::max()));
}

int StoredCheckState(const QString& text, int fallback) { return StoredInteger(text, fallback) != 0 ? 1 : 0; }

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
    return IsPlainNumber(trimmed) && trimmed == trimmed.trimmed();
}

void PrintWarning(const QString& line) {
    const QByteArray bytes = "quillmar: " + line.toLocal8Bit() + '\n';
    std::fputs(bytes.constData(), stderr);
}

}  // namespace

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
    if (!CountIsUnreadable()) {
        const long long count =
            StoredInteger(m_settings.Get(kMruSection, QStringLiteral("Count"), QStringLiteral("0")));
        return static_cast<int>(std::clamp<long long>(count, 0, kMaxPairs));
    }
    // Taking a misread Count for 0 would run nothing and then store an empty list over the
    // pairs: count them by their sources instead.
    int last = 0;
    for (int number = 1; number <= kMaxPairs; ++number)
        if (!m_settings.Get(kMruSection, Numbered(u"Source", number)).isEmpty()) last = number;
    return last;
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

void PairStore::LoadList() {
    m_pairs.Clear();
    for (int box = 0; box < 4; ++box) m_window.SetBoxText(box, QString());

    const QString lastSource = m_settings.Get(kSettingsSection, QStringLiteral("Source"));
    const QString lastTarget = m_settings.Get(kSettingsSection, QStringLiteral("Target"));
    const QString lastExclude = m_settings.Get(kSettingsSection, QStringLiteral("Exclude"));
    const QString lastDescription = m_settings.Get(kSettingsSection, QStringLiteral("Description"));

    const int storedCount = StoredCount();
    QList<FolderPair> pairs;
    QList<int> storedNumbers;  // the store number of each listed pair
    int match = -1;
    for (int number = 1; number <= storedCount; ++number) {
        FolderPair pair;
        pair.Source = m_settings.Get(kMruSection, Numbered(u"Source", number));
        if (pair.Source.isEmpty()) continue;
        ReadAction(m_settings.Get(kMruSection, Numbered(u"Action", number), QStringLiteral("0")), &pair.Action,
                   &pair.ActionText);
        pair.Target = m_settings.Get(kMruSection, Numbered(u"Target", number));
        pair.Exclude = m_settings.Get(kMruSection, Numbered(u"Exclude", number));
        pair.Description = m_settings.Get(kMruSection, Numbered(u"Description", number));
        // The last pair naming the last-used source and target wins.
        if (SameText(pair.Source, lastSource) && SameText(pair.Target, lastTarget))
            match = static_cast<int>(pairs.size());
        pairs.append(pair);
        storedNumbers.append(number);
    }
    // A stored pair without a source is not listed. Everyone else addresses the store by list
    // position + 1 (showing a pair, batch runs, SavePairs), so close the gap in the store now:
    // the listed pairs become numbers 1..m with all their keys, and nothing is left above m.
    if (storedNumbers.size() < storedCount) CompactStoredPairs(storedNumbers, storedCount);
    m_countedPairs = -1;
    if (CountIsUnreadable()) {
        m_countedPairs = static_cast<int>(pairs.size());
        if (!m_countWarned)
            PrintWarning(QStringLiteral("Count=%1 in %2 is not a number of pairs; the %3 pairs stored up to "
                                        "Source%4 are used")
                             .arg(m_settings.Get(kMruSection, QStringLiteral("Count")), m_settings.filePath())
                             .arg(pairs.size())
                             .arg(storedCount));
        m_countWarned = true;
    }
    m_pairs.SetPairs(pairs);
    m_settings.Flush();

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

void PairStore::CompactStoredPairs(const QList<int>& storedNumbers, int storedCount) {
    const int kept = static_cast<int>(storedNumbers.size());
    // Numbers only move down, so every pair is read before its old keys can be overwritten.
    for (int number = 1; number <= kept; ++number) {
        const int from = storedNumbers[number - 1];
        if (from == number) continue;
        for (const char16_t* stem : kPairStems)
            SaveMruSetting(Numbered(stem, number), m_settings.Get(kMruSection, Numbered(stem, from)));
    }
    SaveMruSetting(QStringLiteral("Count"), QString::number(kept));
    for (int number = kept + 1; number <= storedCount; ++number)
        for (const char16_t* stem : kPairStems) m_settings.Delete(kMruSection, Numbered(stem, number));
}

void PairStore::SavePairs() {
    const int count = m_pairs.Count();
    for (int number = 1; number <= count; ++number) {
        const int position = number - 1;
        // A stored value that is not an action goes back as it was read.
        const QString invalidAction = m_pairs.StoredActionText(position);
        SaveMruSetting(Numbered(u"Action", number),
                       invalidAction.isEmpty() ? QString::number(m_pairs.Action(position)) : invalidAction);
        SaveMruSetting(Numbered(u"Source", number), m_pairs.Text(position, PairModel::SourceColumn));
        SaveMruSetting(Numbered(u"Target", number), m_pairs.Text(position, PairModel::TargetColumn));
        SaveMruSetting(Numbered(u"Exclude", number), m_pairs.Text(position, PairModel::ExcludeColumn));
        SaveMruSetting(Numbered(u"Description", number),
                       m_pairs.Text(position, PairModel::DescriptionColumn));
    }
    // An unreadable Count stays as it stands while the list holds the pairs counted for it.
    if (m_countedPairs < 0 || m_countedPairs != count) {
        SaveMruSetting(QStringLiteral("Count"), QString::number(count));
        m_countedPairs = -1;
    }

    m_settings.Save(kSettingsSection, QStringLiteral("Source"), m_window.BoxText(PairModel::SourceColumn));
    m_settings.Save(kSettingsSection, QStringLiteral("Target"), m_window.BoxText(PairModel::TargetColumn));
    m_settings.Save(kSettingsSection, QStringLiteral("Exclude"), m_window.BoxText(PairModel::ExcludeColumn));
    m_settings.Save(kSettingsSection, QStringLiteral("Description"),
                    m_window.BoxText(PairModel::DescriptionColumn));

    // Closing the window during a copy must release the two files.
    m_window.CloseCopyFiles();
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

int PairStore::StorePair(const QString& source, const QString& target, const QString& exclude,
                         const QString& description) {
    int position = GetPairIndex(source, target);
    if (position < 0) {
        position = m_pairs.Append(source, target, exclude, description, 0);
        if (position < 0) return -1;  // the list is full
    }
    SavePairOptions(position);
    return position;
}

void PairStore::SavePairOptions(int position) {
    if (position < 0 || position >= m_pairs.Count()) return;
    // A stored value that is not an action is replaced only by choosing an action for the pair.
    if (m_pairs.StoredActionText(position).isEmpty()) m_pairs.SetAction(position, m_window.SelectedAction());
    SaveMruSetting(Numbered(u"UpdateNewer", position + 1), QString::number(m_window.UpdateByDate()));
    SaveMruSetting(Numbered(u"ReadOnly", position + 1), QString::number(m_window.ReadOnlyAllowed()));
    for (const int box : {int(PairModel::ExcludeColumn), int(PairModel::DescriptionColumn)}) {
        m_pairs.SetText(position, box, m_window.BoxText(box));
        DontClearLabels = true;
        m_window.SetBoxText(box, m_pairs.Text(position, box));
        DontClearLabels = false;
    }
    m_settings.Flush();
}

}  // namespace quillmar
