// Taking back a run from its record: newest change first, each only where the item is still
// what the run left (the same file, size, modification and change time); an item someone
// changed since is left alone and listed ("Not Undone: "), and the undo goes on with the rest.
// The undo is a run of its own: logged with its header and "Done." line, and recorded, so that
// it can be taken back in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "RunRecord.h"

namespace quillmar {

class SyncEngine;

/// One kept run record, as the log viewer and --undo show it.
struct PastRun {
    std::string name;          // "20261224T174823Z-001.record"
    std::int64_t startedAt = 0;
    bool undo = false;         // the run was an undo
    std::string undoes;        // the record it took back
    bool takenBack = false;    // a later undo took it back (and was not taken back itself)
    bool forward = true;       // a run, or an undo of an undo (which makes the run's changes again)
    bool complete = false;
    bool broken = false;
    bool cutOff = false;       // an undo killed or stopped before it took back all: its run is not
                               // taken back, and the next undo of it takes back the rest
    std::size_t changes = 0;   // changes noted
    bool chunksDropped = false;  // kept old contents were pruned
};

/// The kept records, oldest first, with what became of them.
std::vector<PastRun> ListPastRuns(FileSystem& fs, const std::string& logFile);

/// The record --undo takes back: with n = 0 the newest run that changed anything and is not
/// taken back (undos left out), else the n-th last record (1 the newest, an undo too). Returns
/// its name, or "" with problem saying why no run can be undone.
std::string ChooseRunToUndo(FileSystem& fs, const std::string& logFile, std::size_t n, std::string& problem);

/// What the undo of the record named would do, in words, for the question before it.
std::string DescribeUndo(FileSystem& fs, const std::string& logFile, const std::string& name);

/// Takes back the record named as a run of its own (preview: lists what it would do and
/// changes nothing). False when it could not start (another run holds the lock, or the record
/// cannot be read; problem says so).
bool UndoPastRun(SyncEngine& engine, const std::string& name, bool preview, std::string& problem);

}  // namespace quillmar
