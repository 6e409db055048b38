#include "Pattern.h"

#include <cstddef>

namespace quillmar {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

std::size_t MultiByteLen(std::string_view s, std::size_t i) {
    unsigned char b0 = Byte(s, i);
    std::size_t left = s.size() - i;
    auto cont = [&](std::size_t k) { return k < left && (Byte(s, i + k) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 1;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 1;
        unsigned char b1 = Byte(s, i + 1);
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F)) return 1;  // overlong, surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 1;
        unsigned char b1 = Byte(s, i + 1);
        if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 > 0x8F)) return 1;  // overlong, too large
        return 4;
    }
    return 1;
}

// Length of the character at s[i]: a well-formed UTF-8 sequence, else the single byte.
inline std::size_t CharLen(std::string_view s, std::size_t i) {
    return Byte(s, i) < 0x80 ? 1 : MultiByteLen(s, i);
}

// The code point of the character at s[i] of length len. A stray byte b reads as U+DC00 + b,
// a value no well-formed sequence decodes to, so it equals only itself.
char32_t CodeOf(std::string_view s, std::size_t i, std::size_t len) {
    unsigned char b0 = Byte(s, i);
    if (len == 1) return b0 < 0x80 ? b0 : 0xDC00u + b0;
    char32_t code = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) code = (code << 6) | (Byte(s, i + k) & 0x3F);
    return code;
}

// Position of the "]" that closes the list opened at pattern[p], or kNone.
std::size_t ListEnd(std::string_view pattern, std::size_t p) {
    std::size_t start = p + 1;
    if (start < pattern.size() && pattern[start] == '!') ++start;
    return pattern.find(']', start);
}

// Whether code is in the list body (the text between "[" and "]").
bool InList(std::string_view body, char32_t code) {
    bool negate = !body.empty() && body.front() == '!';
    if (negate) body.remove_prefix(1);
    bool found = false;
    for (std::size_t i = 0; i < body.size() && !found;) {
        std::size_t len = CharLen(body, i);
        char32_t low = CodeOf(body, i, len);
        i += len;
        if (i + 1 < body.size() && body[i] == '-') {
            std::size_t highLen = CharLen(body, i + 1);
            char32_t high = CodeOf(body, i + 1, highLen);
            i += 1 + highLen;
            found = low <= code && code <= high;
        } else {
            found = low == code;
        }
    }
    return found != negate;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An ASCII byte is always a character of its own: it never occurs inside a UTF-8 sequence.
bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Each token type matches one non-star token at pattern[p] against the character at text[t]
// and sets the lengths both sides consume. NextStart gives the first position at or after t
// where the token at pattern[p] can match, or kNone, so a star skips ahead in one step.
struct ExcludeToken {
    static bool Plain(char c) { return IsAscii(c) && c != '?' && c != '#' && c != '['; }

    bool Match(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t, std::size_t& patternLen,
               std::size_t& textLen) const {
        char c = pattern[p];
        if (Plain(c)) {
            patternLen = textLen = 1;
            return text[t] == c;
        }
        if (c == '?') {
            patternLen = 1;
            textLen = CharLen(text, t);
            return true;
        }
        if (c == '#') {
            patternLen = textLen = 1;
            return text[t] >= '0' && text[t] <= '9';
        }
        textLen = CharLen(text, t);
        if (c == '[') {
            std::size_t close = ListEnd(pattern, p);
            if (close != kNone) {
                patternLen = close - p + 1;
                return InList(pattern.substr(p + 1, close - p - 1), CodeOf(text, t, textLen));
            }
            // No closing "]": the "[" stands for itself.
        }
        patternLen = CharLen(pattern, p);
        return patternLen == textLen && pattern.compare(p, patternLen, text, t, textLen) == 0;
    }

    std::size_t NextStart(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t) const {
        return Plain(pattern[p]) ? text.find(pattern[p], t) : t;
    }
};

struct FilePatternToken {
    bool Match(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t, std::size_t& patternLen,
               std::size_t& textLen) const {
        char c = pattern[p];
        if (c == '?') {
            patternLen = 1;
            textLen = CharLen(text, t);
            return true;
        }
        if (IsAscii(c)) {
            patternLen = textLen = 1;
            return FoldAscii(text[t]) == FoldAscii(c);
        }
        textLen = CharLen(text, t);
        patternLen = CharLen(pattern, p);
        return patternLen == textLen && pattern.compare(p, patternLen, text, t, textLen) == 0;
    }

    std::size_t NextStart(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t) const {
        char c = pattern[p];
        if (c == '?' || !IsAscii(c)) return t;
        char folded = FoldAscii(c);
        for (; t < text.size(); ++t) {
            if (FoldAscii(text[t]) == folded) return t;
        }
        return kNone;
    }
};

// Greedy matching with a restart at the last star: every token but "*" takes exactly one
// character, so on a mismatch only the last star needs to take one more. Each restart moves
// the star's start at least one character on, which bounds the work by pattern x text.
template <class Token>
bool GreedyMatch(std::string_view text, std::string_view pattern, Token token) {
    std::size_t t = 0, p = 0;
    std::size_t starP = kNone, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*') ++p;
            if (p == pattern.size()) return true;  // a trailing star takes the rest
            starP = p;
            starT = token.NextStart(pattern, p, text, t);
            if (starT == kNone) return false;
            t = starT;
            continue;
        }
        std::size_t patternLen = 0, textLen = 0;
        if (p < pattern.size() && token.Match(pattern, p, text, t, patternLen, textLen)) {
            p += patternLen;
            t += textLen;
            continue;
        }
        if (starP == kNone) return false;
        starT += CharLen(text, starT);
        if (starT < text.size()) {
            starT = token.NextStart(pattern, starP, text, starT);
            if (starT == kNone) return false;
        }
        t = starT;
        p = starP;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The plain characters after the last star ("*.tmp" -> ".tmp"), or nothing when that part holds
// a token other than a literal. Text that matches must end with exactly these bytes, which
// rejects most paths without walking them. A "]" among them could close a list around the
// star itself ("[*]"), so it makes the tail unusable too.
bool LiteralTail(std::string_view pattern, std::string_view specials, std::string_view& tail) {
    std::size_t star = pattern.rfind('*');
    if (star == kNone) return false;
    tail = pattern.substr(star + 1);
    return tail.find_first_of(specials) == kNone;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (FoldAscii(a[k]) != FoldAscii(b[k])) return false;
    }
    return true;
}

}  // namespace

bool MatchesExclude(std::string_view text, std::string_view pattern) {
    std::string_view tail;
    if (LiteralTail(pattern, "?#[]", tail) &&
        (text.size() < tail.size() || text.substr(text.size() - tail.size()) != tail))
        return false;
    return GreedyMatch(text, pattern, ExcludeToken{});
}

bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
    std::string_view tail;
    if (LiteralTail(pattern, "?", tail) &&
        (name.size() < tail.size() || !EqualFoldAscii(name.substr(name.size() - tail.size()), tail)))
        return false;
    return GreedyMatch(name, pattern, FilePatternToken{});
}

}  // namespace quillmar
