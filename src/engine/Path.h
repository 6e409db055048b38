// Taking paths apart. Paths are byte strings; the separator is kPathSeparator.
#pragma once

#include <string>
#include <string_view>

namespace quillmar {

inline constexpr char kPathSeparator = '/';

/// "/data" -> "/data/"; "/data/" stays; "" -> "/".
std::string AddBackslash(std::string_view text);
/// "/data/report.doc" -> "/data/"; "report.doc" -> "".
std::string GetPath(std::string_view text);
/// "/data/report.doc" -> "report.doc"; "/data/" -> ""; "report.doc" -> "".
std::string GetFileName(std::string_view text);
/// A path is absolute when it begins with the separator.
bool IsAbsolutePath(std::string_view text);
/// True when text ends with the separator.
bool EndsWithSeparator(std::string_view text);

}  // namespace quillmar
