// The two pattern languages. Both run in O(pattern x text) time: no pattern can stall a run.
//
// A "character" is one well-formed UTF-8 sequence, or a single byte where the bytes are not
// valid UTF-8, so "?" matches "é" as one character and a name with stray bytes still matches
// byte for byte.
#pragma once

#include <string_view>

namespace quillmar {

/// Exclude language: "*" any run (also none), "?" one character, "#" one digit, "[abc]",
/// "[a-z]" one character of the list, "[!list]" one not in it; every other character matches
/// itself; letter case matters; the whole text must match.
///   "*.tmp" matches "/d/a.tmp"; "*/temp/" matches "/d/temp/"; "a.txt" never matches "/d/a.txt".
/// Lists: the list runs to the first "]" after "[" (or "[!"); inside it "*", "?", "#" and "["
/// stand for themselves, a "-" first or last is literal, ranges compare code points and a
/// reversed range ("[z-a]") holds nothing. "[]" matches no character, "[!]" any one.
/// A "[" with no "]" after it is an ordinary character: "*[1" matches "/d/x[1".
/// An empty pattern matches only the empty text.
bool MatchesExclude(std::string_view text, std::string_view pattern);

/// File-pattern comparison of a directory listing: "*" and "?" only, every other character
/// itself, ASCII letter case ignored; the whole name must match.
///   "*.TXT" matches "a.txt"; "a?c" matches "abc"; "*.*" needs a dot.
bool MatchesFilePattern(std::string_view name, std::string_view pattern);

}  // namespace quillmar
