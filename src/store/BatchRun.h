// A batch over the stored pairs, the same with the window and without it: each pair to run is
// made current in turn and runs with its own action and options.
#pragma once

#include "PairStore.h"
#include "PairWindow.h"
#include "SyncEngine.h"

namespace quillmar {

/// A listed pair whose stored action is not one would run with whatever action was shown
/// before it: it is refused with an error entry (true), and its stored value stays. So is a
/// pair whose source, target, exclude or action ends the settings file without a line end.
bool RefusedForItsAction(SyncEngine& engine, PairStore& store, int position);

/// One run frame over the stored pairs: every one with allPairs, else the selected ones
/// ("Pair: n of total" counts up to the stored SelCount then). The pairs are taken as listed
/// when the batch starts and looked up again before each runs, so a pair another process
/// removed, changed or unchecked meanwhile is left out. Stops after the pair during which a
/// stop was asked for, and before any pair when another process holds the run lock.
void RunStoredPairs(SyncEngine& engine, PairStore& store, PairWindow& window, bool allPairs);

}  // namespace quillmar
