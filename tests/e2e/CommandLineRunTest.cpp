// The program as cron and ssh start it: no display, a settings file of pairs, a batch switch
// with --hide; the trees, the log, the output and the exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

class CommandLineRunTest : public ::testing::Test {
protected:
    ProgramResult Run(const std::vector<std::string>& arguments, const std::string& program = QUILLMAR_BINARY,
                      const std::function<void()>& inChild = {}) {
        return FinishProgram(StartQuillmar(arguments,
                                           {{"XDG_CONFIG_HOME", tmp / "config"},
                                            {"XDG_STATE_HOME", tmp / "state"},
                                            {"XDG_DATA_HOME", tmp / "data"}},
                                           {}, program, inChild));
    }
    // One stored Publish pair per source/target, all selected.
    void WriteSettings(const std::vector<std::pair<std::string, std::string>>& pairs,
                       const std::string& extra = "") {
        std::string text = "[MRU]\nCount=" + std::to_string(pairs.size()) + "\n";
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            std::string n = std::to_string(i + 1);
            text += "Source" + n + "=" + pairs[i].first + "\nTarget" + n + "=" + pairs[i].second +
                    "\nAction" + n + "=0\nDescription" + n + "=pair " + n + "\n";
        }
        WriteFile(settingsPath, text + extra);
    }
    std::string Log() const { return ReadFile(tmp / "state/Quillmar/Quillmar.log"); }
    bool LogExists() const { return access((tmp / "state/Quillmar/Quillmar.log").c_str(), F_OK) == 0; }

    TempDir tmp;
    std::string settingsPath = tmp / "config/Quillmar/Quillmar.conf";
};

TEST_F(CommandLineRunTest, RunAllHideBringsTheTargetsUpToDateAndExitsWith0) {
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"},
                          {"src/sub/b.txt", "beta"},
                          {"dst/", ""},
                          {"src2/c.txt", "gamma"},
                          {"dst2/", ""}});
    WriteSettings({{tmp / "src/", tmp / "dst/"}, {tmp / "src2/", tmp / "dst2/"}}, "Select2=False\n");
    ProgramResult r = Run({"--runall", "--hide"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadTree(tmp / "dst"), ReadTree(tmp / "src"));
    EXPECT_EQ(ReadTree(tmp / "dst2"), ReadTree(tmp / "src2"));  // --runall takes unselected pairs too
    std::string log = Log();
    EXPECT_EQ(log.rfind("Quillmar ", 0), 0u);
    EXPECT_NE(log.find("Source: " + tmp / "src/\r\n"), std::string::npos);
    EXPECT_NE(log.find("Copied: "), std::string::npos);
    EXPECT_NE(log.find("Done.  "), std::string::npos);
    // Each pair run was stored with its options; no last-used values come from a batch.
    std::string settings = ReadFile(settingsPath);
    EXPECT_NE(settings.find("Count=2"), std::string::npos);
    EXPECT_NE(settings.find("UpdateNewer2=1"), std::string::npos);
    EXPECT_EQ(settings.find("UpdateByDate="), std::string::npos);
}

TEST_F(CommandLineRunTest, PreviewAllHidePrintsThePlannedLinesAndChangesNothing) {
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"src/sub/b.txt", "beta"}, {"dst/", ""}});
    WriteSettings({{tmp / "src/", tmp / "dst/"}});
    ProgramResult r = Run({"--previewall", "--hide"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadTree(tmp / "dst"), (std::map<std::string, std::string>{}));
    EXPECT_NE(r.out.find("\nCopy: sub/b.txt\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nSource: " + tmp / "src/\n"), std::string::npos);
    // The list holds exactly the lines of the log, each ended by a line feed.
    std::string log = Log(), expected;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log.compare(i, 2, "\r\n") == 0) {
            expected += '\n';
            ++i;
        } else {
            expected += log[i];
        }
    }
    EXPECT_EQ(r.out, expected);
}

TEST_F(CommandLineRunTest, APairWithAMissingTargetFolderExitsWith1) {
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}});
    WriteSettings({{tmp / "src/", tmp / "missing/"}});
    ProgramResult r = Run({"--all", "--hide"});
    EXPECT_EQ(r.status, 1);
    // The message box became one line on standard error.
    EXPECT_NE(r.err.find("quillmar: " + tmp / "missing/ does not exist.\n"), std::string::npos) << r.err;
    EXPECT_NE(Log().find("Error: "), std::string::npos);
}

TEST_F(CommandLineRunTest, WithoutADisplayOnlyAHiddenBatchRuns) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--runall"}, {"--hide"}, {tmp / "src/", "--compareall"}}) {
        ProgramResult r = Run(arguments);
        EXPECT_EQ(r.status, 2) << (arguments.empty() ? "(none)" : arguments[0]);
        EXPECT_NE(r.err.find("no display"), std::string::npos);
    }
    EXPECT_FALSE(LogExists());
}

// A display named but gone (a crontab's DISPLAY=:0 after logging out, a Wayland socket that is
// no more): the window's toolkit aborted on it, so a hidden batch never ran. It runs without it,
// also where QT_QPA_PLATFORM (from /etc/environment, which cron jobs get) names the platform
// of that display.
TEST_F(CommandLineRunTest, AHiddenRunGoesOnWithoutADisplayThatDoesNotAnswer) {
    using Environment = std::map<std::string, std::string>;
    const std::string gone = tmp / "no-such-socket";
    for (const Environment& display : std::vector<Environment>{
             {{"DISPLAY", ":4711"}},
             {{"DISPLAY", "unix:4711.0"}},
             {{"WAYLAND_DISPLAY", gone}},
             {{"DISPLAY", ":4711"}, {"QT_QPA_PLATFORM", "xcb"}},
             {{"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", gone}, {"QT_QPA_PLATFORM", "wayland;xcb:nograb"}}}) {
        std::string named;
        for (const auto& [name, value] : display) named += name + "=" + value + " ";
        SCOPED_TRACE(named);
        std::system(("rm -rf '" + tmp / "" + "'*").c_str());
        MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}});
        WriteSettings({{tmp / "src/", tmp / "dst/"}});
        Environment environment = {{"XDG_CONFIG_HOME", tmp / "config"},
                                   {"XDG_STATE_HOME", tmp / "state"},
                                   {"XDG_DATA_HOME", tmp / "data"}};
        environment.insert(display.begin(), display.end());
        ProgramResult r = RunQuillmar({"--runall", "--hide"}, environment);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadFile(tmp / "dst/a.txt"), "alpha");
    }
}

TEST_F(CommandLineRunTest, AHelpSwitchAnywhereGivesOnlyTheHelp) {
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}});
    WriteSettings({{tmp / "src/", tmp / "dst/"}});
    std::string before = ReadFile(settingsPath);
    ProgramResult r = Run({"--runall", "--hide", "--HELP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out.rfind("quillmar [Source] [parameters]\nQuillmar - Command Line Parameters\n\n--Publish\n", 0),
        0u)
        << r.out;
    EXPECT_NE(r.out.find("\n--NoDateCheck - Update all files, even if the target file is newer\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(settingsPath), before);
    EXPECT_FALSE(LogExists());
    EXPECT_EQ(ReadTree(tmp / "dst"), (std::map<std::string, std::string>{}));
}

// What a command line does, through the real program without a display: which pairs ran, what
// was stored, both outputs and the exit status. Two stored Publish pairs, both active.
TEST_F(CommandLineRunTest, CommandLinesAndTheirEffects) {
    struct Case {
        std::vector<std::string> arguments;  // "@" at the start stands for the test's folder
        int status;
        std::string ran;       // the pairs whose targets were brought up to date: "1", "2", "12"
        bool stored;           // the settings file was written
        std::string out, err;  // a leading "^" means "begins with", else the whole text
    };
    const std::vector<Case> cases = {
        {{"--runall", "--hide"}, 0, "12", true, "", ""},
        {{"-RunAll", "-HIDE"}, 0, "12", true, "", ""},
        {{"--hide", "--all"}, 0, "12", true, "", ""},
        {{"--preview-all", "--hide"}, 2, "", false, "", "quillmar: unknown switch --preview-all (see quillmar --help)\n"},
        {{"--dry-run", "--all", "--hide"}, 2, "", false, "", "quillmar: unknown switch --dry-run (see quillmar --help)\n"},
        {{"-n", "--runall", "--hide"}, 2, "", false, "", "quillmar: unknown switch -n (see quillmar --help)\n"},
        {{"--all=yes", "--hide"}, 2, "", false, "", "quillmar: unknown switch --all=yes (see quillmar --help)\n"},
        {{"--runall", "-hide-"}, 2, "", false, "", "quillmar: unknown switch -hide- (see quillmar --help)\n"},
        {{"--all", "--hide", "--no-readonly"}, 2, "", false, "", "quillmar: unknown switch --no-readonly (see quillmar --help)\n"},
        // a path is never read for switches: no batch, so without a display nothing starts
        {{"@-all/", "hide"}, 2, "", false, "", "^quillmar: no display"},
        {{"--", "--runall", "--hide"}, 2, "", false, "", "^quillmar: no display"},
        // one named pair, by description, by number, by its folders given after the switches
        {{"Sync Music", "--run", "--hide"}, 0, "1", true, "", ""},
        {{"2", "--hide", "--run"}, 0, "2", true, "", ""},
        {{"--run", "--hide", "@src2/", "@dst2/"}, 0, "2", true, "", ""},
        {{"photos", "--preview", "--hide"}, 0, "", true, "^Quillmar 0.1 - Started at ", ""},
        {{"Nowhere", "--run", "--hide"}, 2, "", false, "",
         "quillmar: no stored pair is named Nowhere (by number, description, source or target)\n"},
        {{"9", "--run", "--hide"}, 2, "", false, "", "^quillmar: no stored pair is named 9 "},
        {{"--run", "--hide"}, 2, "", false, "", "^quillmar: --run and --preview need the pair's number"},
        // a quote in the name would leave "Sync" to find (and run) Sync Music
        {{"Sync \"Photos\"", "--run", "--hide"}, 2, "", false, "",
         "^quillmar: --run and --preview cannot take a name that holds a double quote"},
        {{"--version"}, 0, "", false, "quillmar 0.1\n", ""},
        {{"--hide", "-h"}, 0, "", false, "^quillmar [Source] [parameters]\n", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        std::string shown;
        for (std::string a : c.arguments) {
            if (a.rfind("@", 0) == 0) a = tmp / a.substr(1);
            arguments.push_back(a);
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        std::system(("rm -rf '" + tmp / "" + "'*").c_str());
        MakeTree(tmp.path(), {{"src1/a.txt", "alpha"}, {"src2/b.txt", "beta"}, {"dst1/", ""}, {"dst2/", ""}});
        WriteSettings({{tmp / "src1/", tmp / "dst1/"}, {tmp / "src2/", tmp / "dst2/"}},
                      "Description1=Sync Music\nDescription2=Photos\n");
        const std::string before = ReadFile(settingsPath);

        ProgramResult r = Run(arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string ran;
        if (Exists(tmp / "dst1/a.txt")) ran += "1";
        if (Exists(tmp / "dst2/b.txt")) ran += "2";
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(ReadFile(settingsPath) != before, c.stored);
        for (auto [text, want] : {std::pair{r.out, c.out}, std::pair{r.err, c.err}}) {
            if (want.rfind("^", 0) == 0)
                EXPECT_EQ(text.rfind(want.substr(1), 0), 0u) << text;
            else
                EXPECT_EQ(text, want);
        }
    }
}

// Stored values that make no sense are refused, never read as something else: an action that
// is none does not take the action shown before (a Delete, say), a Count that is no number does
// not hide the pairs, "yes" does not select a pair.
TEST_F(CommandLineRunTest, StoredValuesThatMakeNoSense) {
    struct Case {
        const char* name;
        std::string mru;  // "@" stands for the test's folder
        std::vector<std::string> arguments;
        int status;
        std::string ran;
        std::string err, logHas, storedHas;
    };
    const std::string three = "Source1=@s1/\nTarget1=@d1/\nAction1=9\nSource2=@s2/\nTarget2=@d2/\n"
                              "Source3=@s3/\nTarget3=@d3/\nAction3=0\n";
    const std::vector<Case> cases = {
        {"ActionOutOfRange", "Count=3\n" + three + "Action2=12\nExclude1=*\n", {"--runall", "--hide"}, 1, "3",
         "quillmar: Action2=12 is not an action (0 to 9), so the pair @s2/ was not run.\n",
         "\r\nError: Action2=12 is not an action (0 to 9), so the pair @s2/ was not run.\r\n", "\nAction2=12\n"},
        {"ActionNotANumber", "Count=3\n" + three + "Action2=Delete\nExclude1=*\n", {"--all", "--hide"}, 1, "3",
         "quillmar: Action2=Delete is not an action (0 to 9), so the pair @s2/ was not run.\n", "Error: Action2=Delete",
         "\nAction2=Delete\n"},
        // the later Target2 wins; a Move into "d2<NUL>/sub/" moved b.txt to what came before the NUL
        {"TargetHoldsANul", "Count=3\n" + three + "Action2=6\nTarget2=\"@d2\\x00/sub/\"\nExclude1=*\n",
         {"--runall", "--hide"}, 1, "3",
         "quillmar: The source or target holds a NUL character, which no path can hold.\n",
         "\r\nError: The source or target holds a NUL character, which no path can hold.\r\n",
         "/d2\\x00/sub/\"\n"},
        // "Target2=@d2/sub/" cut short: run, its rest "@d2/su" took d2 itself, the folder above;
        // the lines a run adds go before it, so it stays refused for the next run too
        {"CutShortInsideATarget", "Count=3\n" + three + "Action2=0\nExclude1=*\nTarget2=@d2/su",
         {"--runall", "--hide"}, 1, "3",
         "quillmar: The settings file ends inside the line Target2=@d2/su without a line end, so it may have "
         "been cut short; the pair @s2/ was not run. Check that line and end it.\n",
         "\r\nError: The settings file ends inside the line Target2=@d2/su", "\nReadOnly3=0\nTarget2="},
        {"OneNamedPairWithNoAction", "Count=3\n" + three + "Action2=-1\n", {"2", "--run", "--hide"}, 1, "",
         "quillmar: Action2=-1 is not an action (0 to 9), so the pair @s2/ was not run.\n", "Error: Action2=-1",
         "\nAction2=-1\n"},
        {"CountNotANumber", "Count=three\n" + three + "Action2=0\nExclude1=*\n", {"--runall", "--hide"}, 0, "23",
         "quillmar: Count=three in @config/Quillmar/Quillmar.conf is not a number of pairs; the 3 pairs stored up "
         "to Source3 are used\n",
         "Copied: b.txt", "\nCount=three\n"},
        {"SelectYesSelectsNothing", "Count=3\n" + three + "Action2=0\nSelect2=yes\nSelect1=False\n",
         {"--all", "--hide"}, 0, "3", "", "Copied: c.txt", "\nSelect2=yes\n"},
        {"NoPairStored", "Count=0\n", {"--runall", "--hide"}, 1, "",
         "quillmar: no folder pairs are stored in @config/Quillmar/Quillmar.conf\n", "", "Count=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto expand = [&](std::string text) {
            for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, tmp.path());
            return text;
        };
        std::system(("rm -rf '" + tmp / "" + "'*").c_str());
        MakeTree(tmp.path(), {{"s1/a.txt", "alpha"}, {"s2/b.txt", "beta"}, {"s3/c.txt", "gamma"},
                              {"d1/", ""}, {"d2/old.txt", "old"}, {"d3/", ""}});
        WriteFile(settingsPath, "[MRU]\n" + expand(c.mru));

        ProgramResult r = Run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, expand(c.err));
        std::string ran;
        if (Exists(tmp / "d2/b.txt")) ran += "2";
        if (Exists(tmp / "d3/c.txt")) ran += "3";
        EXPECT_EQ(ran, c.ran);
        // Nothing ran as a Delete or anything else it was not told.
        EXPECT_EQ(ReadFile(tmp / "d2/old.txt"), "old");
        EXPECT_EQ(ReadFile(tmp / "s2/b.txt"), "beta");
        EXPECT_EQ(ReadFile(tmp / "s1/a.txt"), "alpha");
        if (!c.logHas.empty()) {
            EXPECT_NE(Log().find(expand(c.logHas)), std::string::npos) << Log();
        }
        EXPECT_NE(ReadFile(settingsPath).find(c.storedHas), std::string::npos) << ReadFile(settingsPath);
    }
}

// A job's standard streams as cron, a service or a script may leave them: closed, a full disk, a
// pipe whose reader went away. A file opened later never takes a closed stream's place, a run is
// never ended by a failed message, and a preview whose list is lost does not end with 0. One
// pair whose first file finds a folder in its way (an error that lets the run go on).
TEST_F(CommandLineRunTest, StandardStreamsThatCannotBeWritten) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void()> inChild;  // sets the streams up in the started process
        int status;
        std::string err;  // a part of standard error, when it can be read
        bool copies;      // b.txt and c.txt were copied
    };
    const std::vector<Case> cases = {
        {"AllClosed", {"--runall", "--hide"}, [] { close(0), close(1), close(2); }, 1, "", true},
        {"PreviewOntoAFullDisk", {"--previewall", "--hide"},
         [] {
             const int full = open("/dev/full", O_WRONLY);
             dup2(full, 1);
         },
         1, "quillmar: the preview list could not be written to standard output (No space left on device)\n",
         false},
        {"MessagesIntoAPipeNobodyReads", {"--runall", "--hide"},
         [] {
             int ends[2];
             if (pipe(ends) != 0) _exit(126);
             close(ends[0]);
             dup2(ends[1], 2);
         },
         1, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + tmp / "" + "'*").c_str());
        MakeTree(tmp.path(), {{"src1/a.txt", "alpha"}, {"src1/b.txt", "beta"}, {"src1/c.txt", "gamma"},
                              {"dst1/a.txt/", ""}});
        WriteSettings({{tmp / "src1/", tmp / "dst1/"}});

        ProgramResult r = Run(c.arguments, QUILLMAR_BINARY, c.inChild);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(Exists(tmp / "dst1/b.txt") && Exists(tmp / "dst1/c.txt"), c.copies);
        EXPECT_NE(Log().find("\r\nDone.  "), std::string::npos) << Log();
        // No message went into a file of the run (the run lock was the first file opened).
        for (const auto& [path, content] : ReadTree(tmp.path()))
            EXPECT_EQ(content.find("quillmar: "), std::string::npos) << path << ": " << content;
    }
}

// Without a display a batch runs without the window; the same command line run through the
// (hidden) main window on Qt's offscreen platform must do exactly the same: the trees, the
// trash, the settings file, the log, both outputs and the exit status. Pairs of every action,
// one refused for its action, one not selected, a mirror that would empty its target, a
// missing source last.
TEST_F(CommandLineRunTest, ABatchWithoutTheWindowDoesWhatTheWindowsBatchDoes) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"--runall", "--hide"},
        {"--all", "--hide", "--allow-mass-removal", "--compareall"},
        {"--previewall", "--hide"},
        {"--previewall", "--runall", "--hide"},
        {"2", "--run", "--hide"},
        {"sync docs", "--preview", "--hide"},
        {"--hide", "@s5/", "@d5/", "--run", "--nodatecheck", "--move"},
        {"@s1/", "@elsewhere/", "--copy", "--readonly", "--runall", "--hide"},
        // after a batch: the undo of it
        {"--undo", "--hide"},
        {"--undo", "--preview", "--hide"},
    };
    struct PairSpec {
        const char* source;
        const char* target;
        const char* action;
        const char* more;  // further keys of the pair, "N" standing for its number
    };
    const std::vector<PairSpec> pairs = {
        {"s1/", "d1/", "0", "ExcludeN=*.tmp\nDescriptionN=Publish docs\n"},
        {"s2/", "d2/", "1", "UpdateNewerN=0\n"},
        {"s3/", "d3/", "2", "DescriptionN=Sync docs\n"},
        {"s4/", "d4/", "3", "ReadOnlyN=1\n"},
        {"s5/", "d5/", "4", ""},
        {"s6/", "d6/", "5", ""},
        {"s7/", "d7/", "6", ""},
        {"s8/", "d8/", "7", ""},
        {"s9/old.txt", "s9/new.txt", "8", ""},
        {"s10/*.bak", "d10/", "9", ""},
        {"s11/", "d11/", "12", ""},
        {"s12/", "d12/", "0", "SelectN=False\n"},
        {"s13/", "d13/", "3", ""},
        {"missing/", "d14/", "0", ""},
    };
    auto fixture = [&] {
        std::system(("rm -rf '" + tmp / "" + "'*").c_str());
        std::vector<TreeItem> items = {
            {"s1/a.txt", "alpha"}, {"s1/sub/b.txt", "beta"}, {"s1/x.tmp", "tmp"}, {"d1/a.txt", "old alpha"},
            {"s2/u.txt", "new"}, {"d2/u.txt", "old"}, {"d2/only.txt", "only"},
            {"s3/s.txt", "sync"}, {"d3/extra.txt", "extra"},
            {"s4/r.txt", "refresh"}, {"d4/gone.txt", "gone"}, {"d4/gonedir/g.txt", "g"},
            {"s5/c.txt", "copy"}, {"d5/c.txt", "taken"},
            {"s6/c.txt", "copy"}, {"d6/c.txt", "replaced"},
            {"s7/m.txt", "move"}, {"d7/m.txt", "taken"},
            {"s8/m.txt", "move"}, {"d8/m.txt", "replaced"},
            {"s9/old.txt", "renamed"},
            {"s10/a.bak", "bak"}, {"s10/keep.txt", "keep"}, {"d10/b.bak", "bak"},
            {"s11/n.txt", "not run"}, {"d11/", ""}, {"s12/n.txt", "not selected"}, {"d12/", ""},
            {"s13/", ""}, {"d14/", ""},
        };
        for (int i = 0; i < 120; ++i) items.push_back({"d13/f" + std::to_string(i), "backup"});
        MakeTree(tmp.path(), items);
        // Dates fixed, so that both runs see the same older and newer files.
        for (const TreeItem& item : items)
            if (item.path.back() != '/') SetMtime(tmp / item.path, item.path[0] == 'd' ? 1000000000 : 1100000000);
        std::string mru = "[Settings]\nSource=" + tmp / "s3/" + "\nTarget=" + tmp / "d3/" +
                          "\nAction=4\nUpdateByDate=0\nWidth=400\n\n[MRU]\nCount=" + std::to_string(pairs.size()) +
                          "\nSelCount=9\n";
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            std::string more = pairs[i].more;
            for (std::size_t at; (at = more.find("N=")) != std::string::npos;) more.replace(at, 1, n);
            mru += "Source" + n + "=" + tmp / pairs[i].source + "\nTarget" + n + "=" + tmp / pairs[i].target +
                   "\nAction" + n + "=" + pairs[i].action + "\n" + more;
        }
        WriteFile(settingsPath, mru);
    };
    // What a run leaves, with the clock's readings taken out: the log's and the preview's
    // times, the trash's deletion dates and the past logs' names.
    auto outcome = [&](const std::string& program, const std::vector<std::string>& arguments) {
        fixture();
        if (arguments[0] == "--undo") {
            // Something to undo: the batch, run by the same program.
            if (Run({"--runall", "--hide"}, program).status != 1) ADD_FAILURE() << "the batch before the undo";
        }
        ProgramResult r = Run(arguments, program);
        const std::regex time(
            "[0-9][0-9]/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]|[0-9]{8}T[0-9]{6}Z");
        auto timeless = [&](const std::string& text) { return std::regex_replace(text, time, "<time>"); };
        std::string all = "status " + std::to_string(r.status) + "\nout:\n" + timeless(r.out) + "\nerr:\n" +
                          timeless(r.err) + "\nlog:\n" + timeless(Log()) + "\ntree:\n";
        for (const auto& [path, content] : ReadTree(tmp.path())) {
            if (path.rfind("state/", 0) == 0) continue;
            all += path + (path.rfind("data/Trash/info/", 0) == 0 ? "" : " = " + content) + "\n";
        }
        return all;
    };
    for (std::vector<std::string> arguments : commandLines) {
        std::string shown;
        for (std::string& a : arguments) {
            if (a.rfind("@", 0) == 0) a = tmp / a.substr(1);
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        const std::string windowless = outcome(QUILLMAR_BINARY, arguments);
        const std::string window = outcome(QUILLMAR_WINDOW_BATCHES_BINARY, arguments);
        // The first line that differs, rather than two pages of text.
        std::istringstream a(windowless), b(window);
        std::string lineA, lineB;
        for (int line = 1; a || b; ++line) {
            lineA.clear(), lineB.clear();
            std::getline(a, lineA);
            std::getline(b, lineB);
            if (lineA == lineB) continue;
            ADD_FAILURE() << "line " << line << " without the window: " << lineA << "\nwith it: " << lineB;
            break;
        }
        // Each command line did something worth comparing.
        EXPECT_TRUE(windowless.find("Action: ") != std::string::npos || windowless.find("Undo") != std::string::npos)
            << windowless;
    }
}

}  // namespace
}  // namespace quillmar::test
