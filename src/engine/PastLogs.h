// The logs of past runs. The action log holds the last run only; before a run starts it
// afresh, the log it replaces moves to "runs/" beside it, under a name that sorts by time
// ("20261224T174823Z-001.log": the UTC second it was put aside, then a counter). The newest
// kPastLogsKept are kept, the oldest go first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileSystem.h"

namespace quillmar {

inline constexpr std::size_t kPastLogsKept = 20;

/// "runs/" beside the action log; "" without a log file. "/s/Q/Quillmar.log" -> "/s/Q/runs/".
std::string PastLogsFolder(const std::string& logFile);
/// The name of a past log: (1798134503, 1) -> "20261224T174823Z-001.log".
std::string PastLogName(std::int64_t when, int counter);
/// The past logs in folder, oldest first: regular files with names of PastLogName's form;
/// anything else there is left out (and left alone). Empty when the folder cannot be read.
std::vector<std::string> PastLogNames(FileSystem& fs, const std::string& folder);

/// Moves the action log to the past-logs folder (made owner-only when missing) before a run
/// replaces it, then removes the oldest past logs beyond kPastLogsKept. A missing or empty
/// log, or something other than a regular file in its place, is left to the log's writer.
/// Nothing passes through a link: the state folder and the past-logs folder must be real
/// folders of the user's own that no one else may write in. Returns "" when done, else the
/// text of the entry that says what failed (the log then stays where it is, to be replaced).
std::string KeepPastLog(FileSystem& fs, const std::string& logFile, std::int64_t now);

/// The log of the n-th last run: 1 the action log itself, 2 the newest past log, and so on;
/// "" when there is no such log.
std::string NthLastLog(FileSystem& fs, const std::string& logFile, std::size_t n);

}  // namespace quillmar
