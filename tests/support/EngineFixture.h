// One engine over a temporary folder, with every outside interface faked: the base of the
// engine tests. tmp holds the trees; the log is tmp/"state/Quillmar.log".
#pragma once

#include <memory>

#include "Fakes.h"
#include "FaultyFileSystem.h"
#include "MemoryFiles.h"
#include "PosixFileSystem.h"
#include "SyncEngine.h"
#include "TempTree.h"

namespace quillmar::test {

struct EngineFixture {
    TempDir tmp;
    PosixFileSystem realFs;
    // Files a test keeps in memory (memory.Keep), below the faults; every other call reaches
    // the disk.
    MemoryFiles memory{realFs};
    FaultyFileSystem fs{memory};
    FolderTrash trash{realFs, tmp / "trash"};
    FakeClock clock;
    RecordingRunView view;
    ScriptedDialogs dialogs;
    CountingPump pump;
    FakePairInputs inputs;
    RecordingPreviewHost preview;
    std::unique_ptr<SyncEngine> engine;

    EngineFixture() { Start(); }
    // The same below another folder ("/dev/shm" for trees kept in memory).
    explicit EngineFixture(const std::string& parent) : tmp(parent) { Start(); }

private:
    void Start() {
        engine = std::make_unique<SyncEngine>(SyncContext{fs, trash, clock, view, dialogs, pump, inputs, preview});
        engine->state().logFile = tmp / "state/Quillmar.log";
        engine->state().title = "Quillmar 0.1";
    }

public:
    RunState& state() { return engine->state(); }
    std::string Log() const { return ReadFile(tmp / "state/Quillmar.log"); }
};

}  // namespace quillmar::test
