// Everything a run works with: the outside world through its interfaces, and the run state.
#pragma once

#include "Clock.h"
#include "Dialogs.h"
#include "EventPump.h"
#include "FileSystem.h"
#include "LookAheadSeams.h"
#include "PairInputs.h"
#include "PreviewList.h"
#include "RunLock.h"
#include "RunState.h"
#include "RunView.h"
#include "Trash.h"

namespace quillmar {

struct SyncContext {
    FileSystem& fs;
    Trash& trash;
    Clock& clock;
    RunView& view;
    Dialogs& dialogs;
    EventPump& pump;
    PairInputs& inputs;
    PreviewHost& preview;
    RunState state{};
    // One run at a time across processes; none: runs are not kept apart.
    RunLock* runLock = nullptr;
    // Tests change the disk between a pass's look-ahead and its use of the answers here.
    LookAheadSeams lookAheadSeams{};
};

}  // namespace quillmar
