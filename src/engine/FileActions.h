// What happens to one file: the chunked compare-and-copy of the four synchronising actions,
// and the six direct actions with their comparison and read-only rule.
#pragma once

#include <cstdint>
#include <string>

#include "ActionLog.h"
#include "ShellOps.h"
#include "SyncContext.h"

namespace quillmar {

enum class CompareResult { Identical, TargetNewer, Different };

inline constexpr std::size_t kChunkSize = 51200;

class FileActions {
public:
    FileActions(SyncContext& context, ActionLog& log, ShellOps& shell)
        : m_context(context), m_log(log), m_shell(shell) {}

    /// Brings target up to date with source, rewriting only the 51,200-byte chunks that differ.
    void UpdateFile(const std::string& source, const std::string& target, bool logFullPath);
    /// Applies one action (0 to 9; -1 for the selected one, written back) to one file.
    void DoAction(const std::string& source, const std::string& target, bool logFullPath, int& action);
    void DoAction(const std::string& source, const std::string& target, bool logFullPath, int&& action) {
        int a = action;
        DoAction(source, target, logFullPath, a);
    }
    CompareResult CompareFiles(const std::string& source, const std::string& target);
    void AddSkipped(double bytes);
    void AddWritten(const std::string& path);
    void LogCopied(const std::string& source, const std::string& target);
    void LogMoved(const std::string& source, const std::string& target);
    void DeleteAndLog(const std::string& path);

private:
    SyncContext& m_context;
    ActionLog& m_log;
    ShellOps& m_shell;
};

/// The time-remaining text: "" below 5 s, "59 Secs Remaining", "1 Mins 1 Secs Remaining",
/// "1 Hours 2 Mins Remaining".
std::string TimeRemainingText(double remaining);

}  // namespace quillmar
