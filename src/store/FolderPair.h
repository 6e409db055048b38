#pragma once

#include <QString>

namespace quillmar {

// One stored pair, fields named after their key stems.
struct FolderPair {
    QString Source;
    QString Target;
    QString Exclude;
    QString Description;
    int Action = 0;       // a SyncAction number
    int UpdateNewer = 1;  // check state
    int ReadOnly = 0;     // check state
    bool Select = true;
};

// The largest number of pairs: list positions are 16-bit signed.
inline constexpr int kMaxPairs = 32767;

}  // namespace quillmar
