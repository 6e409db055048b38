// Every entry the action log holds, in one place. The preview list and the log viewer read
// these lines back by their first words, so the texts are fixed.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace quillmar::entry {

inline constexpr const char* kLineEnd = "\r\n";

// First words of entries.
inline constexpr const char* kError = "Error: ";
inline constexpr const char* kReadOnly = "File is Read-Only: ";
inline constexpr const char* kCopyFailed = "Copy Failed: ";
inline constexpr const char* kMoveFailed = "Move Failed: ";
inline constexpr const char* kRenameFailed = "Rename Failed: ";
inline constexpr const char* kDeleteFailed = "Delete Failed: ";
inline constexpr const char* kRenamePreview = "Rename: ";
inline constexpr const char* kRenamed = "Renamed: ";
inline constexpr const char* kNewer = "Newer: ";
// Second lines.
inline constexpr const char* kFrom = "From: ";
inline constexpr const char* kTo = "To: ";
inline constexpr const char* kThan = "Than: ";

// Messages of "Error: " entries about one file.
inline constexpr const char* kDoesNotExist = " does not exist.";
inline constexpr const char* kChangedWhileCopied = " changed while it was being copied; the copy is left undated.";

/// path + " does not exist."
std::string DoesNotExist(const std::string& path);
/// "Cannot write /t/a: No space left on device" for ("write", "/t/a", ENOSPC).
std::string CannotDo(const char* what, const std::string& path, const std::error_code& reason);

// The verbs of a run: preview runs say what would happen, real runs what did.
struct Verbs {
    const char* copy;
    const char* move;
    const char* update;
    const char* del;
};
inline constexpr Verbs kPreviewVerbs = {"Copy: ", "Move: ", "Update: ", "Delete: "};
inline constexpr Verbs kRealVerbs = {"Copied: ", "Moved: ", "Updated: ", "Deleted: "};

/// " File" for 1, " Files" otherwise (0, 2, ...).
std::string FileWord(long long count);

/// first, CR LF, second.
std::string TwoLines(const std::string& first, const std::string& second);
/// "Quillmar 1.5 - Started at NOW" and an empty line.
std::string Started(const std::string& title, const std::string& now);
/// The pair header: an empty line, "Action: ", "Source: ", optional "Target: " and "Exclude: "
/// lines, and an empty line after them.
std::string PairHeader(const std::string& actionName, const std::string& description, const std::string& source,
                       const std::string& target, const std::string& exclude);
/// An empty line, "Done.  1.5KB written in 1 File, 0 Files deleted. NOW", an empty line.
std::string Done(double writtenBytes, long long writtenCount, long long deletedCount, const std::string& now);
/// "Error: " + message.
std::string Error(const std::string& message);

/// True for the entries that make a command-line run fail: "Error: " and "... Failed: ".
bool IsFailure(const std::string& entry);

}  // namespace quillmar::entry
