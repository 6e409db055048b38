// The program's command line: the pair texts before the switches, and the switches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

struct CommandLine {
    // The arguments before the first one that begins with "-", joined with blanks; an argument
    // holding a blank stands in double quotes.
    std::string text;
    // That first "-" argument and all after it.
    std::vector<std::string> switchArgs;
    // switchArgs joined with blanks, in lower case.
    std::string switches;

    static CommandLine FromArguments(const std::vector<std::string>& arguments);

    /// True when `name` (lower case, such as "-runall") occurs anywhere in the switches, letter
    /// case ignored: "--RunAll" has "-runall".
    bool Has(std::string_view name) const;
    /// "-?" or "-help" anywhere in the switches, or an argument "-h".
    bool IsHelpRequest() const;
    /// "-all", "-runall" or "-previewall".
    bool IsBatch() const;
    /// The first action, in action order, named by a whole switch ("--copy-replace" names
    /// Copy-Replace, not Copy); -1 when none is.
    int ActionSwitch() const;
};

/// Reads source, target and exclude from the text part of the command line. Unquoted words
/// stay in one field until a word begins with "/" (the target) or, in the target, until the
/// rest holds no "/" (the exclude); quotes keep blanks in a field and end it.
/// "/My Files /Backup *.tmp" -> "/My Files", "/Backup", "*.tmp".
void ParseCommandLine(const std::string& text, std::string& source, std::string& target,
                      std::string& exclude);

/// The help text, lines joined by CR LF, no line end after the last line.
std::string HelpText(const std::string& programName);

/// The program's file name without folder and extension: "/usr/bin/quillmar" -> "quillmar".
std::string ProgramName(const std::string& argument0);

}  // namespace quillmar
