#include "UpdateNames.h"

#include "Path.h"

namespace quillmar {
namespace {

// A file name may have 255 bytes; the set-aside leaves room for the ".trashinfo" that the
// trash keeps beside it under the same name, so it can still go to the trash afterwards.
constexpr std::size_t kNameMax = 255 - 10;
constexpr const char* kAsideSuffix = ".Quillmar";
// Far more set-asides than any folder holds; keeps a broken file system from looping forever.
constexpr unsigned long kMaxAsideTries = 100000;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view NamePart(std::string_view path) {
    std::size_t at = path.rfind(kPathSeparator);
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string AsideName(const std::string& target, unsigned long n) {
    std::string suffix = kAsideSuffix + std::to_string(n);
    std::size_t nameStart = target.size() - NamePart(target).size();
    std::size_t nameLength = target.size() - nameStart;
    if (nameLength + suffix.size() <= kNameMax) return target + suffix;
    std::size_t keep = kNameMax - suffix.size();
    // Do not cut inside a multi-byte character: step back over continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(target[nameStart + keep]) & 0xC0) == 0x80) --keep;
    return target.substr(0, nameStart + keep) + suffix;
}

std::string FreeAsideName(FileSystem& fs, const std::string& target) {
    for (unsigned long n = 1; n <= kMaxAsideTries; ++n) {
        std::string candidate = AsideName(target, n);
        FileInfo info;
        FsStatus s = fs.Lstat(candidate, info);
        if (s) continue;
        if (s.error == std::errc::no_such_file_or_directory) return candidate;
        return {};
    }
    return {};
}

}  // namespace quillmar
