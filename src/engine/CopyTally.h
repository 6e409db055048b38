// What the copy of one file's contents (ChunkCopy) is handed by the file actions that start
// it, instead of reaching into them.
#pragma once

#include <cstdint>
#include <string>

#include "ActionLog.h"
#include "AlignedBuffer.h"
#include "ShellOps.h"
#include "SyncContext.h"

namespace quillmar {

// What a copy tells the file actions that started it: the bytes it wrote and the bytes it
// left alone (both counted and shown), and the wording of its entry.
class CopyTally {
public:
    virtual void CountWrittenBytes(std::uint64_t bytes) = 0;
    virtual void AddSkipped(double bytes) = 0;
    virtual std::string UpdateEntry(const std::string& verb, const std::string& source, const std::string& target,
                                    bool logFullPath) const = 0;

protected:
    ~CopyTally() = default;
};

// What a copy works with.
struct CopyParts {
    SyncContext& context;
    ActionLog& log;
    ShellOps& shell;
    // The two block buffers, kept from file to file.
    AlignedBuffer& sourceBlock;
    AlignedBuffer& targetBlock;
    CopyTally& tally;
};

}  // namespace quillmar
