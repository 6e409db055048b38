#include "CommandLine.h"

#include <algorithm>
#include <cctype>

#include "SyncAction.h"
#include "formSync.h"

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

CommandLine CommandLine::FromArguments(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::size_t i = 0;
    for (; i < arguments.size() && (arguments[i].empty() || arguments[i][0] != '-'); ++i) {
        const std::string& argument = arguments[i];
        if (!line.text.empty()) line.text += ' ';
        if (argument.find(' ') != std::string::npos)
            line.text += '"' + argument + '"';
        else
            line.text += argument;
    }
    for (; i < arguments.size(); ++i) {
        line.switchArgs.push_back(arguments[i]);
        if (!line.switches.empty()) line.switches += ' ';
        line.switches += Lower(arguments[i]);
    }
    return line;
}

bool CommandLine::Has(std::string_view name) const { return switches.find(name) != std::string::npos; }

bool CommandLine::IsHelpRequest() const {
    if (Has("-?") || Has("-help")) return true;
    return std::any_of(switchArgs.begin(), switchArgs.end(),
                       [](const std::string& a) { return Lower(a) == "-h"; });
}

bool CommandLine::IsBatch() const { return Has("-all") || Has("-runall") || Has("-previewall"); }

int CommandLine::ActionSwitch() const {
    for (int action = 0; action < kActionCount; ++action) {
        std::string name = Lower(kActionNames[action]);
        for (const std::string& argument : switchArgs) {
            std::size_t dashes = argument.find_first_not_of('-');
            if (dashes == 0 || dashes == std::string::npos) continue;
            if (Lower(argument.substr(dashes)) == name) return action;
        }
    }
    return -1;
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
