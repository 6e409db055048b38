// The two pattern languages. Both run in O(pattern x text) time: no pattern can stall a run.
#pragma once

#include <string_view>

namespace quillmar {

/// Exclude language: "*" any run (also none), "?" one character, "#" one digit, "[abc]",
/// "[a-z]" one character of the list, "[!list]" one not in it; letter case matters; the whole
/// text must match. "*.tmp" matches "/d/a.tmp"; "*/temp/" matches "/d/temp/".
bool MatchesExclude(std::string_view text, std::string_view pattern);

/// File-pattern comparison of a directory listing: "*" and "?" only, letter case ignored
/// (ASCII). "*.TXT" matches "a.txt".
bool MatchesFilePattern(std::string_view name, std::string_view pattern);

}  // namespace quillmar
