// SIGINT, SIGTERM and SIGHUP as a request to stop: the handler only notes the signal and writes
// one byte to a pipe, and the main loop hears of it the next time it lets events through (as a
// run does at every safe point), where the program reacts as it does to Escape. A second
// signal ends the program at once, the way the signal's default does.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quillmar {

class StopSignals {
public:
    /// Installs the handlers for the process; only one StopSignals may exist. onSignal runs
    /// on the main loop with the signal's number, once, for the first signal. Without
    /// `eventLoop` (a program with no Qt event loop) it runs from Poll() instead.
    explicit StopSignals(std::function<void(int)> onSignal, bool eventLoop = true);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    /// Runs onSignal when a signal has come and it has not run yet. Costs one atomic load
    /// when none has: it is meant for every safe point of a run.
    void Poll();

    /// The first signal received, 0 for none.
    static int Received();
    /// The exit status that tells the caller the program ended on `signal`: 128 + its number
    /// (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP), as shells report it.
    static int ExitStatus(int signal) { return 128 + signal; }

private:
    void Drain();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace quillmar
