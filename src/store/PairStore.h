// Loading, saving, finding and adding pairs: the layout of the "Settings" and "MRU" sections.
#pragma once

#include <QList>
#include <QString>

#include "FolderPair.h"
#include "PairModel.h"
#include "PairWindow.h"
#include "SettingsStore.h"

namespace quillmar {

inline const QString kSettingsSection = QStringLiteral("Settings");
inline const QString kMruSection = QStringLiteral("MRU");

class PairStore {
public:
    PairStore(SettingsStore& settings, PairModel& pairs, PairWindow& window)
        : m_settings(settings), m_pairs(pairs), m_window(window) {}

    // Fills the pair list from the store and shows the last-used pair or texts. Stored pairs
    // without a source are left out, and the store is renumbered to match the list.
    void LoadList();
    // Writes the pair list and the boxes' texts to the store.
    void SavePairs();
    // The first position whose source (and target, unless target is empty) equal the texts,
    // letter case ignored; -1 when none.
    int GetPairIndex(const QString& source, const QString& target) const;
    // Adds the pair when new, then SavePairOptions; returns its position.
    int StorePair(const QString& source, const QString& target, const QString& exclude,
                  const QString& description);
    void SavePairOptions(int position);
    // Saves a non-empty value in "MRU"; an empty value deletes the key. Does not flush: a caller
    // writing many keys flushes once at its end (LoadList, SavePairs and SavePairOptions do).
    void SaveMruSetting(const QString& key, const QString& value);

    // The stored pair number N (1-based) read whole, with the defaults of missing keys.
    FolderPair ReadStoredPair(int number) const;
    // The "MRU" "Count", clamped to 0..kMaxPairs. A Count that is not a number (or is
    // negative) is not taken for 0: the pairs are then counted up to the last "Source" + N
    // that is stored.
    int StoredCount() const;
    // Whether "Select" + N marks pair N for the batches of the selected pairs: "True"/"False"
    // in any case, or a whole number (0 is false); a missing key is true, anything else
    // ("yes") false. The batches and the pair manager read it alike.
    bool IsSelected(int number) const;
    // Reads a stored "Action" value: a number 0 to 9 sets *action; anything else sets it to -1
    // and keeps the text in *invalid (empty for a valid one).
    static void ReadAction(const QString& text, int* action, QString* invalid);

    SettingsStore& settings() { return m_settings; }
    PairModel& pairs() { return m_pairs; }

    // While set, text changes the program makes in the four boxes are not edits.
    bool DontClearLabels = false;

private:
    void CompactStoredPairs(const QList<int>& storedNumbers, int storedCount);
    // True when the stored "Count" is not a plain decimal number.
    bool CountIsUnreadable() const;

    SettingsStore& m_settings;
    PairModel& m_pairs;
    PairWindow& m_window;
    // LoadList found the stored Count unreadable and counted the pairs itself: SavePairs then
    // leaves the Count as it stands while the list still holds that many pairs.
    int m_countedPairs = -1;
    bool m_countWarned = false;
};

}  // namespace quillmar
