#pragma once

#include <array>
#include <string>

namespace quillmar {

// The numbers are the stored values and the positions in the action choice.
enum class SyncAction { Publish, Update, Sync, Refresh, Copy, CopyReplace, Move, MoveReplace, Rename, Delete };

inline constexpr int kActionCount = 10;
inline constexpr std::array<const char*, kActionCount> kActionNames = {
    "Publish", "Update", "Sync", "Refresh", "Copy", "Copy-Replace", "Move", "Move-Replace", "Rename", "Delete"};

inline bool IsValidAction(int action) { return action >= 0 && action < kActionCount; }
/// The action's name, "" outside 0 to 9.
inline std::string ActionName(int action) { return IsValidAction(action) ? kActionNames[action] : ""; }

}  // namespace quillmar
