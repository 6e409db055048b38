// A copy of a source file made on a worker, ahead of the main loop, into a temporary name: the
// main loop takes it when the entry comes up, and either renames it into place (with the
// permission bits and date, the log entry and the counts a serial copy makes at that moment)
// or drops it, which removes the temporary and leaves no trace. Engine-internal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FileSystem.h"
#include "NewFileWriter.h"

namespace quillmar {

struct PreparedCopy {
    // Where the worker stopped short, so that the main loop reports it as a serial copy
    // would at that step.
    enum class Stage { None, OpenSource, Create, Copy, Close };

    std::string source;
    std::string target;
    FileInfo sourceBefore;  // the source as opened (as listed when it could not be opened)
    FileInfo sourceAfter;   // the open source once its bytes were copied
    bool sourceAfterKnown = false;
    bool targetMissing = false;  // nothing stood at the target's name when the worker looked
    std::uint64_t copied = 0;  // bytes in the temporary
    FileInfo made;             // the temporary as made
    // The temporary as the worker left it once it gave it its owner, bits and date (the
    // source's, for a whole copy of a source that stayed as it was); the main loop then only
    // renames it, if it still finds it so.
    FileInfo finished;
    bool finishedKnown = false;
    Stage failedAt = Stage::None;
    FsStatus failure;
    std::unique_ptr<NewFileWriter> writer;  // the temporary; dropping it removes the file

    bool failed() const { return failedAt != Stage::None; }
};

}  // namespace quillmar
