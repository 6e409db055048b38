#include "BatchRun.h"

#include <string>

#include "IniFile.h"
#include "LogEntries.h"

namespace quillmar {

namespace {

std::string Bytes(const QString& text) {
    const QByteArray bytes = EncodeSettingsText(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

bool RefusedForItsAction(SyncEngine& engine, PairStore& store, int position) {
    // A value cut short names something else than the user chose ("Target1=/b/" left of
    // "/b/d1/" names the parent), and a mirror there would clear it.
    const int number = store.StoredNumberAt(position);
    if (number > 0 && number == store.settings().CutShortPairNumber()) {
        engine.log.LogError(
            entry::CutShortPair(Bytes(store.settings().CutShortLine()),
                                Bytes(store.pairs().Text(position, PairModel::SourceColumn))));
        return true;
    }
    const QString invalid = store.pairs().StoredActionText(position);
    if (invalid.isEmpty()) return false;
    engine.log.LogError(entry::NotAnAction(store.StoredNumberAt(position), Bytes(invalid),
                                           Bytes(store.pairs().Text(position, PairModel::SourceColumn))));
    return true;
}

void RunStoredPairs(SyncEngine& engine, PairStore& store, PairWindow& window, bool allPairs) {
    RunState& state = engine.state();
    PairModel& pairs = store.pairs();
    engine.frame.InitSyncFiles();
    // The pairs are counted once: a pair stored while the batch runs is not part of it.
    const int stored = pairs.Count();
    long long total = stored;
    if (!allPairs)
        total = StoredInteger(
            store.settings().Get(kMruSection, QStringLiteral("selcount"), QString::number(stored)), stored);
    // The pairs to run, by their texts: another process may add, remove, move or uncheck pairs
    // while the batch runs, and then each pair is looked up again before it runs.
    QList<FolderPair> batch;
    for (int i = 0; i < pairs.Count(); ++i)
        if (allPairs || store.StoredPairAt(i).Select) batch.append(store.StoredPairAt(i));
    long long count = 0;
    for (const FolderPair& pair : batch) {
        if (state.runRefused) break;  // another process's run holds the lock
        store.FollowFile();
        const int i = store.FindListed(pair);
        if (i < 0) continue;  // removed or changed meanwhile
        if (!allPairs && !store.StoredPairAt(i).Select) continue;
        if (RefusedForItsAction(engine, store, i)) continue;
        window.SelectPair(i);
        ++count;
        engine.context().view.SetText(Label::Pairs,
                                      "Pair: " + std::to_string(count) + " of " + std::to_string(total));
        engine.context().pump.PumpEvents();
        engine.pairRun.DoSyncFiles();
        if (state.stopRequested) break;
    }
    engine.frame.FinishSyncFiles();
}

}  // namespace quillmar
