// Time as the engine sees it: a steady millisecond tick for display refreshes, and the wall
// clock for dates and elapsed-time texts. Tests inject their own.
#pragma once

#include <cstdint>
#include <string>

namespace quillmar {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from a steady (monotonic) source.
    virtual std::uint64_t TickMs() = 0;
    // Seconds since the epoch.
    virtual std::int64_t Now() = 0;
};

/// The locale's short date and long time with seconds: strftime("%x %X") under LC_TIME.
std::string FormatDateTime(std::int64_t when);

}  // namespace quillmar
