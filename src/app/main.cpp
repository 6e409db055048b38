// quillmar: the main window, or a batch over the stored pairs from the command line, with or
// without a display.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Environment.h"
#include "FlockRunLock.h"
#include "FreedesktopTrash.h"
#include "HeadlessRunView.h"
#include "ListWindows.h"
#include "PastLogs.h"
#include "PosixFileSystem.h"
#include "PrintingListWindow.h"
#include "QtDesktop.h"
#include "QtDialogs.h"
#ifdef QUILLMAR_SCREENSHOT_MODE
#include "Screenshot.h"
#endif
#include "Startup.h"
#include "StderrDialogs.h"
#include "StopSignals.h"
#include "SystemClock.h"
#include "Version.h"
#include "formSync.h"

using namespace quillmar;

namespace {

void PrintHelp(const std::string& help) {
    // The help's lines end with CR LF in the message box; a terminal gets plain line feeds.
    std::string text;
    for (char c : help)
        if (c != '\r') text += c;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Without a display, standard error is for the run's own lines (a cron mail, a test's check):
// Qt's notes about the missing desktop stay out of it. Its critical messages still go through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Prints the log of the n-th last run as it is stored; touches nothing, needs no display.
int PrintPastLog(std::size_t n) {
    const std::string logFile = LogFileLocation();
    PosixFileSystem fs;
    const std::string path = NthLastLog(fs, logFile, n);
    std::unique_ptr<File> file;
    if (path.empty() || !fs.OpenRead(path, file)) {
        std::fprintf(stderr,
                     "quillmar: there is no log for --log %zu (1 is the last run's log; the logs of up to %zu "
                     "runs before it are kept in %s)\n",
                     n, kPastLogsKept, PastLogsFolder(logFile).c_str());
        return 2;
    }
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t at = 0;;) {
        std::size_t got = 0;
        if (FsStatus s = file->ReadAt(at, buffer.data(), buffer.size(), got); !s) {
            std::fprintf(stderr, "quillmar: %s\n", s.Describe().c_str());
            return 2;
        }
        if (got == 0) break;
        if (std::fwrite(buffer.data(), 1, got, stdout) != got) return 2;
        at += got;
    }
    (void)file->Close();
    return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine line = CommandLine::FromArguments(arguments);
    const bool display = DisplayAvailable();

    if (std::string problem = line.Problem(); !problem.empty()) {
        // Nothing runs and nothing is stored: a mistyped switch must never start a real run.
        std::fprintf(stderr, "quillmar: %s\n", problem.c_str());
        return 2;
    }
    if (line.Has("-version")) {
        std::printf("quillmar %d.%d\n", kVersionMajor, kVersionMinor);
        return 0;
    }
    if (line.IsHelpRequest()) {
        // Always on standard output, never in a box: $(quillmar --help) must not wait for a click.
        PrintHelp(HelpText(ProgramName(argc > 0 ? argv[0] : "quillmar")));
        return 0;
    }

    if (line.Has("-log")) return PrintPastLog(line.LogNumber());

    const bool commandLineRun = line.IsBatch() || line.IsOnePairRun() || line.Has("-undo");
    const bool hiddenRun = commandLineRun && line.Has("-hide");
    if (!display) {
        if (!hiddenRun) {
            std::fprintf(
                stderr,
                "quillmar: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); without a display "
                "only a batch or a named pair with --hide can run, such as: quillmar --runall --hide\n");
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(QuietQtMessages);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    // Lets Wayland docks match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillmar.quillmar"));

    SystemClock progressClock;
    std::unique_ptr<HeadlessRunView> progress;
    QtDialogs* qtDialogs = nullptr;

    formSyncSetup setup;
    setup.fs = std::make_unique<PosixFileSystem>();
    setup.trash = std::make_unique<FreedesktopTrash>(*setup.fs);
    setup.clock = std::make_unique<SystemClock>();
    setup.runLock = std::make_unique<FlockRunLock>(DefaultRunLockFile());
    const std::string settingsFile = DefaultSettingsFile();
    setup.settingsFile = QString::fromLocal8Bit(settingsFile.data(), static_cast<qsizetype>(settingsFile.size()));
    if (display) {
        auto dialogs = std::make_unique<QtDialogs>();
        qtDialogs = dialogs.get();
        setup.dialogs = std::move(dialogs);
        setup.desktop = std::make_unique<QtDesktop>(true);
        setup.listWindows = ListWindows();
        // A run from the command line shows its progress on the terminal it was started from,
        // a display or not.
        if (commandLineRun) {
            progress = std::make_unique<HeadlessRunView>(progressClock);
            setup.runViewMirror = progress.get();
        }
    } else {
        progress = std::make_unique<HeadlessRunView>(progressClock);
        setup.dialogs = std::make_unique<StderrDialogs>(2, progress.get());
        setup.desktop = std::make_unique<QtDesktop>(false);
        HeadlessRunView* line = progress.get();
        setup.listWindows = PrintingListWindows(stdout, [line] { line->EraseLine(); });
        setup.runViewMirror = progress.get();
    }

    formSync window(std::move(setup));
    if (qtDialogs) qtDialogs->SetOwner(&window);
    // SIGINT, SIGTERM and SIGHUP (a Ctrl+C, a kill, a logout) act as Escape followed by closing
    // the window: what is pending is stored, as closing the window does.
    StopSignals stopSignals([&window](int) { window.StopAndClose(); });
    // However the session ends, the options and pairs are stored once.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.FormUnload(); });

    switch (Form_Load(window, line, DefaultLogFile())) {
        case StartupEnd::BatchDone:
            if (progress) progress->EraseLine();
            if (int signal = StopSignals::Received()) return StopSignals::ExitStatus(signal);
            return window.engine().state().failedEntries > 0 ? 1 : 0;
        case StartupEnd::NotStarted:
            return 2;
        case StartupEnd::NothingStored:
        case StartupEnd::NothingToUndo:
            return 1;
        case StartupEnd::Interactive:
            break;
    }
#ifdef QUILLMAR_SCREENSHOT_MODE
    ScheduleScreenshot(window);
#endif
    int status = app.exec();
    if (int signal = StopSignals::Received()) return StopSignals::ExitStatus(signal);
    return status;
}
