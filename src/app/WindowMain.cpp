// The program with its window: the main window, or a batch run through it.
#include "WindowMain.h"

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
#include "PosixFileSystem.h"
#include "PrintingListWindow.h"
#include "QtDesktop.h"
#include "QtDialogs.h"
#ifdef QUILLMAR_SCREENSHOT_MODE
#include "Screenshot.h"
#endif
#include "StderrDialogs.h"
#include "StopSignals.h"
#include "SystemClock.h"
#include "WindowStartup.h"
#include "formSync.h"

using namespace quillmar;

namespace {

// Without a display, standard error is for the run's own lines (a cron mail, a test's check):
// Qt's notes about the missing desktop stay out of it. Its critical messages still go through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int QuillmarWindowMain(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine line = CommandLine::FromArguments(arguments);
    const bool display = DisplayAvailable();
    const bool commandLineRun = line.IsBatch() || line.IsOnePairRun() || line.Has("-undo");
    if (!display) {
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
