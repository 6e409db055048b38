#include "TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace quillmar {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Async-signal-safe; a full pipe drops the byte, and an earlier one is still unread.
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : signalNumbers) {
        if (m_installedCount == 8) break;
        if (::sigaction(number, &action, nullptr) == 0) m_installed[m_installedCount++] = number;
    }
}

TerminationSignals::~TerminationSignals() {
    for (int i = 0; i < m_installedCount; ++i) ::signal(m_installed[i], SIG_DFL);
}

void TerminationSignals::ReadPipe() {
    unsigned char bytes[16];
    const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) {
        if (m_first == 0) m_first = bytes[i];
        emit Received(bytes[i]);
    }
}

}  // namespace quillmar
