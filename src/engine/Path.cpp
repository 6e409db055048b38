#include "Path.h"

namespace quillmar {

std::string AddBackslash(std::string_view text) {
    std::string out(text);
    if (!EndsWithSeparator(out)) out.push_back(kPathSeparator);
    return out;
}

std::string GetPath(std::string_view text) {
    std::size_t at = text.rfind(kPathSeparator);
    if (at == std::string_view::npos) return {};
    return std::string(text.substr(0, at + 1));
}

std::string GetFileName(std::string_view text) {
    std::size_t at = text.rfind(kPathSeparator);
    if (at == std::string_view::npos) return {};
    return std::string(text.substr(at + 1));
}

bool IsAbsolutePath(std::string_view text) { return !text.empty() && text.front() == kPathSeparator; }

bool EndsWithSeparator(std::string_view text) { return !text.empty() && text.back() == kPathSeparator; }

}  // namespace quillmar
