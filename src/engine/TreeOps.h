// Copying, moving and removing whole items (a file, a link or a folder with everything below
// it) through the FileSystem interface. Links are always handled as links, never followed.
#pragma once

#include "FileSystem.h"

namespace quillmar {

class Leftovers;

/// Copies source to destination, which names the new item itself. A file keeps its bytes, its
/// permission bits and its modification time; a link is recreated with the same target text and
/// modification time; a folder is copied with its contents (merged into an existing folder).
/// An existing destination file or link is replaced. Each file is written through
/// NewFileWriter (a temporary name in the destination folder, noted in leftovers, renamed into
/// place only when complete), so a failure leaves nothing under the destination name and no
/// temporary behind. A new folder is built under a temporary name too and removed again when
/// any part of it fails. FIFOs, sockets and
/// devices are not copied (ENOTSUP). Returns the first failure; the copy of a folder goes on
/// past a failing entry.
FsStatus CopyTree(FileSystem& fs, const Path& source, const Path& destination, Leftovers* leftovers = nullptr);

/// Renames source to destination. Across file systems, copies it (as CopyTree) and removes the
/// source only after the whole copy succeeded, the copy has the source's size, and nothing below
/// the source changed its size, modification time or change time during the copy (else
/// ECANCELED, and both stay). A folder
/// moved onto an existing folder is merged into it. The source is never removed when the copy
/// failed.
FsStatus MoveTree(FileSystem& fs, const Path& source, const Path& destination, Leftovers* leftovers = nullptr);

/// Removes path: a file or link is unlinked (what a link points to is never touched); a folder
/// is removed with its contents. Does not descend into another file system mounted below path
/// (EXDEV). Goes on past failures and returns the first one.
FsStatus RemoveTree(FileSystem& fs, const Path& path);

/// The path without trailing separators ("/" stays "/").
Path WithoutTrailingSeparators(const Path& path);

/// text with control characters (newlines, tabs, ...) shown as '?', so that a message about a
/// path always stays on one line.
std::string OneLine(std::string text);

}  // namespace quillmar
