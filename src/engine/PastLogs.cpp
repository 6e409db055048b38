#include "PastLogs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "LogEntries.h"
#include "Path.h"
#include "StateFolder.h"
#include "TreeOps.h"

namespace quillmar {
namespace {

constexpr std::size_t kStampLength = 16;  // "20261224T174823Z"
constexpr int kMaxCounter = 999;
constexpr std::uint32_t kPastLogMode = 0600;

std::string Stamp(std::int64_t when) {
    using namespace std::chrono;
    const sys_seconds at{seconds{when}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{at - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u" "T%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

bool AllDigits(const std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// "20261224T174823Z-001.log"
bool IsPastLogName(const std::string& name) {
    constexpr std::size_t length = kStampLength + 4 + 4;
    return name.size() == length && AllDigits(name, 0, 8) && name[8] == 'T' && AllDigits(name, 9, 15) &&
           name[15] == 'Z' && name[16] == '-' && AllDigits(name, 17, 20) && name.compare(20, 4, ".log") == 0;
}

int CounterOf(const std::string& name) { return std::stoi(name.substr(kStampLength + 1, 3)); }

// The folder for past logs, made when missing, and only ever the user's own.
std::string ReadyFolder(FileSystem& fs, const std::string& logFile, const std::string& folder) {
    const std::uint32_t user = fs.UserId();
    const std::string stateFolder = GetPath(logFile);
    if (!OwnStateFolder(fs, stateFolder, user))
        return entry::PastLogNotKept(logFile, folder, stateFolder + " is not this user's own folder");
    FileInfo info;
    if (!fs.Lstat(WithoutTrailingSeparators(folder), info)) {
        if (FsStatus s = fs.MakeFolder(WithoutTrailingSeparators(folder));
            !s && s.error != std::errc::file_exists)
            return entry::PastLogNotKept(logFile, folder, s.Describe());
        (void)fs.SetMode(WithoutTrailingSeparators(folder), 0700);
    }
    if (!OwnStateFolder(fs, folder, user))
        return entry::PastLogNotKept(logFile, folder, folder + " is not this user's own folder");
    // Logs name every file a run touched: no one else may even look in.
    if (fs.Lstat(WithoutTrailingSeparators(folder), info) && (info.mode & 077) != 0)
        (void)fs.SetMode(WithoutTrailingSeparators(folder), info.mode & 0700);
    return {};
}

}  // namespace

std::string PastLogsFolder(const std::string& logFile) {
    if (logFile.empty()) return {};
    return GetPath(logFile) + "runs" + kPathSeparator;
}

std::string PastLogName(std::int64_t when, int counter) {
    char number[8];
    std::snprintf(number, sizeof number, "-%03d", counter);
    return Stamp(when) + number + ".log";
}

std::vector<std::string> PastLogNames(FileSystem& fs, const std::string& folder) {
    std::vector<DirEntry> entries;
    std::vector<std::string> names;
    if (!fs.ListFolder(folder, entries)) return names;
    for (const DirEntry& e : entries) {
        if (!IsPastLogName(e.name)) continue;
        FileInfo info;
        if (fs.Lstat(folder + e.name, info) && info.type == FileType::Regular) names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string KeepPastLog(FileSystem& fs, const std::string& logFile, std::int64_t now) {
    if (logFile.empty()) return {};
    FileInfo log;
    if (!fs.Lstat(logFile, log) || log.type != FileType::Regular || log.size == 0) return {};
    const std::string folder = PastLogsFolder(logFile);
    if (std::string problem = ReadyFolder(fs, logFile, folder); !problem.empty()) return problem;

    std::vector<std::string> names = PastLogNames(fs, folder);
    // A name after every one there, even when the clock was set back since the last run, so
    // that the order of the names stays the order of the runs.
    std::string stamp = Stamp(now);
    int counter = 1;
    if (!names.empty() && names.back().compare(0, kStampLength, stamp) >= 0) {
        stamp = names.back().substr(0, kStampLength);
        counter = CounterOf(names.back()) + 1;
    }
    const std::string name = stamp + PastLogName(0, counter).substr(kStampLength);
    const std::string target = folder + name;
    FileInfo taken;
    // A rename would replace what stands there.
    if (counter > kMaxCounter || fs.Lstat(target, taken))
        return entry::PastLogNotKept(logFile, folder, target + " is taken");
    if (FsStatus s = fs.Rename(logFile, target); !s) return entry::PastLogNotKept(logFile, folder, s.Describe());
    if ((log.mode & 07777) != kPastLogMode) (void)fs.SetMode(target, kPastLogMode);
    names.push_back(name);

    for (std::size_t i = 0; i + kPastLogsKept < names.size(); ++i) {
        if (FsStatus s = fs.Unlink(folder + names[i]); !s)
            return entry::CannotDo("remove the old log", folder + names[i], s.error);
    }
    return {};
}

std::string NthLastLog(FileSystem& fs, const std::string& logFile, std::size_t n) {
    if (logFile.empty() || n == 0) return {};
    FileInfo info;
    if (n == 1) return fs.Lstat(logFile, info) && info.type == FileType::Regular ? logFile : std::string();
    const std::string folder = PastLogsFolder(logFile);
    std::vector<std::string> names = PastLogNames(fs, folder);
    if (n - 1 > names.size()) return {};
    return folder + names[names.size() - (n - 1)];
}

}  // namespace quillmar
