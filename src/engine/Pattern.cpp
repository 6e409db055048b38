#include "Pattern.h"

#include <cstddef>

namespace quillmar {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Length of the character at s[i]: a well-formed UTF-8 sequence, else the single byte.
std::size_t CharLen(std::string_view s, std::size_t i) {
    unsigned char b0 = Byte(s, i);
    if (b0 < 0x80) return 1;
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

// Matches one non-star token at pattern[p] against the character at text[t]; sets the
// lengths both sides consume.
struct ExcludeToken {
    bool operator()(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t,
                    std::size_t& patternLen, std::size_t& textLen) const {
        textLen = CharLen(text, t);
        char c = pattern[p];
        if (c == '?') {
            patternLen = 1;
            return true;
        }
        if (c == '#') {
            patternLen = 1;
            return textLen == 1 && text[t] >= '0' && text[t] <= '9';
        }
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
};

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct FilePatternToken {
    bool operator()(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t,
                    std::size_t& patternLen, std::size_t& textLen) const {
        textLen = CharLen(text, t);
        if (pattern[p] == '?') {
            patternLen = 1;
            return true;
        }
        patternLen = CharLen(pattern, p);
        if (patternLen != textLen) return false;
        for (std::size_t k = 0; k < patternLen; ++k) {
            if (FoldAscii(pattern[p + k]) != FoldAscii(text[t + k])) return false;
        }
        return true;
    }
};

// Greedy matching with a restart at the last star: every token but "*" takes exactly one
// character, so on a mismatch only the last star needs to take one more. Each restart moves
// the star's start one character on, which bounds the work by pattern x text.
template <class Token>
bool GreedyMatch(std::string_view text, std::string_view pattern, Token token) {
    std::size_t t = 0, p = 0;
    std::size_t starP = kNone, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*') ++p;
            if (p == pattern.size()) return true;  // a trailing star takes the rest
            starP = p;
            starT = t;
            continue;
        }
        std::size_t patternLen = 0, textLen = 0;
        if (p < pattern.size() && token(pattern, p, text, t, patternLen, textLen)) {
            p += patternLen;
            t += textLen;
            continue;
        }
        if (starP == kNone) return false;
        starT += CharLen(text, starT);
        t = starT;
        p = starP;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesExclude(std::string_view text, std::string_view pattern) {
    return GreedyMatch(text, pattern, ExcludeToken{});
}

bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
    return GreedyMatch(name, pattern, FilePatternToken{});
}

}  // namespace quillmar
