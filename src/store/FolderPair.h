#pragma once

#include <QString>

namespace quillmar {

// One stored pair, fields named after their key stems.
struct FolderPair {
    QString Source;
    QString Target;
    QString Exclude;
    QString Description;
    int Action = 0;       // a SyncAction number; -1 when the stored value is none
    int UpdateNewer = 1;  // check state
    int ReadOnly = 0;     // check state
    bool Select = true;
    // The stored "Action" value when it is not an action (0 to 9), kept so that it is written
    // back as it was read; empty for a valid action.
    QString ActionText = QString();
};

/// The caption of the UpdateNewer option's box (chkUpdateByDate), also quoted by the
/// command-line help.
inline constexpr const char* kUpdateByDateCaption =
    "Do not update if the target file is newer than source file";

// The largest number of pairs: list positions are 16-bit signed.
inline constexpr int kMaxPairs = 32767;

}  // namespace quillmar
