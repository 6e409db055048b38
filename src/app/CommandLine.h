// The program's command line: the pair texts before the switches, and the switches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

struct CommandLine {
    // The arguments that do not begin with "-" (and all after "--"), in their order wherever
    // they stand, joined with blanks; an argument holding a blank stands in double quotes.
    std::string text;
    // The switches given, each as "-" and its name in lower case ("--RunAll" -> "-runall"),
    // in their order.
    std::vector<std::string> switchArgs;
    // switchArgs joined with blanks.
    std::string switches;
    // The first argument that begins with "-" and names no switch ("--preview-all", "-n",
    // "--all=yes"); empty when every one does.
    std::string unknownSwitch;
    // A text argument holds a double quote: the joined text cannot carry it, so it names
    // something else than was typed.
    bool quoteInText = false;

    static CommandLine FromArguments(const std::vector<std::string>& arguments);

    /// True when the switch `name` was given, letter case ignored and with or without its
    /// dashes: Has("-runall") and Has("runall") are true for "--RunAll", never for "--runall2"
    /// or a path holding "-runall".
    bool Has(std::string_view name) const;
    /// "-?", "-h" or "-help".
    bool IsHelpRequest() const;
    /// "-all", "-runall" or "-previewall".
    bool IsBatch() const;
    /// "-run" or "-preview": the one pair the text names.
    bool IsOnePairRun() const;
    /// The run "--log N" names: N, 1 when no number is given; 0 when the text is no number
    /// ("--log x", "--log -1").
    std::size_t LogNumber() const;
    /// The run "--undo N" names: N; 0 (the last run not taken back) when no number is given.
    std::size_t UndoNumber() const { return text.find_first_not_of(' ') == std::string::npos ? 0 : LogNumber(); }
    /// The first action, in action order, named by a switch ("--copy-replace" names
    /// Copy-Replace, not Copy); -1 when none is.
    int ActionSwitch() const;
    /// What makes the command line impossible to carry out, as the message to print; empty
    /// when it can run: an unknown switch, "--run" and "--preview" together or with a batch
    /// switch, or either of them without a pair name or with one that holds a double quote.
    std::string Problem() const;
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
