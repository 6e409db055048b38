// How many worker threads a run may use beside its main loop: the look-ahead and the copies
// of new files share this one figure.
#pragma once

#include <algorithm>
#include <thread>

namespace quillmar {

inline constexpr int kMostWorkers = 8;

/// `wanted` workers when it is positive (capped at kMostWorkers), else as many as the machine
/// has cores, at most kMostWorkers and at least one.
inline int WorkerCount(int wanted) {
    if (wanted > 0) return std::min(wanted, kMostWorkers);
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMostWorkers);
}

}  // namespace quillmar
