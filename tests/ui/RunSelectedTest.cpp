// Running from the list window: the checked pairs of the pair manager, and the checked lines of a
// preview read back as actions, mostly from the lines of real preview runs.
#include <QTest>
#include <filesystem>
#include <map>
#include <optional>

#include "FileQueries.h"
#include "ListWindowTestHost.h"

namespace quillmar::test {
namespace {

constexpr long long kOld = 1'000'000'000;
constexpr long long kNew = 1'500'000'000;

class RunSelectedTest : public ::testing::Test {
protected:
    std::string At(const std::string& relative) { return host.tmp / relative; }
    bool Exists(const std::string& relative) { return FileExists(host.realFs, At(relative)); }
    std::string Content(const std::string& relative) { return ReadFile(At(relative)); }
    // The source file newer than its old copy, so no rule about newer targets gets in the way.
    void MakeFiles(const std::vector<TreeItem>& items) {
        MakeTree(host.tmp.path(), items);
        for (const TreeItem& item : items) {
            if (item.path.back() == '/') continue;
            SetMtime(At(item.path), item.path.rfind("data", 0) == 0 ? kNew : kOld);
        }
    }
    std::vector<std::string> History(Label label) { return host.view.history[label]; }
    // Shows the preview of the pair the main window shows; the step runs while its list is shown.
    void Preview(ListWindowTestHost::Step step) {
        host.whileShown.push_back(std::move(step));
        host.PreviewShownPair();
    }
    static void Run(formPreview& form) { ButtonOf(form, "btnRun")->click(); }

    ListWindowTestHost host;
};

// The target folder a preview saw is turned into a link before its lines are run: nothing is
// written through it.
TEST_F(RunSelectedTest, ALinkThatReplacedAFolderSinceThePreviewIsNotWrittenThrough) {
    MakeFiles({{"data/x/notes.txt", "new notes"}, {"backup/x/notes.txt", "old notes"}, {"other/notes.txt", "mine"}});
    host.AddPair(At("data/"), At("backup/"), SyncAction::Publish, "Daily");
    Preview([&](formPreview& form) {
        ASSERT_GE(RowStartingWith(form, "Update: x/notes.txt"), 0);
        std::filesystem::remove_all(At("backup/x"));
        std::filesystem::create_directory_symlink("../other", At("backup/x"));
        Run(form);
    });
    EXPECT_EQ(Content("other/notes.txt"), "mine");
}

// A Refresh preview into a named folder not made yet: its lines copy into that folder, never
// into its parent.
TEST_F(RunSelectedTest, ARefreshPreviewIntoAFolderNotMadeYetRunsInThatFolder) {
    MakeFiles({{"data/a.txt", "alpha"}, {"backup/other/keep.txt", "k"}});
    host.AddPair(At("data/"), At("backup/mirror"), SyncAction::Refresh, "Mirror");
    Preview([&](formPreview& form) {
        ASSERT_GE(RowStartingWith(form, "Copy: a.txt"), 0);
        Run(form);
    });
    EXPECT_EQ(Content("backup/mirror/a.txt"), "alpha");
    EXPECT_FALSE(Exists("backup/a.txt"));
    EXPECT_EQ(Content("backup/other/keep.txt"), "k");
}

TEST_F(RunSelectedTest, UncheckedPreviewLineIsLeftAlone) {
    MakeFiles({{"data/Reports/Jan.xls", "january, corrected"},
               {"data/New.txt", "new"},
               {"backup/Reports/Jan.xls", "january"}});
    host.AddPair(At("data/"), At("backup/"), SyncAction::Publish, "Daily");

    QStringList lines;
    QList<bool> checks;
    Preview([&](formPreview& form) {
        lines = ItemTexts(form);
        checks = ItemChecks(form);
        EXPECT_EQ(LabelText(form, "lblTitle"), "Preview Actions");
        const int copy = RowStartingWith(form, "Copy: New.txt");
        ASSERT_GE(copy, 0);
        SetChecked(form, copy, false);
        Run(form);
    });

    auto checkedOf = [&](const QString& line) {
        const qsizetype row = lines.indexOf(line);
        return row < 0 ? std::optional<bool>() : std::optional<bool>(checks[row]);
    };
    EXPECT_EQ(checkedOf("Action: Publish Daily"), false);
    EXPECT_EQ(checkedOf(QString::fromStdString("Source: " + At("data/"))), false);
    EXPECT_EQ(checkedOf(QString::fromStdString("Target: " + At("backup/"))), false);
    EXPECT_EQ(checkedOf("Update: Reports/Jan.xls"), true);
    EXPECT_EQ(checkedOf("Copy: New.txt"), true);

    EXPECT_EQ(Content("backup/Reports/Jan.xls"), "january, corrected");
    EXPECT_FALSE(Exists("backup/New.txt"));
    EXPECT_EQ(History(Label::TotalFiles).back(), "1 of 1 Actions");
    EXPECT_NE(host.syncEngine->state().logFile, "");
    const std::string log = ReadFile(host.syncEngine->state().logFile);
    EXPECT_NE(log.find("Updated: Reports/Jan.xls"), std::string::npos) << log;
    EXPECT_EQ(log.find("New.txt"), std::string::npos) << log;
    EXPECT_EQ(host.modalShows, 1);
    EXPECT_EQ(host.previewForm, nullptr);
    EXPECT_FALSE(host.syncEngine->state().previewMode);
}

// A Copy-Replace or Move-Replace preview shows the Delete of the old target before the line
// that replaces it. Run with the Delete unchecked, the new contents go to a free name beside the
// old target; run with it, they replace it, unless the trees changed since the preview so that a
// plain run of the pair would keep the target.
enum class Meanwhile {
    Nothing,
    TargetEdited,  // the user saved the target after the preview: it is newer than the source now
    SourceGone,
    TargetReadOnly,
};

struct ReplaceCase {
    const char* name;
    SyncAction action;
    bool deleteChecked;
    // The lines right after the Delete; "@" stands for the temporary folder.
    std::vector<std::string> afterDelete;
    std::map<std::string, std::string> backup;  // the target folder after the run
    bool sourceKept;
    bool oldTargetTrashed;
    Meanwhile meanwhile = Meanwhile::Nothing;
    friend void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }
};

class ReplaceLineTest : public RunSelectedTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceLineTest, TheDeleteLineDecidesWhetherTheOldTargetGoes) {
    const ReplaceCase& c = GetParam();
    MakeFiles({{"data/f.txt", "new content"}, {"backup/f.txt", "old"}});
    host.AddPair(At("data/"), At("backup/"), c.action);
    Preview([&](formPreview& form) {
        const int del = RowStartingWith(form, QString::fromStdString("Delete: " + At("backup/f.txt")));
        ASSERT_GE(del, 0);
        for (std::size_t i = 0; i < c.afterDelete.size(); ++i) {
            std::string line = c.afterDelete[i];
            line.replace(line.find('@'), 1, host.tmp.path());
            ASSERT_GT(ListOf(form)->count(), del + 1 + static_cast<int>(i));
            EXPECT_EQ(ItemTexts(form)[del + 1 + static_cast<int>(i)], QString::fromStdString(line));
        }
        if (!c.deleteChecked) SetChecked(form, del, false);
        if (c.meanwhile == Meanwhile::TargetEdited) {
            WriteFile(At("backup/f.txt"), "edited");
            SetMtime(At("backup/f.txt"), kNew + 60);
        } else if (c.meanwhile == Meanwhile::SourceGone) {
            std::filesystem::remove(At("data/f.txt"));
        } else if (c.meanwhile == Meanwhile::TargetReadOnly) {
            std::filesystem::permissions(At("backup/f.txt"), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        }
        Run(form);
    });
    EXPECT_EQ(ReadTree(At("backup/")), c.backup);
    EXPECT_EQ(Exists("data/f.txt"), c.sourceKept);
    EXPECT_EQ(host.trash.trashed,
              c.oldTargetTrashed ? std::vector<std::string>{At("backup/f.txt")} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReplaceLineTest,
    ::testing::Values(ReplaceCase{"CopyReplaceWithoutItsDeleteKeepsTheOldTarget",
                                  SyncAction::CopyReplace,
                                  false,
                                  {"Copy: @backup/f.txt", "From: @data/f.txt"},
                                  {{"f.txt", "old"}, {"f(1).txt", "new content"}},
                                  true,
                                  false},
                      ReplaceCase{"CopyReplaceAfterItsDeleteReplacesTheTarget",
                                  SyncAction::CopyReplace,
                                  true,
                                  {"Copy: @backup/f.txt", "From: @data/f.txt"},
                                  {{"f.txt", "new content"}},
                                  true,
                                  true},
                      ReplaceCase{"MoveReplaceWithoutItsDeleteMovesToAFreeName",
                                  SyncAction::MoveReplace,
                                  false,
                                  {"Move: @data/f.txt"},
                                  {{"f.txt", "old"}, {"f(1).txt", "new content"}},
                                  false,
                                  false},
                      ReplaceCase{"MoveReplaceAfterItsDeleteReplacesTheTarget",
                                  SyncAction::MoveReplace,
                                  true,
                                  {"Move: @data/f.txt", "To: @backup/f.txt"},
                                  {{"f.txt", "new content"}},
                                  false,
                                  true},
                      ReplaceCase{"CopyReplaceKeepsATargetEditedSinceThePreview",
                                  SyncAction::CopyReplace,
                                  true,
                                  {"Copy: @backup/f.txt", "From: @data/f.txt"},
                                  {{"f.txt", "edited"}},
                                  true,
                                  false,
                                  Meanwhile::TargetEdited},
                      ReplaceCase{"MoveReplaceKeepsATargetEditedSinceThePreview",
                                  SyncAction::MoveReplace,
                                  true,
                                  {"Move: @data/f.txt", "To: @backup/f.txt"},
                                  {{"f.txt", "edited"}},
                                  true,
                                  false,
                                  Meanwhile::TargetEdited},
                      ReplaceCase{"CopyReplaceKeepsTheTargetOfASourceGoneSinceThePreview",
                                  SyncAction::CopyReplace,
                                  true,
                                  {"Copy: @backup/f.txt", "From: @data/f.txt"},
                                  {{"f.txt", "old"}},
                                  false,
                                  false,
                                  Meanwhile::SourceGone},
                      ReplaceCase{"MoveReplaceKeepsTheTargetOfASourceGoneSinceThePreview",
                                  SyncAction::MoveReplace,
                                  true,
                                  {"Move: @data/f.txt", "To: @backup/f.txt"},
                                  {{"f.txt", "old"}},
                                  false,
                                  false,
                                  Meanwhile::SourceGone},
                      // The Delete may not remove it: the move takes a free name beside it.
                      ReplaceCase{"MoveReplaceBesideAReadOnlyTarget",
                                  SyncAction::MoveReplace,
                                  true,
                                  {"Move: @data/f.txt", "To: @backup/f.txt"},
                                  {{"f.txt", "old"}, {"f(1).txt", "new content"}},
                                  false,
                                  false,
                                  Meanwhile::TargetReadOnly}),
    [](const auto& info) { return std::string(info.param.name); });

// A line whose second line was deleted from the list would take the next line's text for its
// other path (a Move to "<working folder>/e: /t/..."): it is left out and the log says so.
TEST_F(RunSelectedTest, ALineWithoutItsToOrFromLineIsLeftOut) {
    struct Case {
        const char* name;
        // "@" stands for the case's own folder; the first line after the header is checked.
        std::vector<std::string> lines;
        std::string partner;
    };
    const std::vector<Case> cases = {
        {"MoveBeforeAnotherMove", {"Move: @data/a.txt", "Move: @data/b.txt", "To: @backup/b.txt"}, "To: "},
        {"RenameAtTheEnd", {"Rename: @data/a.txt"}, "To: "},
        {"MoveBeforeAnError", {"Move: @data/a.txt", "Error: @backup/x does not exist."}, "To: "},
        {"FullCopyWithoutFrom", {"Copy: @backup/a.txt"}, "From: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = At(std::string(c.name) + "/");
        auto expand = [&](std::string line) {
            line.replace(line.find('@'), 1, root);
            return line;
        };
        MakeTree(root, {{"data/a.txt", "a"}, {"data/b.txt", "b"}, {"backup/", ""}});
        formPreview& list = host.NewPreviewList();
        list.AddLine("Source: " + root + "data/", false);
        list.AddLine("Target: " + root + "backup/", false);
        for (std::size_t i = 0; i < c.lines.size(); ++i) list.AddLine(expand(c.lines[i]), i == 0);
        host.window.action = static_cast<int>(SyncAction::Move);
        const long long failedBefore = host.syncEngine->state().failedEntries;
        Run(list);

        EXPECT_EQ(ReadTree(root), (std::map<std::string, std::string>{
                                      {"backup/", ""}, {"data/", ""}, {"data/a.txt", "a"}, {"data/b.txt", "b"}}));
        const std::string log = ReadFile(host.syncEngine->state().logFile);
        EXPECT_NE(log.find("Error: " + expand(c.lines[0]) + " has no \"" + c.partner +
                           "\" line after it, so it was left out.\r\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(host.syncEngine->state().failedEntries - failedBefore, 1);
    }
}

TEST_F(RunSelectedTest, AbsoluteLinesRunWithTheFoldersTheyName) {
    MakeFiles({{"data/X.txt", "fresh"}, {"backup/X.txt", "stale"}});
    formPreview& list = host.NewPreviewList();
    list.AddLine("", false);
    list.AddLine("Action: Sync", false);
    list.AddLine("Source: " + At("elsewhere/"), false);
    list.AddLine("Target: " + At("other/"), false);
    list.AddLine("Update: " + At("backup/X.txt"), true);
    list.AddLine("From: " + At("data/X.txt"), false);
    host.window.action = static_cast<int>(SyncAction::Sync);
    Run(list);

    EXPECT_EQ(Content("backup/X.txt"), "fresh");
    EXPECT_EQ(host.syncEngine->state().targetFolder, At("backup/"));
    EXPECT_EQ(host.syncEngine->state().sourceFolder, At("data/"));
    // The header named no stored pair: the main window got its folders as texts.
    EXPECT_EQ(host.window.boxes[0].toStdString(), At("elsewhere/"));
    EXPECT_EQ(host.window.boxes[1].toStdString(), At("other/"));
    EXPECT_EQ(History(Label::TotalFiles), (std::vector<std::string>{"1 of 1 Actions"}));
}

TEST_F(RunSelectedTest, NothingCheckedRunsNothingNotEvenTheHeader) {
    MakeFiles({{"data/a.txt", "a"}, {"backup/", ""}});
    host.AddPair(At("data/"), At("backup/"), SyncAction::Publish);
    host.window.SelectPair(0);
    host.window.selections.clear();
    formPreview& list = host.NewPreviewList();
    list.AddLine("Source: " + At("data/"), false);
    list.AddLine("Target: " + At("backup/"), false);
    list.AddLine("Copy: a.txt", false);
    Run(list);

    EXPECT_FALSE(Exists("backup/a.txt"));
    // Closing reselects the position the main window had when the list was made.
    EXPECT_EQ(host.window.selections, (QList<int>{0}));
    EXPECT_TRUE(History(Label::TotalFiles).empty());
    const std::string log = ReadFile(host.syncEngine->state().logFile);
    EXPECT_NE(log.find("Done.  "), std::string::npos);
    EXPECT_EQ(host.previewForm, nullptr);
}

TEST_F(RunSelectedTest, StopRequestEndsTheRunBeforeTheNextLine) {
    MakeFiles({{"data/one.txt", "1"}, {"data/two.txt", "2"}, {"backup/", ""}});
    formPreview& list = host.NewPreviewList();
    list.AddLine("Source: " + At("data/"), false);
    list.AddLine("Target: " + At("backup/"), false);
    list.AddLine("Copy: one.txt", true);
    list.AddLine("Copy: two.txt", true);
    // Arrives with the first pump of window events, as Escape would.
    QTimer::singleShot(0, &host.owner, [&] { host.syncEngine->state().stopRequested = true; });
    Run(list);

    EXPECT_FALSE(Exists("backup/two.txt"));
    EXPECT_EQ(History(Label::TotalFiles), (std::vector<std::string>{"1 of 2 Actions"}));
    EXPECT_NE(ReadFile(host.syncEngine->state().logFile).find("Done.  "), std::string::npos);
}

TEST_F(RunSelectedTest, CopyLineNeverRunsAnActionThatTakesItsSourceAway) {
    MakeFiles({{"data/keep.txt", "k"}, {"backup/", ""}});
    formPreview& list = host.NewPreviewList();
    list.AddLine("Source: " + At("data/"), false);
    list.AddLine("Target: " + At("backup/"), false);
    list.AddLine("Copy: keep.txt", true);
    host.window.action = static_cast<int>(SyncAction::Delete);
    Run(list);
    EXPECT_EQ(Content("data/keep.txt"), "k");
    EXPECT_EQ(Content("backup/keep.txt"), "k");
}

// Headers whose folders are not their texts up to the last separator: the lines still land
// where the pair run put them.
struct HeaderCase {
    const char* name;
    const char* source;
    const char* target;
    std::vector<TreeItem> tree;
    const char* expected;  // the copy the run makes
};

class HeaderFoldersTest : public RunSelectedTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderFoldersTest, LinesLandWhereThePairRunWorks) {
    const HeaderCase& c = GetParam();
    MakeFiles(c.tree);
    host.AddPair(At(c.source), At(c.target), SyncAction::Publish);
    int lines = 0;
    Preview([&](formPreview& form) {
        lines = ListOf(form)->count();
        EXPECT_GE(RowStartingWith(form, "Copy: x.txt"), 0) << ItemTexts(form).join("\n").toStdString();
        Run(form);
    });
    EXPECT_GT(lines, 0);
    EXPECT_EQ(Content(c.expected), "x");
    EXPECT_FALSE(Exists("x.txt"));
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderFoldersTest,
                         ::testing::Values(HeaderCase{"FolderIntoFolder",
                                                      "data",
                                                      "backup",
                                                      {{"data/x.txt", "x"}, {"backup/data/", ""}},
                                                      "backup/data/x.txt"},
                                           HeaderCase{"TargetFolderWithoutSeparator",
                                                      "data/",
                                                      "backup",
                                                      {{"data/x.txt", "x"}, {"backup/", ""}},
                                                      "backup/x.txt"},
                                           HeaderCase{"SourceWithPattern",
                                                      "data/*.txt",
                                                      "backup/",
                                                      {{"data/x.txt", "x"}, {"backup/", ""}},
                                                      "backup/x.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The source a header names is gone when its lines run (renamed, removed), or a file stands in
// its place: the lines say so and write nothing. A folder source taken for a single file would
// have its lines name files of its parent folder, to be written onto files of the target's own
// folder.
TEST_F(RunSelectedTest, LinesOfASourceGoneSinceThePreviewWriteNothing) {
    struct Case {
        const char* name;
        const char* source;
        const char* target;
        std::vector<TreeItem> tree;
        const char* line;  // the preview's line for the one file
        std::map<std::string, std::string> backup;
        const char* fileInPlace = nullptr;  // put where the source was
    };
    const std::vector<Case> cases = {
        {"FolderIntoFolder",
         "data",
         "backup",
         {{"data/x.txt", "x"}, {"backup/data/", ""}, {"backup/x.txt", "mine"}, {"x.txt", "the parent's"}},
         "Copy: x.txt",
         {{"data/", ""}, {"x.txt", "mine"}}},
        {"SingleFile",
         "data/report.txt",
         "backup/copy.txt",
         {{"data/report.txt", "new"}, {"backup/copy.txt", "old"}},
         "Update: copy.txt",
         {{"copy.txt", "old"}}},
        {"FolderReplacedByAFile",
         "data",
         "backup",
         {{"data/x.txt", "x"}, {"backup/data/", ""}, {"backup/x.txt", "mine"}, {"x.txt", "the parent's"}},
         "Copy: x.txt",
         {{"data/", ""}, {"x.txt", "mine"}},
         "a file now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* folder : {"data", "backup", "x.txt"}) std::filesystem::remove_all(At(folder));
        MakeFiles(c.tree);
        host.AddPair(At(c.source), At(c.target), SyncAction::Publish);
        const long long failedBefore = host.syncEngine->state().failedEntries;
        Preview([&](formPreview& form) {
            ASSERT_GE(RowStartingWith(form, c.line), 0) << ItemTexts(form).join("\n").toStdString();
            std::filesystem::rename(At(c.source), At("renamed"));
            if (c.fileInPlace) WriteFile(At(c.source), c.fileInPlace);
            Run(form);
        });
        std::filesystem::remove_all(At("renamed"));
        EXPECT_EQ(ReadTree(At("backup/")), c.backup);
        EXPECT_EQ(host.syncEngine->state().failedEntries - failedBefore, 1);
    }
}

// A Sync preview lists the files found only in the target as new copies back into the source.
// One that the user put into the source since (older than the target's, say restored from
// elsewhere) is left as it is, as a run of the pair would leave it; the other restores run.
TEST_F(RunSelectedTest, ARestoreOntoAFileMadeSinceThePreviewLeavesThatFile) {
    MakeFiles({{"data/", ""}, {"backup/only.txt", "the target's"}, {"backup/two.txt", "two"}});
    host.AddPair(At("data/"), At("backup/"), SyncAction::Sync);
    const long long failedBefore = host.syncEngine->state().failedEntries;
    const std::string line = "Copy: " + At("data/only.txt");
    Preview([&](formPreview& form) {
        ASSERT_GE(RowStartingWith(form, QString::fromStdString(line)), 0) << ItemTexts(form).join("\n").toStdString();
        WriteFile(At("data/only.txt"), "restored by hand");
        SetMtime(At("data/only.txt"), kOld - 60);
        Run(form);
    });
    EXPECT_EQ(ReadTree(At("data/")),
              (std::map<std::string, std::string>{{"only.txt", "restored by hand"}, {"two.txt", "two"}}));
    const std::string log = ReadFile(host.syncEngine->state().logFile);
    EXPECT_NE(log.find("Error: " + line + " was left out: " + At("data/only.txt") + " is there now"),
              std::string::npos)
        << log;
    EXPECT_EQ(host.syncEngine->state().failedEntries - failedBefore, 1);
}

TEST_F(RunSelectedTest, PatternPairIsFoundByItsTextsAndRunsWithItsOwnAction) {
    MakeFiles({{"data/new.txt", "n"}, {"backup/", ""}});
    host.AddPair(At("data/*.txt"), At("backup/"), SyncAction::Publish);
    Preview([&](formPreview& form) {
        // Another action chosen meanwhile; Update would leave a missing target alone.
        host.window.action = static_cast<int>(SyncAction::Update);
        Run(form);
    });
    EXPECT_EQ(Content("backup/new.txt"), "n");
    EXPECT_EQ(host.window.action, static_cast<int>(SyncAction::Publish));
}

// --- The pair manager's Run ---

class ListRunPairsTest : public RunSelectedTest {
protected:
    void SetUp() override {
        MakeFiles({{"data1/a.txt", "a"},
                   {"data2/b.txt", "b"},
                   {"data3/c.txt", "c"},
                   {"backup1/", ""},
                   {"backup2/", ""},
                   {"backup3/", ""}});
        for (int n = 1; n <= 3; ++n)
            host.AddPair(At("data" + std::to_string(n) + "/"), At("backup" + std::to_string(n) + "/"),
                         SyncAction::Publish);
        host.SaveMru("Select2", "False");
    }
    std::vector<std::string> PairLabels() {
        std::vector<std::string> labels;
        for (const std::string& text : History(Label::Pairs))
            if (!text.empty()) labels.push_back(text);
        return labels;
    }
};

TEST_F(ListRunPairsTest, CheckedPairsRunOneAfterTheOther) {
    host.whileShown.push_back([&](formPreview& form) { Run(form); });
    host.ShowPairManager();

    EXPECT_EQ(Content("backup1/a.txt"), "a");
    EXPECT_FALSE(Exists("backup2/b.txt"));
    EXPECT_EQ(Content("backup3/c.txt"), "c");
    EXPECT_EQ(PairLabels(), (std::vector<std::string>{"Pair: 1 of 2", "Pair: 2 of 2"}));
    EXPECT_EQ(host.modalShows, 1);
    EXPECT_EQ(host.previewForm, nullptr);
    EXPECT_FALSE(host.syncEngine->state().previewMode);
}

TEST_F(ListRunPairsTest, CtrlRunPreviewsAndThenClosesThePairManagerWithItsWriteBack) {
    host.desktopImpl.ctrlHeld = true;
    QStringList previewLines;
    host.whileShown.push_back([&](formPreview& manager) {
        ListOf(manager)->setCurrentRow(0);
        host.dialogsImpl.answers = {true};
        QTest::keyClick(ListOf(manager), Qt::Key_Delete);  // pair 1 goes
        Run(manager);
        EXPECT_TRUE(manager.IsUnloaded());
    });
    host.whileShown.push_back([&](formPreview& preview) { previewLines = ItemTexts(preview); });
    host.ShowPairManager();

    EXPECT_EQ(host.modalShows, 2);
    EXPECT_TRUE(previewLines.contains("Copy: c.txt")) << previewLines.join("\n").toStdString();
    EXPECT_FALSE(previewLines.contains("Copy: a.txt"));
    EXPECT_FALSE(Exists("backup3/c.txt"));
    EXPECT_EQ(host.Mru("Count"), "2");
    EXPECT_EQ(host.Mru("Source1").toStdString(), At("data2/"));
    EXPECT_EQ(host.pairs.Count(), 2);
    EXPECT_EQ(host.previewForm, nullptr);
}

}  // namespace
}  // namespace quillmar::test
