// Reading the command line: the pair texts before the switches, the switches, the help.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace quillmar {
namespace {

struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string text, source, target, exclude;
};
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, SplitsSourceTargetAndExclude) {
    const ParseCase& c = GetParam();
    CommandLine line = CommandLine::FromArguments(c.arguments);
    EXPECT_EQ(line.text, c.text);
    std::string source = "x", target = "x", exclude = "x";
    ParseCommandLine(line.text, source, target, exclude);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(exclude, c.exclude);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"UnquotedPathsWithBlanks",
                  {"/My", "Files", "/Backup", "*.tmp", "--all"},
                  "/My Files /Backup *.tmp",
                  "/My Files",
                  "/Backup",
                  "*.tmp"},
        ParseCase{"OneArgumentWithBlanksIsQuoted",
                  {"/My Files", "/Backup", "*.tmp"},
                  "\"/My Files\" /Backup *.tmp",
                  "/My Files",
                  "/Backup",
                  "*.tmp"},
        ParseCase{"TargetWithBlanksAndSeparators",
                  {"/Data/", "/Copy/Sub", "folder/x"},
                  "/Data/ /Copy/Sub folder/x",
                  "/Data/",
                  "/Copy/Sub folder/x",
                  ""},
        ParseCase{"QuotedDescription", {"Daily backup", "--all"}, "\"Daily backup\"", "Daily backup", "", ""},
        ParseCase{"TwoQuotedPaths",
                  {"/My Files/", "/Back up/"},
                  "\"/My Files/\" \"/Back up/\"",
                  "/My Files/",
                  "/Back up/",
                  ""},
        ParseCase{"NumberBeforeSwitches", {"3", "--runall", "--hide"}, "3", "3", "", ""},
        ParseCase{"PathsAfterAndBetweenSwitches",
                  {"--copy", "/Music/", "-hide", "/media/usb/"},
                  "/Music/ /media/usb/",
                  "/Music/",
                  "/media/usb/",
                  ""},
        ParseCase{"DoubleDashEndsTheSwitches", {"--", "-odd-folder/", "--all"}, "-odd-folder/ --all",
                  "-odd-folder/ --all", "", ""},
        ParseCase{"RelativeWordsStayInTheSource",
                  {"docs", "and", "notes"},
                  "docs and notes",
                  "docs and notes",
                  "",
                  ""},
        ParseCase{"NothingGiven", {}, "", "", "", ""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A switch is a whole argument: "-" or "--" and a name, letter case ignored. Anything else that
// begins with "-" is refused before anything runs, and no path is read for switch words.
TEST(CommandLineTest, SwitchesAreWholeArgumentsAndUnknownOnesAreRefused) {
    struct Case {
        std::vector<std::string> arguments;
        std::string switches, unknown;
    };
    const std::vector<Case> cases = {
        {{"/src/", "--RunAll", "--NoDateCheck"}, "-runall -nodatecheck", ""},
        {{"-RunAll"}, "-runall", ""},
        {{"-ALL", "--hide"}, "-all -hide", ""},
        {{"--copy-replace"}, "-copy-replace", ""},
        {{"--preview-all"}, "", "--preview-all"},
        {{"--dry-run", "--all"}, "-all", "--dry-run"},
        {{"-n"}, "", "-n"},
        {{"--all=yes"}, "", "--all=yes"},
        {{"-hide-"}, "", "-hide-"},
        {{"--no-readonly"}, "", "--no-readonly"},
        {{"--no-hide", "--all"}, "-all", "--no-hide"},
        {{"---all"}, "", "---all"},
        {{"-"}, "", "-"},
        // paths are never searched for switch words
        {{"/home/me/-all", "/dst/hide"}, "", ""},
        {{"--", "-all"}, "", ""},
    };
    for (const Case& c : cases) {
        CommandLine line = CommandLine::FromArguments(c.arguments);
        SCOPED_TRACE(c.arguments[0]);
        EXPECT_EQ(line.switches, c.switches);
        EXPECT_EQ(line.unknownSwitch, c.unknown);
        EXPECT_EQ(line.Problem().empty(), c.unknown.empty()) << line.Problem();
    }
    CommandLine line = CommandLine::FromArguments({"--RunAll", "/dst/-hide-"});
    EXPECT_TRUE(line.Has("-runall"));
    EXPECT_TRUE(line.Has("runall"));
    EXPECT_FALSE(line.Has("-all"));
    EXPECT_FALSE(line.Has("-hide"));
    EXPECT_FALSE(CommandLine::FromArguments({"/home/me/-runall"}).IsBatch());
    EXPECT_EQ(CommandLine::FromArguments({"--bogus"}).Problem(), "unknown switch --bogus (see quillmar --help)");
}

TEST(CommandLineTest, RunAndPreviewNeedOnePairName) {
    struct Case {
        std::vector<std::string> arguments;
        bool runnable;
    };
    const std::vector<Case> cases = {
        {{"Sync Music", "--run", "--hide"}, true},
        {{"3", "--preview"}, true},
        {{"--run", "--hide"}, false},
        {{"3", "--run", "--preview"}, false},
        {{"3", "--run", "--all"}, false},
        {{"3", "--preview", "--runall"}, false},
        // the joined text cannot carry a quote: "Sync" alone would be left to find a pair
        {{"Sync \"Photos\"", "--run", "--hide"}, false},
        {{"2", "Don\"t", "--preview"}, false},
    };
    for (const Case& c : cases) {
        CommandLine line = CommandLine::FromArguments(c.arguments);
        EXPECT_TRUE(line.IsOnePairRun());
        EXPECT_EQ(line.Problem().empty(), c.runnable) << c.arguments[0] << " " << c.arguments[1];
    }
}

TEST(CommandLineTest, HelpRequests) {
    struct Case {
        std::vector<std::string> arguments;
        bool help;
    };
    const std::vector<Case> cases = {
        {{"--help"}, true},
        {{"-?"}, true},
        {{"-h"}, true},
        {{"-H"}, true},
        {{"--runall", "--HELP"}, true},
        {{"/src/", "--all", "-?"}, true},
        {{"--hide"}, false},
        {{"--hx"}, false},
        {{"-help-"}, false},
        {{"/srv/-help"}, false},
        {{"help"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        EXPECT_EQ(CommandLine::FromArguments(c.arguments).IsHelpRequest(), c.help) << shown;
    }
}

TEST(CommandLineTest, AnActionSwitchIsMatchedAsAWholeWord) {
    struct Case {
        std::vector<std::string> arguments;
        int action;
    };
    const std::vector<Case> cases = {
        {{"--copy-replace"}, 5},
        {{"--move-replace"}, 7},
        {{"--Copy"}, 4},
        {{"-rename"}, 8},
        {{"--MOVE"}, 6},
        {{"--all"}, -1},
        {{"--copyx"}, -1},
        {{"copy"}, -1},
        // The first action in action order wins.
        {{"--delete", "--publish"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLine::FromArguments(c.arguments).ActionSwitch(), c.action) << c.arguments[0];
}

TEST(CommandLineTest, LogTakesTheNumberOfARunAndNothingElse) {
    struct Case {
        std::vector<std::string> arguments;
        std::size_t number;  // 0: the line is refused
    };
    const std::vector<Case> cases = {
        {{"--log"}, 1},
        {{"--LOG", "3"}, 3},
        {{"2", "-log"}, 2},
        {{"--log", "x"}, 0},
        {{"--log", "0"}, 0},
        {{"--log", "--", "-1"}, 0},
        {{"--log", "2", "3"}, 0},
        {{"--log", "2", "--runall"}, 0},
        {{"--log", "/src/", "--run"}, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        CommandLine line = CommandLine::FromArguments(c.arguments);
        EXPECT_TRUE(line.Has("log")) << shown;
        if (c.number == 0) {
            EXPECT_NE(line.Problem(), "") << shown;
        } else {
            EXPECT_EQ(line.Problem(), "") << shown;
            EXPECT_EQ(line.LogNumber(), c.number) << shown;
        }
    }
    EXPECT_FALSE(CommandLine::FromArguments({"--logs"}).Has("log"));
}

TEST(CommandLineTest, HelpTextLines) {
    const std::string expected =
        "quillmar [Source] [parameters]\r\n"
        "Quillmar - Command Line Parameters\r\n"
        "\r\n"
        "--Publish\r\n--Update\r\n--Sync\r\n--Refresh\r\n--Copy\r\n--Copy-Replace\r\n--Move\r\n--Move-"
        "Replace\r\n"
        "--Rename\r\n--Delete\r\n"
        "--All - Process all selected pairs\r\n"
        "--RunAll - Process all pairs\r\n"
        "--PreviewAll - Preview all selected pairs\r\n"
        "--CompareAll - Process files already updated\r\n"
        "--Hide - Do not show the program's window when it is running.\r\n"
        "--Newer - Do not update if the target file is newer than source file\r\n"
        "--NoDateCheck - Update all files, even if the target file is newer\r\n"
        "--Run - Run the one stored pair named before the switches\r\n"
        "--Preview - Preview the one stored pair named before the switches\r\n"
        "--Version - Print the program's version\r\n"
        "--Allow-Mass-Removal - Let Refresh remove more than half of a target's files without asking\r\n"
        "--Log N - Print the log of the N-th last run: 1 the last run, 2 the one before it\r\n"
        "--Undo [N] - Take back the last run not yet taken back (with --Preview: list what it would do); N takes back "
        "the N-th last run, an undo too";
    EXPECT_EQ(HelpText("quillmar"), expected);
    EXPECT_EQ(ProgramName("/usr/local/bin/quillmar"), "quillmar");
    EXPECT_EQ(ProgramName("./quillmar.bin"), "quillmar");
}

}  // namespace
}  // namespace quillmar
