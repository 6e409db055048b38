#include "ShowLog.h"

#include <QCursor>
#include <QGuiApplication>
#include <memory>

#include "Desktop.h"
#include "Dialogs.h"
#include "FileQueries.h"
#include "ListWindowHost.h"
#include "SyncEngine.h"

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

}  // namespace

void ShowLog(ListWindowHost& host, const ListWindowFactory& factory, const std::string& logFile) {
    FileSystem& fs = host.engine().context().fs;
    if (!FileExists(fs, logFile)) {
        host.dialogs().Message(MessageIcon::Information, "Quillmar", "There is not logged actions.");
        return;
    }
    std::unique_ptr<ListWindow> window = factory ? factory(host) : nullptr;
    if (!window) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    window->ShowLogLines(ReadLogLines(fs, logFile));
    window->OfferLogFile(logFile);
    QGuiApplication::restoreOverrideCursor();
    window->ExecModal();
}

}  // namespace quillmar
