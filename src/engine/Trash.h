#pragma once

#include <memory>

#include "FileSystem.h"

namespace quillmar {

class Leftovers;

// How an item left: into the trash, or deleted for good where its mount has no trash and
// none can be made.
enum class TrashOutcome { Trashed, DeletedForGood };

// What a trash made ahead for one item it is about to take (its info file) while the item
// itself has not moved. Dropped unused, it takes away what it made.
class TrashPreparation {
public:
    virtual ~TrashPreparation() = default;
};

// Deletion with undo: the item goes where the desktop can restore it from.
class Trash {
public:
    virtual ~Trash() = default;
    // Moves a file, link or whole folder to the trash, where it is listed (and restored) under
    // the name originalPath has ("" for path itself: a set-aside "a.txt.Quillmar1" goes in as
    // "a.txt"). Only where the item's mount has no trash and none can be made is the item
    // deleted for good (outcome says so). A failure that may pass (no space, an I/O error, a
    // trash that cannot be written just now) changes nothing and is returned.
    virtual FsStatus MoveToTrash(const Path& path, const Path& originalPath, TrashOutcome& outcome) = 0;
    FsStatus MoveToTrash(const Path& path) {
        TrashOutcome outcome;
        return MoveToTrash(path, {}, outcome);
    }
    /// True when Prepare may be called from worker threads while the main loop moves items.
    virtual bool PreparesAhead() const { return false; }
    /// Makes ahead what moving path needs besides the move itself (its info file, noted as a
    /// leftover before it is made), so that the move left to do is one rename. Nothing moves.
    /// item is what Lstat of path gave the caller just before. Null where nothing is prepared
    /// (the trash for path's file system is not known yet, a failure): the move then does it all.
    virtual std::unique_ptr<TrashPreparation> Prepare(const Path& path, const FileInfo& item) {
        (void)path;
        (void)item;
        return nullptr;
    }
    /// MoveToTrash with what Prepare made for path: used while it still fits the item (item is
    /// what Lstat of path gave the caller just before) and its trash, else dropped, and the move
    /// does it all. Fails, and says, as MoveToTrash does.
    virtual FsStatus MovePrepared(const Path& path, const FileInfo& item,
                                  std::unique_ptr<TrashPreparation> prepared, TrashOutcome& outcome) {
        (void)item;
        prepared.reset();
        return MoveToTrash(path, {}, outcome);
    }
    // The folder that holds the user's own trash, wherever it is; "" when there is none. No
    // pair ever lists it.
    virtual Path HomeFolder() const { return {}; }
    // While kept (the span of one run), the trash may remember what it found out for a folder
    // and a file system instead of looking again for every item; false forgets it all, so that
    // outside a run every item is decided afresh.
    virtual void KeepDecisions(bool keep) { (void)keep; }

    /// Where the info files the trash writes beside an item are noted before they are made,
    /// so that a run killed in between leaves none behind (none: not noted).
    void SetLeftovers(Leftovers* leftovers) { m_leftovers = leftovers; }

protected:
    Leftovers* m_leftovers = nullptr;
};

}  // namespace quillmar
