#pragma once

#include <array>
#include <optional>
#include <string>

namespace quillmar {

// The numbers are the stored values and the positions in the action choice.
enum class SyncAction { Publish, Update, Sync, Refresh, Copy, CopyReplace, Move, MoveReplace, Rename, Delete };

inline constexpr int kActionCount = 10;
inline constexpr std::array<const char*, kActionCount> kActionNames = {
    "Publish", "Update", "Sync", "Refresh", "Copy", "Copy-Replace", "Move", "Move-Replace", "Rename", "Delete"};

inline bool IsValidAction(int action) { return action >= 0 && action < kActionCount; }
/// The stored number (the position in the action choice) as an action: 4 -> Copy; nothing
/// outside 0 to 9 (-1, no action selected).
inline std::optional<SyncAction> ActionFromNumber(int number) {
    if (!IsValidAction(number)) return std::nullopt;
    return static_cast<SyncAction>(number);
}
/// The action's stored number: Copy -> 4.
constexpr int ActionNumber(SyncAction action) { return static_cast<int>(action); }
/// The action's name, "" outside 0 to 9.
inline std::string ActionName(int action) { return IsValidAction(action) ? kActionNames[action] : ""; }
/// The action's name: CopyReplace -> "Copy-Replace"; "" for none.
inline std::string ActionName(std::optional<SyncAction> action) {
    return action ? kActionNames[ActionNumber(*action)] : "";
}

}  // namespace quillmar
