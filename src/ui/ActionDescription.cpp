#include "ActionDescription.h"

#include "SyncAction.h"

namespace quillmar {

std::string GetActionDescription(int action) {
    static const char* const kFirstLines[kActionCount] = {
        "Update existing files and copy new files from 'Source' to 'Target' path.",
        "Update only the files in 'Target' path that exist in 'Source' path.",
        "Update existing files and copy new files from 'Source' to 'Target' path.",
        "Update existing files and copy new files from 'Source' to 'Target' path.",
        "Copy files from 'Source' to 'Target' path.",
        "Copy files from 'Source' to 'Target' path.",
        "Move files from 'Source' to 'Target' path.",
        "Move files from 'Source' to 'Target' path.",
        "Rename files from 'Source' to 'Target' name.",
        "Delete files from 'Source' and 'Target' paths.",
    };
    static const char* const kSecondLines[kActionCount] = {
        nullptr,
        "Do not create new files.",
        "Restore to 'Source' additional files and folders from 'Target' path.",
        "Remove from 'Target' additional files and folders.",
        "Rename copied file if the name exists in the 'Target' path.",
        "Replace existing files in 'Target' path.",
        "Rename moved file if the name exists in the 'Target' path.",
        "Replace existing files in 'Target' path.",
        nullptr,
        "Use for clean-up of temporary files or folders.",
    };
    if (!IsValidAction(action)) return {};
    std::string text = kFirstLines[action];
    if (kSecondLines[action]) text += std::string("\r\n") + kSecondLines[action];
    return text;
}

}  // namespace quillmar
