#include "Clock.h"

#include <ctime>

namespace quillmar {

std::string FormatDateTime(std::int64_t when) {
    std::time_t t = static_cast<std::time_t>(when);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    char buffer[128];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%x %X", &local);
    return std::string(buffer, n);
}

}  // namespace quillmar
