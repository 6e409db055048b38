// What a run reads from the main window at the moment it needs it (never cached): the four
// boxes, the action choice and the two option boxes; and where a run stores its pair.
#pragma once

#include <optional>
#include <string>

#include "SyncAction.h"

namespace quillmar {

class PairInputs {
public:
    virtual ~PairInputs() = default;
    virtual std::string SourceText() = 0;
    virtual std::string TargetText() = 0;
    virtual std::string ExcludeText() = 0;
    virtual std::string DescriptionText() = 0;
    // The action chosen; nothing when none is selected.
    virtual std::optional<SyncAction> SelectedSyncAction() = 0;
    // Check values of chkUpdateByDate and chkReadOnly (0 or 1).
    virtual int UpdateByDate() = 0;
    virtual int ReadOnlyAllowed() = 0;
    // Adds the pair to the pair list, or gives an existing one the current action and options.
    virtual void StorePair(const std::string& source, const std::string& target, const std::string& exclude,
                           const std::string& description) = 0;
};

}  // namespace quillmar
