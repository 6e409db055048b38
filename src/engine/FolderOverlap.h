// Whether a pair's two folders are one, or one inside the other: by their text and by the
// objects they name, so that neither a link nor a bind mount can hide that a target is its
// source.
#pragma once

#include <string>

#include "FileSystem.h"

namespace quillmar {

enum class FolderRelation { Apart, Same, Nested };

/// How folders a and b relate. Same: equal texts (after "." and ".." and doubled separators,
/// letter case ignored), or the same device and inode (links at a and b followed). Nested: one
/// text begins with the other's, or an ancestor of one (found by "..", so links and mounts are
/// seen through) is the other, or the two trees show one folder of a device (PlacesShown: a bind
/// mount of a subfolder of the other, or a mount below one of a folder of the other). A folder
/// that does not exist yet counts as lying in its nearest existing ancestor.
/// Nested folders that `exclude` keeps apart are Apart: b lies in a, and b, or a folder between
/// the two, matches one of its patterns, so a's listing never reaches b (source /d/, target
/// /d/backup/, exclude "*/backup/"). Never the other way round: a run writes into the target
/// at the source's own names, which the target's listing does not choose, so a source inside
/// its target is overwritten by its own subfolders whatever the target's listing leaves out.
FolderRelation RelateFolders(FileSystem& fs, const std::string& a, const std::string& b, const std::string& exclude);

/// True when the two paths name one object: one device and inode, the last link of `b`
/// followed or not. Missing paths are never the same.
bool SameObject(FileSystem& fs, const std::string& a, const std::string& b);

}  // namespace quillmar
