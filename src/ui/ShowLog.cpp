#include "ShowLog.h"

#include <QCursor>
#include <QGuiApplication>
#include <cctype>
#include <memory>

#include "Desktop.h"
#include "Dialogs.h"
#include "FileQueries.h"
#include "ListWindowHost.h"
#include "PastLogs.h"
#include "SyncEngine.h"
#include "UndoRun.h"

namespace quillmar {

namespace {

// The file's lines: each ends with CR LF (a lone LF is taken as a line end too); a last line
// without an end still counts. A file that cannot be read gives the lines read so far.
QStringList ReadLogLines(FileSystem& fs, const std::string& path) {
    std::unique_ptr<File> file;
    std::string bytes;
    if (fs.OpenRead(path, file).ok()) {
        char buffer[16384];
        std::uint64_t offset = 0;
        for (;;) {
            std::size_t got = 0;
            if (!file->ReadAt(offset, buffer, sizeof buffer, got).ok() || got == 0) break;
            bytes.append(buffer, got);
            offset += got;
            if (bytes.size() >= kLargestShownLog) break;
        }
        (void)file->Close();
    }
    QStringList lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        const bool lastLine = end == std::string::npos;
        if (lastLine) end = bytes.size();
        std::size_t length = end - start;
        if (!lastLine && length > 0 && bytes[end - 1] == '\r') --length;
        lines.append(QString::fromUtf8(bytes.data() + start, static_cast<qsizetype>(length)));
        start = end + 1;
    }
    return lines;
}

// One kept run for the list: "12/24/26 17:48:23 - 2 pairs (Publish Documents, ...) - 3 Files
// Copied" from its log's first line, pair headers and closing line.
QString RunRow(const QStringList& lines) {
    QString date, done;
    QStringList pairs;
    static const QString started = QStringLiteral(" - Started at ");
    if (!lines.isEmpty() && lines.first().contains(started)) date = lines.first().section(started, 1);
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Action: "))) pairs.append(line.mid(8).trimmed());
        if (line.startsWith(QStringLiteral("Undo of the run started at "))) pairs.append(QStringLiteral("Undo"));
        if (line.startsWith(QStringLiteral("Done.  "))) done = line.mid(7).section(QStringLiteral(". "), 0, 0);
    }
    QString text = date.isEmpty() ? QStringLiteral("(no date)") : date;
    text += QStringLiteral(" - ") + (pairs.size() == 1 ? pairs.first() : QString::number(pairs.size()) + " pairs");
    if (pairs.size() > 1) text += QStringLiteral(" (") + pairs.mid(0, 3).join(QStringLiteral(", ")) + (pairs.size() > 3 ? ", ...)" : ")");
    text += QStringLiteral(" - ") + (done.isEmpty() ? QStringLiteral("not finished") : done);
    return text;
}

void Fill(ListWindow& window, ListWindowHost& host, const std::string& logFile, std::size_t shown);

// The kept logs, the last run's first, in the viewer's list of runs.
void OfferRuns(ListWindow& window, ListWindowHost& host, const std::string& logFile) {
    FileSystem& fs = host.engine().rawFs();
    QStringList rows;
    for (std::size_t n = 1;; ++n) {
        const std::string path = NthLastLog(fs, logFile, n);
        if (path.empty()) break;
        rows.append(RunRow(ReadLogLines(fs, path)));
    }
    window.OfferPastRuns(rows, [&window, &host, logFile](int row) {
        Fill(window, host, logFile, static_cast<std::size_t>(row) + 1);
    });
}

void Fill(ListWindow& window, ListWindowHost& host, const std::string& logFile, std::size_t shown) {
    FileSystem& fs = host.engine().rawFs();
    const std::string path = NthLastLog(fs, logFile, shown);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    window.ShowLogLines(ReadLogLines(fs, path));
    window.OfferLogFile(path);
    QGuiApplication::restoreOverrideCursor();
}

// Asks first, saying what the undo will do; a run that cannot be undone is said why.
void UndoLastRun(ListWindow& window, ListWindowHost& host, const std::string& logFile) {
    SyncEngine& engine = host.engine();
    std::string problem;
    const std::string name = ChooseRunToUndo(engine.rawFs(), logFile, 0, problem);
    if (name.empty()) {
        if (!problem.empty()) problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
        host.dialogs().Message(MessageIcon::Information, "Undo Last Run", problem + ".");
        return;
    }
    if (!host.dialogs().Ask("Undo Last Run", DescribeUndo(engine.rawFs(), logFile, name))) return;
    if (!UndoPastRun(engine, name, false, problem)) {
        host.dialogs().Message(MessageIcon::Warning, "Undo Last Run", problem);
        return;
    }
    // The undo's own log is the last run's now.
    OfferRuns(window, host, logFile);
    Fill(window, host, logFile, 1);
}

}  // namespace

void ShowLog(ListWindowHost& host, const ListWindowFactory& factory, const std::string& logFile) {
    FileSystem& fs = host.engine().context().fs;
    if (!FileExists(fs, logFile)) {
        host.dialogs().Message(MessageIcon::Information, "Quillmar", "There is not logged actions.");
        return;
    }
    std::unique_ptr<ListWindow> window = factory ? factory(host) : nullptr;
    if (!window) return;
    Fill(*window, host, logFile, 1);
    OfferRuns(*window, host, logFile);
    ListWindow& shown = *window;
    window->OfferUndo([&shown, &host, logFile] { UndoLastRun(shown, host, logFile); });
    window->ExecModal();
}

}  // namespace quillmar
