// Slow, plainly written matchers for the two pattern languages, used by the pattern fuzzer to
// catch wrong answers of the fast ones. They decode both sides into characters first and run
// the textbook dynamic program over (pattern token, text character), so they share no code
// and no shortcut with the engine's matcher.
#pragma once

#include <string_view>
#include <vector>

namespace quillmar::reference {

// Characters of s: each well-formed UTF-8 sequence is its code point, every other byte b
// stands alone as U+DC00 + b (a value no well-formed sequence decodes to).
inline std::vector<char32_t> Decode(std::string_view s) {
    std::vector<char32_t> out;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    auto in = [](unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b0 = at(i);
        std::size_t left = s.size() - i;
        std::size_t len = 0;
        if (b0 < 0x80) {
            len = 1;
        } else if (in(b0, 0xC2, 0xDF)) {
            if (left >= 2 && in(at(i + 1), 0x80, 0xBF)) len = 2;
        } else if (in(b0, 0xE0, 0xEF)) {
            unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
            if (left >= 3 && in(at(i + 1), lo, hi) && in(at(i + 2), 0x80, 0xBF)) len = 3;
        } else if (in(b0, 0xF0, 0xF4)) {
            unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
            if (left >= 4 && in(at(i + 1), lo, hi) && in(at(i + 2), 0x80, 0xBF) && in(at(i + 3), 0x80, 0xBF))
                len = 4;
        }
        if (len == 0) {
            out.push_back(0xDC00u + b0);
            ++i;
            continue;
        }
        char32_t code = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (std::size_t k = 1; k < len; ++k) code = (code << 6) | (at(i + k) & 0x3F);
        out.push_back(code);
        i += len;
    }
    return out;
}

struct Token {
    enum Kind { Star, Any, Digit, List, Literal };
    explicit Token(Kind k, char32_t c = 0) : kind(k), code(c) {}

    Kind kind;
    char32_t code;  // Literal
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // List: single characters as c-c

    bool Takes(char32_t c, bool foldAscii) const {
        auto fold = [&](char32_t x) { return foldAscii && x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x; };
        switch (kind) {
            case Any:
                return true;
            case Digit:
                return c >= '0' && c <= '9';
            case Literal:
                return fold(code) == fold(c);
            case List: {
                bool found = false;
                for (auto [lo, hi] : ranges) found = found || (lo <= c && c <= hi);
                return found != negate;
            }
            case Star:
                break;
        }
        return false;
    }
};

// Tokens of an exclude pattern. A list runs from "[" (or "[!") to the first "]" after it;
// inside it "x-y" is a range when a character follows the "-", else the "-" is literal.
// A "[" that no "]" closes is a literal.
inline std::vector<Token> ExcludeTokens(std::string_view pattern) {
    std::vector<char32_t> p = Decode(pattern);
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        if (c == '*') {
            tokens.emplace_back(Token::Star);
            continue;
        }
        if (c == '?') {
            tokens.emplace_back(Token::Any);
            continue;
        }
        if (c == '#') {
            tokens.emplace_back(Token::Digit);
            continue;
        }
        if (c == '[') {
            std::size_t start = i + 1;
            bool negate = start < p.size() && p[start] == '!';
            if (negate) ++start;
            std::size_t close = start;
            while (close < p.size() && p[close] != ']') ++close;
            if (close < p.size()) {
                Token list(Token::List);
                list.negate = negate;
                for (std::size_t k = start; k < close;) {
                    if (k + 2 < close && p[k + 1] == '-') {
                        list.ranges.push_back({p[k], p[k + 2]});
                        k += 3;
                    } else {
                        list.ranges.push_back({p[k], p[k]});
                        k += 1;
                    }
                }
                tokens.push_back(list);
                i = close;
                continue;
            }
        }
        tokens.emplace_back(Token::Literal, c);
    }
    return tokens;
}

inline std::vector<Token> FilePatternTokens(std::string_view pattern) {
    std::vector<Token> tokens;
    for (char32_t c : Decode(pattern)) {
        tokens.emplace_back(c == '*' ? Token::Star : c == '?' ? Token::Any : Token::Literal, c);
    }
    return tokens;
}

// matches[i][j]: tokens from i on take the characters from j on, all of them.
inline bool Match(const std::vector<Token>& tokens, const std::vector<char32_t>& text, bool foldAscii) {
    std::size_t m = tokens.size(), n = text.size();
    std::vector<char> matches((m + 1) * (n + 1), 0);
    auto cell = [&](std::size_t i, std::size_t j) -> char& { return matches[i * (n + 1) + j]; };
    cell(m, n) = 1;
    for (std::size_t i = m; i-- > 0;) {
        for (std::size_t j = n + 1; j-- > 0;) {
            const Token& t = tokens[i];
            if (t.kind == Token::Star)
                cell(i, j) = cell(i + 1, j) || (j < n && cell(i, j + 1));
            else
                cell(i, j) = j < n && t.Takes(text[j], foldAscii) && cell(i + 1, j + 1);
        }
    }
    return cell(0, 0);
}

inline bool MatchesExclude(std::string_view text, std::string_view pattern) {
    return Match(ExcludeTokens(pattern), Decode(text), false);
}

inline bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
    return Match(FilePatternTokens(pattern), Decode(name), true);
}

}  // namespace quillmar::reference
