// One run at a time across processes: a run takes the lock before it touches anything and
// gives it back when it ends.
#pragma once

#include <string>

namespace quillmar {

class RunLock {
public:
    virtual ~RunLock() = default;
    /// True when this process now holds the lock (also when it held it already); false when
    /// another process holds it, or when the lock cannot be taken at all (Problem() then says
    /// why). Never waits.
    virtual bool TryAcquire() = 0;
    /// After a failed TryAcquire: "" when another process holds the lock, else why the lock
    /// could not be taken ("open of /s/Quillmar.lock: Is a directory").
    virtual std::string Problem() const { return {}; }
    /// Gives the lock back; nothing happens when it is not held.
    virtual void Release() = 0;
};

}  // namespace quillmar
