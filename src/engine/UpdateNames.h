// Names the file actions work out: ASCII case-blind comparison of names and paths, and the
// name under which an old target is kept aside while its new copy is written.
#pragma once

#include <string>
#include <string_view>

#include "FileSystem.h"

namespace quillmar {

/// True when a and b are equal with ASCII letters compared without regard to case.
bool SameIgnoringCase(std::string_view a, std::string_view b);
/// True when text begins with prefix, ASCII letters compared without regard to case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
/// The part after the last separator: "/data/a.txt" -> "a.txt"; "/data/" -> "".
std::string_view NamePart(std::string_view path);

/// target + ".Quillmar" + n: "/t/a.txt" -> "/t/a.txt.Quillmar1". A file name may have at most
/// 255 bytes; when the suffix would push the name past 245 (room for the trash's ".trashinfo"),
/// the name is cut short (at a UTF-8 character boundary) and keeps ".Quillmar" + n, so the
/// set-aside can always be made, trashed later, and still tells what it is.
std::string AsideName(const std::string& target, unsigned long n);
/// The first AsideName, n = 1, 2, ..., under which nothing exists; "" when none can be told
/// free (a folder that cannot be read, say).
std::string FreeAsideName(FileSystem& fs, const std::string& target);

}  // namespace quillmar
