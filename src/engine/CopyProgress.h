// The progress display of one file copy: which file, its size, the bar, the percentage and the
// time left. Only files above kProgressMinSize show it; smaller ones never touch the display.
#pragma once

#include <cstdint>
#include <string_view>

#include "SyncContext.h"

namespace quillmar {

class CopyProgress {
public:
    CopyProgress(SyncContext& context, std::uint64_t sourceSize);

    /// Shows "Updating: a.txt" (or "Copying: a.txt") and "Size: 1,234,567", empties the
    /// percentage. The start of the time estimate.
    void Begin(bool targetExisted, std::string_view targetName);
    /// The same with a caption of the caller's, such as "Restoring a.txt".
    void Begin(std::string_view caption);
    /// The display for the chunk that starts at 1-based position. Refreshed at most every
    /// 30 ms; the bar is written only when its width changes, the percentage and the estimate
    /// only at multiples of 0.5 %, and pending events are let through after each change.
    void At(std::uint64_t position) {
        if (m_active) Refresh(position);
    }
    /// After the last chunk: the estimate emptied, the bar at full width, "100%" where a
    /// percentage was shown, the file's labels hidden.
    void Finish();
    /// After a stop or a failure: the estimate emptied, the file's labels hidden.
    void Abandon();

private:
    void Refresh(std::uint64_t position);

    SyncContext& m_context;
    std::uint64_t m_size;
    bool m_active;
    std::int64_t m_startTime = 0;
    std::uint64_t m_nextTick = 0;
};

}  // namespace quillmar
