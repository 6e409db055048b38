// Feeds the exclude and file-pattern matchers arbitrary bytes and checks every answer against
// the slow reference matchers. Input: the pattern, a NUL byte, the text (without a NUL the
// input is matched against itself). Paths never hold NUL, so nothing is lost by the split.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FileList.h"
#include "Pattern.h"
#include "ReferenceMatch.h"

namespace {

std::string Escaped(std::string_view s) {
    std::string out;
    char hex[5];
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

[[noreturn]] void WrongAnswer(const char* matcher, std::string_view text, std::string_view pattern,
                              bool got) {
    std::fprintf(stderr, "%s(\"%s\", \"%s\") gave %s, the reference says %s\n", matcher,
                 Escaped(text).c_str(), Escaped(pattern).c_str(), got ? "true" : "false",
                 got ? "false" : "true");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\0');
    std::string_view pattern = input.substr(0, split);
    std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);

    bool exclude = quillmar::MatchesExclude(text, pattern);
    if (exclude != quillmar::reference::MatchesExclude(text, pattern))
        WrongAnswer("MatchesExclude", text, pattern, exclude);

    bool file = quillmar::MatchesFilePattern(text, pattern);
    if (file != quillmar::reference::MatchesFilePattern(text, pattern))
        WrongAnswer("MatchesFilePattern", text, pattern, file);

    (void)quillmar::ExcludeStopsRecursion(input);
    return 0;
}
