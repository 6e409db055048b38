#include "CommandLine.h"

#include <algorithm>
#include <cctype>

#include "SyncAction.h"
#include "FolderPair.h"

namespace quillmar {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string TrimBlanks(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool HasNonBlank(const std::string& text) { return text.find_first_not_of(' ') != std::string::npos; }

}  // namespace

namespace {

// Every switch name the program knows, besides the action names.
constexpr const char* kSwitchNames[] = {"all",      "runall",      "previewall", "compareall", "hide",
                                        "newer",    "nodatecheck", "readonly",   "noreadonly", "?",
                                        "help",     "h",           "run",        "preview",    "version",
                                        "allow-mass-removal", "log",        "undo"};

// The switch an argument names, as "-" and its name in lower case; empty when it names none.
// "-" or "--" and then a whole name: "---all", "--all=yes" and "-all-" name none.
std::string SwitchOf(const std::string& argument) {
    std::size_t dashes = argument.rfind("--", 0) == 0 ? 2 : 1;
    std::string name = Lower(argument.substr(dashes));
    if (name.empty()) return {};
    for (const char* known : kSwitchNames)
        if (name == known) return "-" + name;
    for (const char* action : kActionNames)
        if (name == Lower(action)) return "-" + name;
    return {};
}

}  // namespace

CommandLine CommandLine::FromArguments(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool switchesEnded = false;
    for (const std::string& argument : arguments) {
        if (!switchesEnded && argument == "--") {
            switchesEnded = true;
            continue;
        }
        if (!switchesEnded && !argument.empty() && argument[0] == '-') {
            std::string name = SwitchOf(argument);
            if (name.empty()) {
                if (line.unknownSwitch.empty()) line.unknownSwitch = argument;
                continue;
            }
            line.switchArgs.push_back(name);
            if (!line.switches.empty()) line.switches += ' ';
            line.switches += name;
            continue;
        }
        if (argument.find('"') != std::string::npos) line.quoteInText = true;
        if (!line.text.empty()) line.text += ' ';
        if (argument.find(' ') != std::string::npos)
            line.text += '"' + argument + '"';
        else
            line.text += argument;
    }
    return line;
}

bool CommandLine::Has(std::string_view name) const {
    std::size_t dashes = name.find_first_not_of('-');
    if (dashes == std::string_view::npos) return false;
    std::string wanted = "-" + Lower(std::string(name.substr(dashes)));
    return std::find(switchArgs.begin(), switchArgs.end(), wanted) != switchArgs.end();
}

bool CommandLine::IsHelpRequest() const { return Has("?") || Has("help") || Has("h"); }

bool CommandLine::IsBatch() const { return Has("all") || Has("runall") || Has("previewall"); }

bool CommandLine::IsOnePairRun() const { return Has("run") || Has("preview"); }

std::size_t CommandLine::LogNumber() const {
    std::size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return 1;
    std::size_t to = text.find_last_not_of(' ') + 1;
    std::size_t number = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        number = number * 10 + static_cast<std::size_t>(text[i] - '0');
        if (number > 1000000) return 0;
    }
    return number;
}

int CommandLine::ActionSwitch() const {
    for (int action = 0; action < kActionCount; ++action)
        if (Has(kActionNames[action])) return action;
    return -1;
}

std::string CommandLine::Problem() const {
    if (!unknownSwitch.empty()) return "unknown switch " + unknownSwitch + " (see quillmar --help)";
    if (Has("undo")) {
        if (IsBatch() || Has("run") || Has("log"))
            return "--undo takes back a past run; it cannot be given with a run or --log";
        if (LogNumber() == 0 && text.find_first_not_of(' ') != std::string::npos)
            return "--undo takes the number of a past run, 1 for the last one, such as: quillmar --undo 2 --hide";
        return {};
    }
    if (Has("log")) {
        if (IsBatch() || IsOnePairRun()) return "--log prints a past run's log; it cannot be given with a run";
        if (LogNumber() == 0) return "--log takes the number of a past run, 1 for the last one, such as: quillmar --log 2";
        return {};
    }
    if (!IsOnePairRun()) return {};
    if (Has("run") && Has("preview")) return "--run and --preview cannot be given together";
    if (IsBatch()) return "--run and --preview take one pair; they cannot be given with --all, --runall or --previewall";
    if (quoteInText)
        // The quotes would split the name, and a part of it could find another pair.
        return "--run and --preview cannot take a name that holds a double quote; name the pair by its "
               "number, such as: quillmar 3 --run --hide";
    if (text.find_first_not_of(' ') == std::string::npos)
        return "--run and --preview need the pair's number, description, source or target, "
               "such as: quillmar 3 --run --hide";
    return {};
}

void ParseCommandLine(const std::string& text, std::string& source, std::string& target,
                      std::string& exclude) {
    source.clear();
    target.clear();
    exclude.clear();
    std::string line = TrimBlanks(text);
    bool inQuotes = false, toTarget = false, toExclude = false;
    auto field = [&]() -> std::string& { return toExclude ? exclude : toTarget ? target : source; };
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            if (HasNonBlank(target))
                toExclude = true;
            else if (HasNonBlank(source))
                toTarget = true;
            inQuotes = !inQuotes;
            continue;
        }
        if (c == ' ' && !inQuotes) {
            std::string rest = line.substr(i + 1);
            if (toTarget)
                toExclude = rest.find('/') == std::string::npos;
            else
                toTarget = TrimBlanks(rest).rfind('/', 0) == 0;
        }
        field() += c;
    }
    source = TrimBlanks(source);
    target = TrimBlanks(target);
    exclude = TrimBlanks(exclude);
}

std::string HelpText(const std::string& programName) {
    std::vector<std::string> lines = {programName + " [Source] [parameters]",
                                      "Quillmar - Command Line Parameters", ""};
    for (const char* name : kActionNames) lines.push_back(std::string("--") + name);
    lines.push_back("--All - Process all selected pairs");
    lines.push_back("--RunAll - Process all pairs");
    lines.push_back("--PreviewAll - Preview all selected pairs");
    lines.push_back("--CompareAll - Process files already updated");
    lines.push_back("--Hide - Do not show the program's window when it is running.");
    lines.push_back(std::string("--Newer - ") + kUpdateByDateCaption);
    lines.push_back("--NoDateCheck - Update all files, even if the target file is newer");
    lines.push_back("--Run - Run the one stored pair named before the switches");
    lines.push_back("--Preview - Preview the one stored pair named before the switches");
    lines.push_back("--Version - Print the program's version");
    lines.push_back("--Allow-Mass-Removal - Let Refresh remove more than half of a target's files without asking");
    lines.push_back("--Log N - Print the log of the N-th last run: 1 the last run, 2 the one before it");
    lines.push_back("--Undo [N] - Take back the last run not yet taken back (with --Preview: list what it would do); N takes back the N-th last run, an undo too");
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

std::string ProgramName(const std::string& argument0) {
    std::string name = argument0.substr(argument0.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name.empty() ? std::string("quillmar") : name;
}

}  // namespace quillmar
