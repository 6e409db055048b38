// The action log of the last run, and the preview feed: in a preview every logged line also
// goes to the list window.
#pragma once

#include <string>
#include <vector>

#include "SyncContext.h"

namespace quillmar {

/// Writes text to the file as it is (no line end added), appending or replacing; creates the
/// file when missing and keeps its permission bits (a read-only log stays read-only).
FsStatus AppendToFile(FileSystem& fs, const std::string& path, const std::string& text, bool append);
/// Pieces between separators, empty ones included: "a;;b" -> {"a", "", "b"}; "" -> {""}.
std::vector<std::string> SplitText(const std::string& text, const std::string& separator);
/// 1-based position of find in text at or after start; 0 when absent or find is empty.
std::size_t FindText(std::size_t start, const std::string& text, const std::string& find);

class ActionLog {
public:
    explicit ActionLog(SyncContext& context) : m_context(context) {}

    /// Writes the entry and one CR LF to the log (one open, write and close); a failure loses
    /// the entry and nothing more. In a preview run every line of the entry goes to the list
    /// window too, the first one checked when selectFirst is set.
    void WriteLog(const std::string& text, bool selectFirst, bool append);
    /// Writes "Error: " + message and shows message in a warning box titled "Quillmar".
    void LogError(const std::string& message);

private:
    SyncContext& m_context;
};

}  // namespace quillmar
