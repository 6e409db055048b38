// Every entry the action log holds, in one place. The preview list and the log viewer read
// these lines back by their first words, so the texts are fixed.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>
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
// An item whose mount has no trash (and none could be made): it cannot be restored.
inline constexpr const char* kDeletedForGood = "Deleted for Good (no trash): ";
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
inline constexpr const char* kChangedByOthers =
    " was changed by another program while it was being updated; it is left undated.";
inline constexpr const char* kReplacedByOthers =
    " was replaced by another program before it was updated; it is left as it was.";

/// path + " does not exist."
std::string DoesNotExist(const std::string& path);
// Messages of an item in the way: the other side has a folder where this one has a file or a
// link, or the other way round.
inline constexpr const char* kFolderBlocked = "; the folder cannot be made.";
inline constexpr const char* kFileBlocked = "; the file cannot take its place.";
/// "/t/a is a file; the folder cannot be made." ("a link", "not a folder" for other types).
std::string FolderBlocked(const std::string& path, bool isLink, bool isFile);
/// "/t/a is a folder; the file cannot take its place." ("not a file" for a FIFO, a device...).
std::string FileBlocked(const std::string& path, bool isFolder);
/// "Cannot write /t/a: No space left on device" for ("write", "/t/a", ENOSPC).
std::string CannotDo(const char* what, const std::string& path, const std::error_code& reason);

// A file whose copy was stopped: "Stopped: sub/a.txt (kept its old contents)".
inline constexpr const char* kStopped = "Stopped: ";
inline constexpr const char* kStoppedKept = " (kept its old contents)";
inline constexpr const char* kStoppedNotCopied = " (not copied)";
inline constexpr const char* kStoppedRestoredLater = " (its old contents come back at the next run)";
// Without a journal (a run without a log file) nothing can give the old contents back.
inline constexpr const char* kStoppedPartly = " (partly updated; the next run completes it)";

// The journals of in-place updates.
inline constexpr const char* kRestored = "Restored: ";
// The record of a run, which an undo reads.
std::string NotRecorded(const std::string& why);
inline constexpr const char* kRecordBroken =
    "The record of this run could not be written in full; the run cannot be undone.";
// The entries of an undo.
inline constexpr const char* kUndoing = "Undo of the run started at ";
inline constexpr const char* kNotUndone = "Not Undone: ";
inline constexpr const char* kUndoTrashed = "Taken Back to the Trash: ";
inline constexpr const char* kUndoRestored = "Back from the Trash: ";
inline constexpr const char* kUndoMovedBack = "Moved Back: ";
inline constexpr const char* kUndoRemoved = "Folder Removed: ";
inline constexpr const char* kUndoContents = "Old Contents Back: ";
inline constexpr const char* kUndoMode = "Permissions Back: ";
inline constexpr const char* kUndoDate = "Date Back: ";
inline constexpr const char* kUndoOwner = "Owner Back: ";
inline constexpr const char* kUndoLink = "Link Back: ";
inline constexpr const char* kUndoFolder = "Folder Back: ";
/// "Cannot keep the old contents of /t/a safe (open of /s/journal/x.journal: File exists); it was not
/// changed." The detail is the failed call as FsStatus::Describe gives it.
std::string CannotJournal(const std::string& target, const std::string& detail);
/// "/t/a is not as an interrupted update left it, so it was left alone; its old contents are kept
/// in /s/journal/x.journal.kept-1." (kept "" when the journal could not be renamed either).
std::string JournalKept(const std::string& target, const std::string& kept);
/// "The journal /s/journal/x.journal cannot be read, so it was set aside as ....kept-1."
std::string JournalDamaged(const std::string& journal, const std::string& kept);
/// "Move: /s/a has no \"To: \" line after it, so it was left out." A preview line read back
/// without the line that names its other path.
std::string PartnerMissing(const std::string& line, const char* partner);
/// "Copy: /s/a was left out: /s/a is there now, and a new copy would take its place." A preview
/// line of a new copy read back after another program or the user put an item at its name.
std::string TakenSinceListed(const std::string& line, const std::string& path);
/// "Copy: a/x was left out: /s/data is no longer the folder it was listed from." A relative
/// preview line of a folder source that a file has replaced since.
std::string SourceNoLongerAFolder(const std::string& line, const std::string& source);
/// "Action3=12 is not an action (0 to 9), so the pair /s/ was not run." A stored value that
/// cannot be read as an action is refused, never replaced by another action.
std::string NotAnAction(int number, const std::string& value, const std::string& source);
/// "The settings file ends inside the line Target1=/b/ without a line end, so it may have been
/// cut short; the pair /s/ was not run. Check that line and end it."
std::string CutShortPair(const std::string& line, const std::string& source);
/// "The journal /s/journal/x.journal is not a regular file of this user, so it was not replayed;
/// it was set aside as ....kept-1." (kept "" when it could not be renamed).
std::string JournalForeign(const std::string& journal, const std::string& kept);
/// "The state folder /s/Quillmar/ is not this user's own (group or others may write it, or
/// another user owns it), so no interrupted update was rolled back."
std::string StateFolderForeign(const std::string& folder);
/// "The log of the last run, /s/Quillmar.log, cannot be kept in /s/runs/ (rename of
/// /s/Quillmar.log: No space left on device); this run's log takes its place."
std::string PastLogNotKept(const std::string& log, const std::string& folder, const std::string& detail);
/// "The log /s/Quillmar.log cannot be written (open of /s/Quillmar.log: Is a directory); this
/// run keeps no log."
std::string NoLog(const std::string& log, const std::string& detail);
/// "This run would remove 8,412 of 9,000 files from /b/Documents/." The first line of a
/// mirror's question before it empties most of its target, and a preview's line after the
/// pair's header.
std::string MassRemoval(std::size_t removed, std::size_t files, const std::string& target);
/// "Nothing was done to /b/Documents/: this run would remove 8,412 of its 9,000 files." The
/// error when the removal was not confirmed.
std::string MassRemovalRefused(std::size_t removed, std::size_t files, const std::string& target);
// What a target cannot hold.
/// "/s/a.h and /s/A.h are one name on the target, whose file system ignores letter case; /s/A.h
/// was left out."
std::string FoldedIntoOne(const std::string& firstSource, const std::string& secondSource);
/// "/s/lost+found/ was left out: /t/lost+found/ is the disk's own folder."
std::string IntoDisksOwnFolder(const std::string& sourceFolder, const std::string& targetFolder);
/// "Cannot write /t/l: the target's file system cannot hold symbolic links"
std::string CannotHoldLinks(const std::string& target);
/// "3 more symbolic links were not written: the target's file system cannot hold them."
std::string MoreLinksNotWritten(long long count);

/// The message of a refused run.
inline constexpr const char* kRunInProgress = "Another Quillmar run is in progress; this run did not start.";
/// "The run lock cannot be taken (open of /s/Quillmar.lock: Is a directory); this run did not
/// start."
std::string NoRunLock(const std::string& detail);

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

/// The folders a walk could not read, for a message: the first ones named and how many more.
/// {"/d/a/"}, 1 -> " (/d/a/)"; {"/d/a/", "/d/b/"}, 5 -> " (/d/a/, /d/b/ and 3 more)"; {}, 0 -> "".
std::string UnreadNote(const std::vector<std::string>& named, std::size_t count);

/// "Some folders of /d/ could not be read (/d/x/); their files were left out."
std::string NotReadInFull(const std::string& folder, const std::string& unreadNote);

/// True for the entries that make a command-line run fail: "Error: " and "... Failed: ".
bool IsFailure(const std::string& entry);

}  // namespace quillmar::entry
