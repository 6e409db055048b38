#pragma once

#include "FileSystem.h"

namespace quillmar {

class Leftovers;

// Deletion with undo: the item goes where the desktop can restore it from.
class Trash {
public:
    virtual ~Trash() = default;
    // Moves a file, link or whole folder to the trash; where no trash can take it, the item
    // is deleted for good. Fails without changing anything when neither works.
    virtual FsStatus MoveToTrash(const Path& path) = 0;
    // The folder that holds the user's own trash, wherever it is; "" when there is none. No
    // pair ever lists it.
    virtual Path HomeFolder() const { return {}; }

    /// Where the info files the trash writes beside an item are noted before they are made,
    /// so that a run killed in between leaves none behind (none: not noted).
    void SetLeftovers(Leftovers* leftovers) { m_leftovers = leftovers; }

protected:
    Leftovers* m_leftovers = nullptr;
};

}  // namespace quillmar
