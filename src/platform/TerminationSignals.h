// SIGTERM, SIGHUP and SIGINT as a Qt signal on the main thread: the handler only writes the
// signal's number into a pipe, and a socket notifier reads it back inside the event loop, so
// whoever listens may do anything (stop a run, store pending edits, close the windows). The
// event loop runs during a run too (events are pumped per file), so a signal is seen there.
#pragma once

#include <QObject>
#include <csignal>
#include <initializer_list>

class QSocketNotifier;

namespace quillmar {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for the process; one object at a time.
    explicit TerminationSignals(std::initializer_list<int> signalNumbers = {SIGTERM, SIGHUP, SIGINT},
                                QObject* parent = nullptr);
    ~TerminationSignals() override;

    // The first signal received, 0 while none came.
    int First() const { return m_first; }
    // 128 + First(), the customary exit status of a program ended by that signal; 0 for none.
    int ExitStatus() const { return m_first ? 128 + m_first : 0; }

signals:
    void Received(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* m_notifier = nullptr;
    int m_first = 0;
    int m_installed[8] = {};
    int m_installedCount = 0;
};

}  // namespace quillmar
