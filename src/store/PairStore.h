// Loading, saving, finding and adding pairs: the layout of the "Settings" and "MRU" sections.
//
// The list shown is the file as last read. Every change goes to the file as it is at that
// moment (SettingsStore::Update): the pair a change is about is found there by the texts this
// process last read for it (source, target, description), not by its number, so another
// process that added, removed or moved pairs meanwhile keeps its work. Where the pair is no
// longer there, nothing is written over it and the user is told.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <vector>

#include "FolderPair.h"
#include "PairModel.h"
#include "PairWindow.h"
#include "SettingsStore.h"

namespace quillmar {

inline const QString kSettingsSection = QStringLiteral("Settings");
inline const QString kMruSection = QStringLiteral("MRU");

// One row of the pair manager's list when it closes: the stored pair it was filled from (its
// number then, 0 for none) and what it holds now.
struct ManagedPair {
    int baseNumber = 0;
    FolderPair pair;
};

class PairStore {
public:
    PairStore(SettingsStore& settings, PairModel& pairs, PairWindow& window);

    // Fills the pair list from the store and shows the last-used pair or texts. Stored pairs
    // without a source are left out; each listed pair keeps its number. Writes nothing.
    void LoadList();
    // Stores the edits not yet stored (the exclude, description and action of listed pairs),
    // and, unless SetKeepLastUsed(false), the boxes' texts as the last-used ones.
    void SavePairs();
    // Stores only the pending edits; true when there were none or they were written.
    bool StorePendingEdits();
    // The first position whose source (and target, unless target is empty) equal the texts,
    // letter case ignored; -1 when none.
    int GetPairIndex(const QString& source, const QString& target) const;
    // Stores the whole pair at once: its texts, the shown action and the two options; a new
    // pair is added at the end. Returns its position, -1 when it could not be stored (the
    // user has been told).
    // writeDefaults: also write option keys the file lacks (a missing key reads as its default
    // anyway); a preview, which changes nothing, leaves them out, so it writes nothing new.
    int StorePair(const QString& source, const QString& target, const QString& exclude,
                  const QString& description, bool writeDefaults = true);
    // Takes the boxes' exclude and description and the shown action and options into the pair
    // at position and stores the whole pair.
    void SavePairOptions(int position);
    // Saves a non-empty value in "MRU"; an empty value deletes the key. Outside an Update of the
    // settings it waits for their next Flush.
    void SaveMruSetting(const QString& key, const QString& value);

    // The stored pair number N (1-based) read whole, with the defaults of missing keys.
    FolderPair ReadStoredPair(int number) const;
    // The "MRU" "Count", clamped to 0..kMaxPairs. A Count that is not a number (or is
    // negative) is not taken for 0: the pairs are then counted up to the highest "Source" + N
    // stored.
    int StoredCount() const;
    // Whether "Select" + N marks pair N for the batches of the selected pairs: "True"/"False"
    // in any case, or a whole number (0 is false); a missing key is true, anything else
    // ("yes") false. The batches and the pair manager read it alike.
    bool IsSelected(int number) const;
    // Reads a stored "Action" value: a number 0 to 9 sets *action; anything else sets it to -1
    // and keeps the text in *invalid (empty for a valid one).
    static void ReadAction(const QString& text, int* action, QString* invalid);

    // The listed pair at position as last read from the file, and its number there.
    const FolderPair& StoredPairAt(int position) const;
    int StoredNumberAt(int position) const;
    // The position of the listed pair with these source, target and description; -1 for none.
    int FindListed(const FolderPair& pair) const;
    // True while the list holds an edit that is not stored yet.
    bool HasPendingEdits() const;
    // Reads the list again when the file changed on disk and no edit is pending, and shows the
    // same pair again (PairWindow::PairListReloaded). True when it did.
    bool FollowFile();
    // The pair manager's close: its rows become the stored list, merged with what another
    // process changed since base (the pairs it was filled from, by number) was read. False
    // when nothing could be written.
    bool RewriteList(const std::vector<FolderPair>& base, const QList<ManagedPair>& rows);

    // A batch from the command line records no last-used texts.
    void SetKeepLastUsed(bool keep) { m_keepLastUsed = keep; }
    bool keepsLastUsed() const { return m_keepLastUsed; }
    // Where the store's problems are told (the settings' handler too).
    void SetProblemHandler(std::function<void(const QString& message)> handler);

    SettingsStore& settings() { return m_settings; }
    PairModel& pairs() { return m_pairs; }

    // While set, text changes the program makes in the four boxes are not edits.
    bool DontClearLabels = false;

private:
    struct Listed {
        int number = 0;
        FolderPair pair;
    };
    // The pairs of the file as it is in the settings now, at most kMaxPairs; *beyond counts the
    // ones left out.
    QList<Listed> ReadListed(int* beyond = nullptr) const;
    int ListedCount() const;
    // Shows the file's list; keeps the window on the pair it shows.
    void ShowListed(QList<Listed> listed);
    // The number of the stored pair with the pair's source, target and description in the
    // settings now (preferred first); 0 for none.
    int FindStoredNumber(const FolderPair& pair, int preferred) const;
    void WriteWholePair(int number, const FolderPair& pair);
    // SavePairOptions; returns the pair's position afterwards, -1 when it was not stored.
    int StoreListed(int position, bool writeDefaults);
    void Tell(const QString& message);
    int StoredNumberLimit() const;
    // True when the stored "Count" is not a plain decimal number.
    bool CountIsUnreadable() const;

    SettingsStore& m_settings;
    PairModel& m_pairs;
    PairWindow& m_window;
    QList<Listed> m_listed;       // parallel to m_pairs: what the file held for each row
    int m_listedGeneration = -1;  // the settings' generation the list was read at
    bool m_keepLastUsed = true;
    bool m_beyondTold = false;
    bool m_countTold = false;
    std::function<void(const QString&)> m_tell;
};

}  // namespace quillmar
