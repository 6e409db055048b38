// The list window as the run frame and the action log see it.
#pragma once

#include <string>

namespace quillmar {

class PreviewList {
public:
    virtual ~PreviewList() = default;
    // From now on its lines are actions, not pairs.
    virtual void SetPreviewMode(bool preview) = 0;
    virtual void AddLine(const std::string& text, bool checked) = 0;
    virtual void SetTitle(const std::string& title) = 0;
};

// Creates, shows and closes the list window of a preview run (the main window's PreviewForm).
class PreviewHost {
public:
    virtual ~PreviewHost() = default;
    // Creates a fresh list window as PreviewForm, replacing the reference to any other.
    virtual void CreatePreviewList() = 0;
    // The current PreviewForm, or nullptr.
    virtual PreviewList* CurrentPreviewList() = 0;
    // Shows PreviewForm modally and returns when it is closed. A run started from it may
    // close it (and drop PreviewForm) before this returns.
    virtual void ShowPreviewListModal() = 0;
    // Closes PreviewForm when one exists and drops it.
    virtual void ClosePreviewList() = 0;
};

}  // namespace quillmar
