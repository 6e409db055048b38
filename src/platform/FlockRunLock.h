// The run lock as an flock on a file: the kernel drops it when the process ends, however it
// ends, so a killed run never blocks the next one.
#pragma once

#include <string>

#include "RunLock.h"

namespace quillmar {

class FlockRunLock final : public RunLock {
public:
    explicit FlockRunLock(std::string path) : m_path(std::move(path)) {}
    ~FlockRunLock() override { Release(); }
    FlockRunLock(const FlockRunLock&) = delete;
    FlockRunLock& operator=(const FlockRunLock&) = delete;

    /// Opens (creating when missing) the lock file and takes an exclusive lock without waiting.
    /// A lock file that cannot be opened or locked (a folder in its place, a read-only folder)
    /// refuses the run like a lock held elsewhere: without the lock, two runs could work on the
    /// same trees at once.
    bool TryAcquire() override;
    std::string Problem() const override { return m_problem; }
    void Release() override;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_problem;
    int m_fd = -1;
};

/// "$XDG_STATE_HOME/Quillmar/Quillmar.lock", beside the log and the journals the lock guards.
/// Not in $XDG_RUNTIME_DIR: cron and many ssh sessions have none, and a run from there must see
/// the lock of a run from the desktop.
std::string DefaultRunLockFile();

}  // namespace quillmar
