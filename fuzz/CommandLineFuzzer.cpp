// Feeds the command-line reader arbitrary arguments: the input split at NUL bytes is the
// argument list after the program name. Checks that reading never loses or invents a
// character, and that arguments a user would type (a source, a target beginning with "/",
// an exclude without "/") come back exactly as given wherever the switches stand.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"

namespace {

std::size_t CountKept(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += c != ' ' && c != '"';
    return n;
}

bool Typable(const std::string& a) {
    return !a.empty() && a.front() != '-' && a.front() != ' ' && a.back() != ' ' &&
           a.find('"') == std::string::npos;
}

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "ParseCommandLine: %s for the text [%s]\n", what, text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    for (std::size_t at = 0; at <= input.size();) {
        std::size_t end = input.find('\0', at);
        if (end == std::string_view::npos) end = input.size();
        arguments.emplace_back(input.substr(at, end - at));
        at = end + 1;
    }

    quillmar::CommandLine line = quillmar::CommandLine::FromArguments(arguments);
    (void)line.IsHelpRequest();
    (void)line.IsBatch();
    (void)line.ActionSwitch();
    (void)line.Has("-hide");
    (void)line.Problem();

    std::string source, target, exclude;
    quillmar::ParseCommandLine(line.text, source, target, exclude);
    // Every character but blanks and quotes lands in exactly one field.
    if (CountKept(source) + CountKept(target) + CountKept(exclude) != CountKept(line.text))
        Fail("characters lost or doubled", line.text);
    for (const std::string* field : {&source, &target, &exclude}) {
        if (!field->empty() && (field->front() == ' ' || field->back() == ' '))
            Fail("untrimmed field", line.text);
    }

    // The arguments that are not switches, wherever they stand, as a user types them: source,
    // target, exclude.
    std::vector<std::string> texts;
    bool ended = false;
    for (const std::string& a : arguments) {
        if (!ended && a == "--") {
            ended = true;
        } else if (ended || a.empty() || a[0] != '-') {
            texts.push_back(a);
        }
    }
    if (!texts.empty() && texts.size() <= 3) {
        bool typable = true;
        for (const std::string& t : texts) typable = typable && Typable(t);
        if (texts.size() >= 2) typable = typable && texts[1].front() == '/';
        if (texts.size() == 3) typable = typable && texts[2].find('/') == std::string::npos;
        if (typable) {
            if (source != texts[0]) Fail("source changed", line.text);
            if (texts.size() >= 2 && target != texts[1]) Fail("target changed", line.text);
            if (texts.size() == 3 && exclude != texts[2]) Fail("exclude changed", line.text);
        }
    }
    return 0;
}
