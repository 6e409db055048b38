#include "LogEntries.h"

#include <string_view>

#include "FileQueries.h"

namespace quillmar::entry {

std::string FileWord(long long count) { return count == 1 ? " File" : " Files"; }

std::string TwoLines(const std::string& first, const std::string& second) { return first + kLineEnd + second; }

std::string Started(const std::string& title, const std::string& now) {
    return title + " - Started at " + now + kLineEnd;
}

std::string PairHeader(const std::string& actionName, const std::string& description, const std::string& source,
                       const std::string& target, const std::string& exclude) {
    std::string text = std::string(kLineEnd) + "Action: " + actionName + " " + description + kLineEnd + "Source: " +
                       source + kLineEnd;
    if (!target.empty()) text += "Target: " + target + kLineEnd;
    if (!exclude.empty()) text += "Exclude: " + exclude + kLineEnd;
    return text;
}

std::string Done(double writtenBytes, long long writtenCount, long long deletedCount, const std::string& now) {
    return std::string(kLineEnd) + "Done.  " + FormatSize(writtenBytes) + " written in " +
           std::to_string(writtenCount) + FileWord(writtenCount) + ", " + std::to_string(deletedCount) +
           FileWord(deletedCount) + " deleted. " + now + kLineEnd;
}

std::string Error(const std::string& message) { return kError + message; }

std::string DoesNotExist(const std::string& path) { return path + kDoesNotExist; }

std::string FolderBlocked(const std::string& path, bool isLink, bool isFile) {
    return path + (isLink ? " is a link" : isFile ? " is a file" : " is not a folder") + kFolderBlocked;
}

std::string FileBlocked(const std::string& path, bool isFolder) {
    return path + (isFolder ? " is a folder" : " is not a file") + kFileBlocked;
}

std::string CannotDo(const char* what, const std::string& path, const std::error_code& reason) {
    return std::string("Cannot ") + what + " " + path + ": " + reason.message();
}

std::string CannotJournal(const std::string& target, const std::string& detail) {
    return "Cannot keep the old contents of " + target + " safe (" + detail + "); it was not changed.";
}

std::string JournalKept(const std::string& target, const std::string& kept) {
    std::string text = target + " is not as an interrupted update left it, so it was left alone; ";
    if (kept.empty()) return text + "its journal could not be set aside.";
    return text + "its old contents are kept in " + kept + ".";
}

std::string JournalDamaged(const std::string& journal, const std::string& kept) {
    std::string text = "The journal " + journal + " cannot be read, so ";
    if (kept.empty()) return text + "it was left where it is.";
    return text + "it was set aside as " + kept + ".";
}

std::string PartnerMissing(const std::string& line, const char* partner) {
    return line + " has no \"" + partner + "\" line after it, so it was left out.";
}

std::string TakenSinceListed(const std::string& line, const std::string& path) {
    return line + " was left out: " + path + " is there now, and a new copy would take its place.";
}

std::string SourceNoLongerAFolder(const std::string& line, const std::string& source) {
    return line + " was left out: " + source + " is no longer the folder it was listed from.";
}

std::string NotAnAction(int number, const std::string& value, const std::string& source) {
    return "Action" + std::to_string(number) + "=" + value + " is not an action (0 to 9), so the pair " + source +
           " was not run.";
}

std::string CutShortPair(const std::string& line, const std::string& source) {
    return "The settings file ends inside the line " + line +
           " without a line end, so it may have been cut short; the pair " + source +
           " was not run. Check that line and end it.";
}

std::string JournalForeign(const std::string& journal, const std::string& kept) {
    std::string text = "The journal " + journal + " is not a regular file of this user, so it was not replayed; ";
    if (kept.empty()) return text + "it could not be set aside.";
    return text + "it was set aside as " + kept + ".";
}

std::string StateFolderForeign(const std::string& folder) {
    return "The state folder " + folder +
           " is not this user's own (another user owns it, or group or others may write in it), so no "
           "interrupted update was rolled back.";
}

std::string PastLogNotKept(const std::string& log, const std::string& folder, const std::string& detail) {
    return "The log of the last run, " + log + ", cannot be kept in " + folder + " (" + detail +
           "); this run's log takes its place.";
}

std::string NoRunLock(const std::string& detail) {
    return "The run lock cannot be taken (" + detail + "); this run did not start.";
}

std::string UnreadNote(const std::vector<std::string>& named, std::size_t count) {
    if (named.empty()) return {};
    std::string note = " (";
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (i > 0) note += ", ";
        note += named[i];
    }
    if (count > named.size()) note += " and " + std::to_string(count - named.size()) + " more";
    return note + ")";
}

std::string NotReadInFull(const std::string& folder, const std::string& unreadNote) {
    return "Some folders of " + folder + " could not be read" + unreadNote + "; their files were left out.";
}

std::string NoLog(const std::string& log, const std::string& detail) {
    return "The log " + log + " cannot be written (" + detail + "); this run keeps no log.";
}

std::string FoldedIntoOne(const std::string& firstSource, const std::string& secondSource) {
    return firstSource + " and " + secondSource +
           " are one name on the target, whose file system ignores letter case; " + secondSource +
           " was left out.";
}

std::string IntoDisksOwnFolder(const std::string& sourceFolder, const std::string& targetFolder) {
    return sourceFolder + " was left out: " + targetFolder + " is the disk's own folder.";
}

std::string CannotHoldLinks(const std::string& target) {
    return "Cannot write " + target + ": the target's file system cannot hold symbolic links";
}

std::string MoreLinksNotWritten(long long count) {
    return std::to_string(count) + (count == 1 ? " more symbolic link was" : " more symbolic links were") +
           " not written: the target's file system cannot hold them.";
}

std::string NotRecorded(const std::string& why) {
    return "Not Recorded: this run cannot be undone (" + why + ")";
}

bool IsFailure(const std::string& entry) {
    std::string_view e(entry);
    for (const char* prefix : {kError, kCopyFailed, kMoveFailed, kRenameFailed, kDeleteFailed, kNotUndone}) {
        if (e.substr(0, std::string_view(prefix).size()) == prefix) return true;
    }
    return false;
}

std::string MassRemoval(std::size_t removed, std::size_t files, const std::string& target) {
    return "This run would remove " + FormatNumber(static_cast<double>(removed), 0) + " of " +
           FormatNumber(static_cast<double>(files), 0) + " files from " + target + ".";
}

std::string MassRemovalRefused(std::size_t removed, std::size_t files, const std::string& target) {
    return "Nothing was done to " + target + ": this run would remove " +
           FormatNumber(static_cast<double>(removed), 0) + " of its " + FormatNumber(static_cast<double>(files), 0) +
           " files.";
}

}  // namespace quillmar::entry
