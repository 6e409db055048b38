#include "StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace quillmar {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, so lock-free atomics and a pipe only.
std::atomic<int> g_received{0};
int g_pipe[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
    int expected = 0;
    if (!g_received.compare_exchange_strong(expected, signal)) {
        // The second signal: the program ends now, as the signal's default would end it.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe means the main loop has a byte to read already.
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onSignal, bool eventLoop) : m_onSignal(std::move(onSignal)) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // no pipe: signals keep their default
    if (eventLoop) {
        m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
    }
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts carry on: the run stops at its own safe points.
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

StopSignals::~StopSignals() {
    // A signal from here on ends the program as it would without us.
    for (int signal : kSignals) ::signal(signal, SIG_DFL);
    m_notifier.reset();
    for (int& fd : g_pipe)
        if (fd >= 0) ::close(fd), fd = -1;
}

int StopSignals::Received() { return g_received.load(); }

void StopSignals::Poll() {
    if (m_onSignal && g_received.load(std::memory_order_relaxed) != 0) Drain();
}

void StopSignals::Drain() {
    unsigned char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (int signal = g_received.load(); signal != 0 && m_onSignal) {
        auto onSignal = std::move(m_onSignal);
        m_onSignal = nullptr;
        onSignal(signal);
    }
}

}  // namespace quillmar
