// Loading the main window with a command line: the pair it names, the action and option
// switches, and when it stays for the user.
#include "WindowStartup.h"
#include "UiFixture.h"

namespace quillmar::test {
namespace {

class StartupTest : public WindowTest {
protected:
    StartupEnd Load(const std::vector<std::string>& arguments) {
        return Form_Load(*window, CommandLine::FromArguments(arguments), tmp / "state/Quillmar.log");
    }
    std::string Pairs() {
        return MruSection({{"/w/docs/", "/b/1/", "", "Weekly docs", 1},
                           {"/d/", "/b/2/", "", "Daily backup", 2},
                           {"/x/Daily/", "/b/3/", "", "More docs", 3}},
                          "UpdateNewer2=0\n");
    }
};

TEST_F(StartupTest, ANumberSelectsThatStoredPair) {
    Open(Pairs());
    EXPECT_EQ(Load({"3"}), StartupEnd::Interactive);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->CurrentPair(), 2);
    EXPECT_EQ(window->SelectedAction(), 3);
    EXPECT_EQ(Find<QLabel>("lblTitle")->text(), "Quillmar 0.1");
    EXPECT_EQ(window->engine().state().title, "Quillmar 0.1");
}

TEST_F(StartupTest, ANumberPastTheLastPairChangesNothing) {
    Open(Pairs() + "[Settings]\nSource=/d/\nTarget=/b/2/\n");
    Load({"9"});
    EXPECT_EQ(window->CurrentPair(), 1);  // as loaded: the last-used pair
}

TEST_F(StartupTest, ANameSelectsByExactTextsBeforeParts) {
    struct Case {
        std::string name;
        int pair;
    };
    const std::vector<Case> cases = {
        {"daily backup", 1},  // a description, letter case ignored
        {"/x/daily/", 2},     // a source
        {"/b/1/", 0},         // a target
        {"docs", 0},          // part of the first description that holds it
        {"Daily", 1},         // part of a description before part of a source
        {"nowhere", -1},      // nothing: the pair loaded stays
    };
    for (const Case& c : cases) {
        window.reset();
        Open(Pairs());
        Load({c.name});
        EXPECT_EQ(window->CurrentPair(), c.pair) << c.name;
    }
}

TEST_F(StartupTest, AnExistingFolderWithoutAStoredPairFillsTheBoxesAsANewPair) {
    MakeTree(tmp.path(), {{"Data/", ""}, {"Copy/", ""}});
    Open(Pairs());
    Load({tmp / "Data", tmp / "Copy", "*.tmp", "--copy"});
    EXPECT_EQ(window->CurrentPair(), -1);
    EXPECT_EQ(PairsLabel(), "New Pair");
    EXPECT_EQ(Texts(), Q(tmp / "Data/") + "|" + Q(tmp / "Copy/") + "|*.tmp|Copy Data");
    EXPECT_EQ(window->SelectedAction(), 4);
    EXPECT_EQ(window->pairs().Count(), 3);  // shown, not stored
}

TEST_F(StartupTest, AnExistingFolderOfAStoredPairShowsThatPairWithItsOwnAction) {
    MakeTree(tmp.path(), {{"Data/", ""}});
    Open(MruSection({{tmp / "Data/", "/anywhere/", "", "stored", 2}}));
    Load({tmp / "Data", "--copy"});
    EXPECT_EQ(window->CurrentPair(), 0);
    EXPECT_EQ(window->SelectedAction(), 2);
}

TEST_F(StartupTest, OptionSwitchesAndTheirPrecedence) {
    struct Case {
        std::vector<std::string> switches;
        int updateByDate, readOnly;
        bool compareAll;
    };
    // As loaded: UpdateByDate 0 and ReadOnly 1, so every switch shows.
    const std::vector<Case> cases = {
        {{}, 0, 1, false},
        {{"--newer"}, 1, 1, false},
        {{"--nodatecheck", "--NEWER"}, 1, 1, false},
        {{"--noreadonly"}, 0, 0, false},
        {{"--noreadonly", "--readonly"}, 0, 1, false},
        {{"--compareall", "--nodatecheck"}, 0, 1, true},
    };
    for (const Case& c : cases) {
        window.reset();
        Open("[Settings]\nUpdateByDate=0\nReadOnly=1\n");
        Load(c.switches);
        std::string shown = c.switches.empty() ? "(none)" : c.switches[0];
        EXPECT_EQ(window->UpdateByDate(), c.updateByDate) << shown;
        EXPECT_EQ(window->ReadOnlyAllowed(), c.readOnly) << shown;
        EXPECT_EQ(window->CompareAll(), c.compareAll) << shown;
    }
    EXPECT_EQ(Find<QLabel>("lblAction")->text(), "A&ction: Compare All");
}

TEST_F(StartupTest, AnActionSwitchNamesItsOwnAction) {
    for (auto [word, action] :
         {std::pair{"--copy-replace", 5}, std::pair{"--move-replace", 7}, std::pair{"--rename", 8}}) {
        window.reset();
        Open();
        Load({word});
        EXPECT_EQ(window->SelectedAction(), action) << word;
    }
}

TEST_F(StartupTest, HideWithoutABatchSwitchShowsTheWindow) {
    Open(Pairs());
    EXPECT_EQ(Load({"--hide"}), StartupEnd::Interactive);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists(Q(tmp / "state/Quillmar.log")));
}

TEST_F(StartupTest, AHiddenBatchRunsWithoutShowingTheWindowAndSavesOnItsEnd) {
    MakeTree(tmp.path(), {{"s/", ""}, {"t/", ""}});
    Open(MruSection({{tmp / "s/", tmp / "t/", "", "only"}}, "Select1=False\n"));
    EXPECT_EQ(Load({"--runall", "--hide", "--compareall"}), StartupEnd::BatchDone);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->CompareAll());
    std::string log = ReadFile(tmp / "state/Quillmar.log");
    EXPECT_NE(log.find("Source: " + tmp / "s/"), std::string::npos);  // --runall takes unselected pairs too
    // The batch stored the pair it ran, and no last-used values from it.
    EXPECT_EQ(window->settings().Get(kSettingsSection, "Action", "<missing>"), "<missing>");
    EXPECT_NE(ReadFile(settingsPath).find("UpdateNewer1=1"), std::string::npos);
    EXPECT_EQ(ReadFile(settingsPath).find("[Settings]"), std::string::npos);
}

}  // namespace
}  // namespace quillmar::test
