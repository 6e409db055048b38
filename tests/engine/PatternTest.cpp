#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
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
             {"/d/x*]", "*[*]]", true},
             {"/d/x.tmp", "*[.]tmp", true},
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

// A plain recursive matcher over ASCII text, slow but obviously right, to check the fast
// paths (skipping ahead after a star, the literal tail) against.
class ReferenceMatcher {
public:
    ReferenceMatcher(std::string text, std::string pattern, bool filePattern)
        : m_text(std::move(text)), m_pattern(std::move(pattern)), m_filePattern(filePattern) {}
    bool Matches() { return At(0, 0); }

private:
    static char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
    static bool InList(std::string body, char c) {
        bool negate = !body.empty() && body[0] == '!';
        if (negate) body.erase(0, 1);
        bool found = false;
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (i + 2 < body.size() && body[i + 1] == '-') {
                found |= body[i] <= c && c <= body[i + 2];
                i += 2;
            } else {
                found |= body[i] == c;
            }
        }
        return found != negate;
    }
    bool At(std::size_t t, std::size_t p) {
        auto key = std::make_pair(t, p);
        if (auto it = m_memo.find(key); it != m_memo.end()) return it->second;
        bool r;
        const std::string& x = m_text;
        const std::string& q = m_pattern;
        if (p == q.size()) r = t == x.size();
        else if (q[p] == '*') r = At(t, p + 1) || (t < x.size() && At(t + 1, p));
        else if (t == x.size()) r = false;
        else if (q[p] == '?') r = At(t + 1, p + 1);
        else if (m_filePattern) r = Fold(x[t]) == Fold(q[p]) && At(t + 1, p + 1);
        else if (q[p] == '#') r = x[t] >= '0' && x[t] <= '9' && At(t + 1, p + 1);
        else if (q[p] == '[') {
            std::size_t start = p + 1 < q.size() && q[p + 1] == '!' ? p + 2 : p + 1;
            std::size_t close = q.find(']', start);
            if (close == std::string::npos) r = x[t] == '[' && At(t + 1, p + 1);
            else r = InList(q.substr(p + 1, close - p - 1), x[t]) && At(t + 1, close + 1);
        } else {
            r = x[t] == q[p] && At(t + 1, p + 1);
        }
        return m_memo[key] = r;
    }

    std::string m_text, m_pattern;
    bool m_filePattern;
    std::map<std::pair<std::size_t, std::size_t>, bool> m_memo;
};

TEST(Pattern, AgreesWithAPlainRecursiveMatcher) {
    std::mt19937 random(7);
    const std::string textChars = "ab1/.-]A[", patternChars = "ab1/.*?#[]!-A";
    auto draw = [&](const std::string& from, std::size_t maxLen) {
        std::string out(random() % (maxLen + 1), ' ');
        for (char& c : out) c = from[random() % from.size()];
        return out;
    };
    int mismatches = 0;
    for (int i = 0; i < 100000 && mismatches < 5; ++i) {
        std::string text = draw(textChars, 12), pattern = draw(patternChars, 8);
        bool filePattern = i % 2 == 1;
        bool want = ReferenceMatcher(text, pattern, filePattern).Matches();
        bool got = filePattern ? MatchesFilePattern(text, pattern) : MatchesExclude(text, pattern);
        if (want != got) {
            ++mismatches;
            ADD_FAILURE() << (filePattern ? "file pattern '" : "exclude '") << pattern << "' on '" << text
                          << "': want " << want;
        }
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
