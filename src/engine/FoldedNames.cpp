#include "FoldedNames.h"

#include <algorithm>
#include <vector>

#include "Path.h"

namespace quillmar {
namespace {

char32_t FoldLetter(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x178) return 0xFF;
        bool evenCapital = (c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
        bool oddCapital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if ((evenCapital && c % 2 == 0) || (oddCapital && c % 2 == 1)) return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c == 0x3C2) return 0x3C3;  // the final sigma
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One name of path, from `start` to the next separator.
std::string_view NameAt(std::string_view path, std::size_t start) {
    std::size_t end = path.find(kPathSeparator, start);
    return path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // Two-byte sequences cover every letter folded here.
        if (b >= 0xC2 && b <= 0xDF && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            char32_t c =
                (static_cast<char32_t>(b & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            AppendUtf8(out, FoldLetter(c));
            i += 2;
        } else {
            out += b < 0x80 ? static_cast<char>(FoldLetter(b)) : text[i];
            ++i;
        }
    }
    return out;
}

const FoldedNames::Claim* FoldedNames::Take(const std::string& source, const std::string& target) {
    std::string key = FoldCase(target);
    // The folders above it, up to the first one already known (whose own folders are, too).
    for (std::size_t end = key.rfind(kPathSeparator); end != std::string::npos && end > 0;
         end = key.rfind(kPathSeparator, end - 1)) {
        // Folding keeps every byte count, so the folded folder is the same length of target.
        if (!m_folders.try_emplace(key.substr(0, end + 1), target.substr(0, end + 1)).second) break;
    }
    auto [at, added] = m_claims.try_emplace(std::move(key), Claim{source, target});
    if (added || at->second.target == target) return nullptr;
    return &at->second;
}

const std::string* FoldedNames::Reached(const std::string& path) const {
    std::string key = FoldCase(path);
    if (EndsWithSeparator(key)) {
        auto at = m_folders.find(key);
        return at == m_folders.end() ? nullptr : &at->second;
    }
    auto at = m_claims.find(key);
    return at == m_claims.end() ? nullptr : &at->second.target;
}

bool TakenAsOne(FileSystem& fs, const std::string& first, const std::string& second) {
    FileInfo info;
    if (first == second || !fs.Lstat(first, info) || !fs.Lstat(second, info)) return false;
    // The folder both paths share up to the name where their spellings part.
    std::size_t differ =
        std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first - first.begin();
    std::size_t start = first.rfind(kPathSeparator, differ == 0 ? 0 : differ - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string_view firstName = NameAt(first, start);
    std::string_view secondName = NameAt(second, start);
    std::vector<DirEntry> entries;
    if (!fs.ListFolder(first.substr(0, start), entries)) return false;
    bool hasFirst = false, hasSecond = false;
    for (const DirEntry& e : entries) {
        hasFirst = hasFirst || e.name == firstName;
        hasSecond = hasSecond || e.name == secondName;
    }
    return !(hasFirst && hasSecond);
}

}  // namespace quillmar
