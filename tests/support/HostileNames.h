// File names that trip up text handling, for tables of tests: each must travel through the
// engine and the windows under its own bytes.
#pragma once

#include <string>
#include <vector>

namespace quillmar::test {

struct HostileName {
    std::string label;  // a test name part
    std::string name;
};

inline const std::vector<HostileName>& HostileNameTable() {
    static const std::vector<HostileName> names = {
        {"Newline", "line\nbreak.txt"},
        {"CarriageReturn", "carriage\rreturn.txt"},
        {"CrLf", "two\r\nlines.txt"},
        {"Backslash", "back\\slash.txt"},
        {"LeadingDash", "-rf"},
        {"Star", "*.txt"},
        {"QuestionMark", "why?.txt"},
        {"Bracket", "[abc].txt"},
        {"NotUtf8", "bad\xff\xc3(name\x80.txt"},
        {"Blanks", "  blank  "},
        {"Name255Bytes", std::string(251, 'n') + ".txt"},
    };
    return names;
}

}  // namespace quillmar::test
