#pragma once

#include "Clock.h"

namespace quillmar {

class SystemClock final : public Clock {
public:
    std::uint64_t TickMs() override;
    std::int64_t Now() override;
};

}  // namespace quillmar
