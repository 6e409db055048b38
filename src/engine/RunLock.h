// One run at a time across processes: a run takes the lock before it touches anything and
// gives it back when it ends.
#pragma once

namespace quillmar {

class RunLock {
public:
    virtual ~RunLock() = default;
    /// True when this process now holds the lock (also when it held it already); false when
    /// another process holds it. Never waits.
    virtual bool TryAcquire() = 0;
    /// Gives the lock back; nothing happens when it is not held.
    virtual void Release() = 0;
};

}  // namespace quillmar
