#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pattern.h"

namespace quillmar {
namespace {

struct Case {
    std::string text;
    std::string pattern;
    bool matches;
};

TEST(Pattern, ExcludeLanguage) {
    const std::string eAcute = "\xc3\xa9";  // é, two bytes of UTF-8
    for (const Case& c : std::vector<Case>{
             // whole text, case matters, blanks count
             {"/d/a.tmp", "*.tmp", true},
             {"/d/a.tmp", "*.TMP", false},
             {"/d/a.bak", " *.bak", false},
             {"/d/a.txt", "a.txt", false},
             {"a.txt", "a.txt", true},
             {"/d/temp/", "*/temp/", true},
             {"/d/temp/x", "*/temp/", false},
             {"/d/attemp/", "*/temp/", false},
             // stars
             {"", "", true},
             {"a", "", false},
             {"", "*", true},
             {"abc", "a*", true},
             {"abc", "*c", true},
             {"abc", "*b", false},
             {"abcbc", "*bc", true},
             {"aXbXc", "a*b*c", true},
             {"ab", "a**b", true},
             {"mississippi", "m*iss*ppi", true},
             {"mississippi", "m*iss*ppx", false},
             // "?" takes one character, a UTF-8 sequence or a stray byte
             {"abc", "a?c", true},
             {"ac", "a?c", false},
             {"a" + eAcute + "c", "a?c", true},
             {"a" + eAcute + "c", "a??c", false},
             {"a\xff" "c", "a?c", true},
             {"a\xff" "c", "a\xff" "c", true},
             // "#" one digit
             {"x1", "x#", true},
             {"xa", "x#", false},
             {"x12", "x#", false},
             {"x12", "x##", true},
             // lists
             {"b", "[abc]", true},
             {"d", "[abc]", false},
             {"m", "[a-z]", true},
             {"M", "[a-z]", false},
             {"M", "[A-Z]", true},
             {"d", "[!abc]", true},
             {"a", "[!abc]", false},
             {"-", "[a-]", true},
             {"-", "[-a]", true},
             {"d", "[a-ce]", false},
             {"e", "[a-ce]", true},
             {"*", "[*]", true},
             {"x", "[*]", false},
             {"[", "[[]", true},
             {"#", "[#?]", true},
             {eAcute, "[\xc3\xa0-\xc3\xaa]", true},  // é in à-ê
             {"e", "[\xc3\xa0-\xc3\xaa]", false},
             {"z", "[z-a]", false},
             {"x", "[]", false},
             {"x", "[!]", true},
             {"", "[!]", false},
             {"/d/x1.log", "*/x[0-9].log", true},
             {"/d/xa.log", "*/x[!0-9].log", true},
             // a "[" without "]" is literal
             {"/d/x[1", "*[1", true},
             {"[", "[", true},
             {"a", "[a", false},
             {"[a", "[a", true},
             {"[!a", "[!a", true},
         }) {
        SCOPED_TRACE("text '" + c.text + "' pattern '" + c.pattern + "'");
        EXPECT_EQ(MatchesExclude(c.text, c.pattern), c.matches);
    }
}

TEST(Pattern, FilePatternComparison) {
    for (const Case& c : std::vector<Case>{
             {"a.txt", "*.TXT", true},
             {"A.TXT", "*.txt", true},
             {"a.txt", "*.doc", false},
             {"abc", "a?c", true},
             {"aBc", "A?C", true},
             {"a.txt", "*.*", true},
             {"abc", "*.*", false},
             {"report.doc", "*", true},
             {"", "*", true},
             {"a\xc3\xa9" "b", "a?b", true},
             // only "*" and "?" are special
             {"x#", "x#", true},
             {"x1", "x#", false},
             {"[a]", "[a]", true},
             {"a", "[a]", false},
             // letter case is folded for ASCII letters only
             {"\xc3\x89", "\xc3\xa9", false},
         }) {
        SCOPED_TRACE("name '" + c.text + "' pattern '" + c.pattern + "'");
        EXPECT_EQ(MatchesFilePattern(c.text, c.pattern), c.matches);
    }
}

// Backtracking on every star would take exponential time here.
TEST(Pattern, HostilePatternsFinish) {
    const std::string text(4000, 'a');
    EXPECT_FALSE(MatchesExclude(text, "*a*a*a*a*a*b"));
    EXPECT_FALSE(MatchesFilePattern(text, "*a*a*a*a*a*b"));
    std::string many;
    for (int i = 0; i < 500; ++i) many += "*a";
    EXPECT_FALSE(MatchesExclude(text, many + "b"));
    EXPECT_TRUE(MatchesExclude(text, many));
    EXPECT_FALSE(MatchesFilePattern(text, many + "?b"));
}

}  // namespace
}  // namespace quillmar
