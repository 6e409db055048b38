#include "ActionLog.h"

#include "LogEntries.h"
#include "MissingFolders.h"
#include "Path.h"

namespace quillmar {
namespace {

// Creates the missing folders of path's folder part, so a log in a fresh state folder works;
// a failure shows in the write that follows.
void MakeParentFolders(FileSystem& fs, const std::string& path) { (void)MakeMissingFolders(fs, GetPath(path)); }

// The log names every file a run touched: only its owner may read it.
constexpr std::uint32_t kLogMode = 0600;

// One attempt: open, write and close. Never through a link, never anything but a regular file.
FsStatus WriteOnce(FileSystem& fs, const std::string& path, const std::string& text, bool append) {
    if (append) return fs.Append(path, text.data(), text.size());
    std::unique_ptr<File> file;
    FsStatus status = fs.CreateNew(path, kLogMode, file);
    if (!status && status.error == std::errc::file_exists) {
        status = fs.OpenWrite(path, false, false, file);
        // An older log that others may read is made private (a read-only one stays so).
        FileInfo info;
        if (status && file->Info(info) && (info.mode & 077) != 0) (void)fs.SetMode(path, info.mode & 0700);
    }
    if (!status) return status;
    status = file->Truncate(0);
    if (status) status = file->WriteAt(0, text.data(), text.size());
    FsStatus closed = file->Close();
    return status ? closed : status;
}

// A checked entry is one action line, or an action line and its "From: "/"To: " line.
bool IsPlainActionEntry(const std::vector<std::string>& lines) {
    if (lines.size() == 1) return true;
    if (lines.size() != 2) return false;
    const std::string& second = lines[1];
    for (const char* prefix : {entry::kFrom, entry::kTo, entry::kThan}) {
        if (second.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

}  // namespace

FsStatus AppendToFile(FileSystem& fs, const std::string& path, const std::string& text, bool append) {
    // The usual entry costs one open, one write and one close; the rarer cases are taken care
    // of when that fails.
    FsStatus status = WriteOnce(fs, path, text, append);
    if (!status && status.error == std::errc::no_such_file_or_directory) {
        MakeParentFolders(fs, path);
        status = WriteOnce(fs, path, text, append);
    }
    if (!status && (status.error == std::errc::permission_denied ||
                    status.error == std::errc::operation_not_permitted)) {
        // A read-only log is still written, and left read-only afterwards.
        FileInfo before;
        if (fs.Lstat(path, before) && before.type == FileType::Regular && (before.mode & 0200) == 0 &&
            fs.SetMode(path, before.mode | 0200)) {
            status = WriteOnce(fs, path, text, append);
            (void)fs.SetMode(path, before.mode);
        }
    }
    return status;
}

std::size_t FindText(std::size_t start, const std::string& text, const std::string& find) {
    if (find.empty() || start == 0 || start > text.size()) return 0;
    std::size_t at = text.find(find, start - 1);
    return at == std::string::npos ? 0 : at + 1;
}

std::vector<std::string> SplitText(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) return {text};
    std::size_t from = 1;
    for (;;) {
        std::size_t at = FindText(from, text, separator);
        if (at == 0) break;
        pieces.push_back(text.substr(from - 1, at - from));
        from = at + separator.size();
    }
    pieces.push_back(from - 1 <= text.size() ? text.substr(from - 1) : std::string());
    return pieces;
}

void ActionLog::WriteLog(const std::string& text, bool selectFirst, bool append) {
    RunState& state = m_context.state;
    if (entry::IsFailure(text)) ++state.failedEntries;
    // A log that cannot be written loses the entry; the run goes on, but says once that it
    // keeps no log (a link, a FIFO or a folder in the log's place, a full disk), and fails.
    if (!append) state.logFailureReported = false;
    if (FsStatus s = AppendToFile(m_context.fs, state.logFile, text + entry::kLineEnd, append);
        !s && !state.logFailureReported && !state.logFile.empty()) {
        state.logFailureReported = true;
        ++state.failedEntries;
        m_context.dialogs.Message(MessageIcon::Warning, "Quillmar", entry::NoLog(state.logFile, s.Describe()));
    }
    if (!state.previewMode) return;
    PreviewList* list = m_context.preview.CurrentPreviewList();
    if (!list) return;
    list->SetPreviewMode(true);
    std::vector<std::string> lines = SplitText(text, entry::kLineEnd);
    // A name holding CR LF splits its entry into lines that name other paths ("Delete: /t/two"
    // from "two\r\nlines.txt"); such an entry is listed unchecked, so running the list cannot
    // touch a file the run never meant.
    if (selectFirst && !IsPlainActionEntry(lines)) selectFirst = false;
    bool first = true;
    for (const std::string& line : lines) {
        list->AddLine(line, first && selectFirst);
        first = false;
    }
}

void ActionLog::LogError(const std::string& message) {
    WriteLog(entry::Error(message), false, true);
    m_context.dialogs.Message(MessageIcon::Warning, "Quillmar", message);
}

}  // namespace quillmar
