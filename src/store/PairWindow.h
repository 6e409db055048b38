// The main window as the pair store sees it: the four boxes, the action choice, the two option
// boxes and the source list's selection. The main window implements it; tests fake it.
#pragma once

#include <QString>

namespace quillmar {

class PairWindow {
public:
    virtual ~PairWindow() = default;
    // Box 0 source, 1 target, 2 exclude, 3 description.
    virtual QString BoxText(int box) const = 0;
    // A change the window handles as an edit unless DontClearLabels is set.
    virtual void SetBoxText(int box, const QString& text) = 0;
    virtual int SelectedAction() const = 0;
    virtual void SetSelectedAction(int action) = 0;  // fails silently outside 0 to 9
    virtual int UpdateByDate() const = 0;
    virtual void SetUpdateByDate(int state) = 0;  // stores nothing
    virtual int ReadOnlyAllowed() const = 0;
    virtual void SetReadOnlyAllowed(int state) = 0;  // stores nothing
    // The source list's selected position, -1 for none.
    virtual int SelectedPair() const = 0;
    // Selects a position in the source list, which shows that pair (-1 clears the selection).
    virtual void SelectPair(int position) = 0;
    // The list was read again from the file: show the pair now at position (-1: the pair shown
    // before is no longer stored). Called with DontClearLabels set.
    virtual void PairListReloaded(int position) { SelectPair(position); }
    // Closes the two files of a copy in progress, if any.
    virtual void CloseCopyFiles() {}
};

}  // namespace quillmar
