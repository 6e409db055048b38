// Small questions about one file, and the size text of the run display.
#pragma once

#include <cstdint>
#include <string>

#include "FileSystem.h"

namespace quillmar {

/// True for a regular file or a link (a broken link too); false for a folder, anything else
/// and a missing path.
bool FileExists(FileSystem& fs, const Path& path);
/// The length of a file or a link (its own length); 0 when the query fails. 64-bit, no wrap.
std::uint64_t GetFileSize(FileSystem& fs, const Path& path);
/// True when path (with or without a trailing separator) names a folder, links followed.
/// The current directory is never touched.
bool FolderExists(FileSystem& fs, const Path& path);
/// Modification time in whole seconds (of the link itself for a link); 0 when it fails.
std::int64_t GetFileDate(FileSystem& fs, const Path& path);
/// Gives path the access and modification time `when` (whole seconds); the file system's answer.
FsStatus SetFileDate(FileSystem& fs, const Path& path, std::int64_t when);
/// Read-only means the owner's write permission is missing (files and folders alike).
bool IsReadOnly(FileSystem& fs, const Path& path);
/// Adds the owner's write bit, leaving every other bit alone ("clear the attributes").
void ClearReadOnly(FileSystem& fs, const Path& path);

/// 0 -> "0 bytes"; 1024 -> "1,024 bytes"; 1536 -> "1.5KB"; 1048576 -> "1,024.0KB";
/// 3221225472 -> "3.00GB". Separators come from LC_NUMERIC, "," and "." where it has none.
std::string FormatSize(double bytes);
/// What FormatSize's text depends on: the unit and the rounded digits. Two byte counts with
/// equal keys read the same, so a display can leave a count alone whose text cannot have
/// changed instead of formatting it again.
struct SizeTextKey {
    int unit = -1;  // -1: no text yet
    double digits = 0;
    bool operator==(const SizeTextKey&) const = default;
};
SizeTextKey FormatSizeKey(double bytes);
/// A number in the pattern "#,##0" (decimals 0), "#,##0.0" (1) or "#,##0.00" (2).
std::string FormatNumber(double value, int decimals);

}  // namespace quillmar
