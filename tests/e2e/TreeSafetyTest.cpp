// The program over trees that hide traps: a target that is its source through a link, a
// source disk that is not there, a target folder not made yet. Every run goes through the
// real binary with stored pairs, as cron starts it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

using Tree = std::map<std::string, std::string>;

struct StoredPair {
    std::string source, target;
    int action = 0;  // SyncAction's number
    std::string exclude = "";
    int updateNewer = 1;
};

class TreeSafetyTest : public ::testing::Test {
protected:
    void WritePairs(const std::vector<StoredPair>& pairs) {
        std::string text = "[MRU]\nCount=" + std::to_string(pairs.size()) + "\n";
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            std::string n = std::to_string(i + 1);
            const StoredPair& p = pairs[i];
            text += "Source" + n + "=" + p.source + "\nTarget" + n + "=" + p.target + "\nAction" + n + "=" +
                    std::to_string(p.action) + "\nExclude" + n + "=" + p.exclude + "\nUpdateNewer" + n + "=" +
                    std::to_string(p.updateNewer) + "\n";
        }
        WriteFile(tmp / "config/Quillmar/Quillmar.conf", text);
    }
    ProgramResult RunAll() {
        return RunQuillmar({"--runall", "--hide"}, {{"XDG_CONFIG_HOME", tmp / "config"},
                                                    {"XDG_STATE_HOME", tmp / "state"},
                                                    {"XDG_DATA_HOME", tmp / "data"}});
    }
    std::string Log() const { return ReadFile(tmp / "state/Quillmar/Quillmar.log"); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    TempDir tmp;
};

constexpr int kPublish = 0, kSync = 2, kRefresh = 3, kMove = 6, kMoveReplace = 7, kDelete = 9;

// A target that is the source through a link is refused for that pair alone; the next pair of
// the batch still runs.
TEST_F(TreeSafetyTest, AMoveOntoALinkToItsSourceIsRefusedAndTheBatchGoesOn) {
    for (int action : {kMove, kMoveReplace, kRefresh}) {
        SCOPED_TRACE(action);
        TempDir t;
        MakeTree(t.path(), {{"src/a.txt", "alpha"}, {"src/sub/b.txt", "beta"}, {"alias@", "src"},
                            {"other/c.txt", "gamma"}, {"out/", ""}});
        WritePairs({{t / "src/", t / "alias/", action}, {t / "other/", t / "out/", kPublish}});
        ProgramResult r = RunAll();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(ReadTree(t / "src"), (Tree{{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "beta"}}));
        EXPECT_TRUE(Logged("Error: Source and target are the same.\r\n")) << Log();
        EXPECT_EQ(ReadFile(t / "out/c.txt"), "gamma");
        EXPECT_FALSE(Exists(tmp / "data/Trash/files"));
    }
}

// A target that is a bind mount of a source subfolder, as a machine's mount table may set up
// long before the pair is made: no ".." leads from one to the other. The pair is refused and
// the batch goes on; before, Publish overwrote source/sub/a.txt with source/a.txt, and Refresh
// deleted source files for good.
TEST_F(TreeSafetyTest, ATargetThatIsASourceSubfolderThroughABindMountIsRefused) {
    for (int action : {kPublish, kRefresh}) {
        SCOPED_TRACE(action);
        TempDir t;
        MakeTree(t.path(), {{"src/a.txt", "the top's own a"}, {"src/sub/a.txt", "alpha"}, {"src/sub/z.txt", "zeta"},
                            {"backup/", ""}, {"other/c.txt", "gamma"}, {"out/", ""}});
        if (std::system(("mount --bind '" + (t / "src/sub") + "' '" + (t / "backup") + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "no bind mount here";
        WritePairs({{t / "src/", t / "backup/", action}, {t / "other/", t / "out/", kPublish}});
        ProgramResult r = RunAll();
        (void)std::system(("umount -l '" + (t / "backup") + "'").c_str());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Logged("Error: Source and target folders overlap.\r\n")) << Log();
        EXPECT_EQ(ReadTree(t / "src"), (Tree{{"a.txt", "the top's own a"}, {"sub/", ""}, {"sub/a.txt", "alpha"},
                                           {"sub/z.txt", "zeta"}}));
        EXPECT_EQ(ReadFile(t / "out/c.txt"), "gamma");
    }
}

// An unplugged source disk: the pair does nothing, and says so with exit status 1. Sync must not
// make the source anew and fill it from the target.
TEST_F(TreeSafetyTest, AMissingSourceFolderIsAnError) {
    for (int action : {kPublish, kSync, kRefresh, kDelete}) {
        SCOPED_TRACE(action);
        TempDir t;
        MakeTree(t.path(), {{"media/", ""}, {"backup/a.txt", "alpha"}});
        WritePairs({{t / "media/disk/", t / "backup/", action}});
        ProgramResult r = RunAll();
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Logged("Error: " + t / "media/disk/ does not exist.\r\n")) << Log();
        EXPECT_EQ(ReadTree(t.path()), (Tree{{"backup/", ""}, {"backup/a.txt", "alpha"}, {"media/", ""}}));
    }
}

// A target folder not made yet, named without a trailing separator: Refresh and Sync work in
// that folder, never in its parent with its other folders.
TEST_F(TreeSafetyTest, RefreshAndSyncMakeTheNamedTargetFolder) {
    for (int action : {kRefresh, kSync}) {
        SCOPED_TRACE(action);
        TempDir t;
        MakeTree(t.path(), {{"Docs/a.txt", "alpha"}, {"T/photos-2019/p.jpg", "photo"}, {"T/notes.txt", "n"}});
        WritePairs({{t / "Docs/", t / "T/Docs-mirror", action}});
        ProgramResult r = RunAll();
        EXPECT_EQ(r.status, 0) << Log();
        EXPECT_EQ(ReadTree(t / "T"), (Tree{{"Docs-mirror/", ""},
                                           {"Docs-mirror/a.txt", "alpha"},
                                           {"notes.txt", "n"},
                                           {"photos-2019/", ""},
                                           {"photos-2019/p.jpg", "photo"}}));
        EXPECT_EQ(ReadTree(t / "Docs"), (Tree{{"a.txt", "alpha"}}));
    }
}

// A link that an earlier run copied into the target, where the source now has a real folder:
// the next run must not write through it into the folder it points to. Nor may Sync's
// restore pass write through a link in the source.
TEST_F(TreeSafetyTest, NothingIsWrittenThroughALinkInsideThePairsFolders) {
    struct Case {
        const char* what;
        int action;
        std::vector<TreeItem> tree;
    };
    for (const Case& c : std::vector<Case>{
             {"publish into a link the target holds", kPublish,
              {{"src/x/notes.txt", "new notes"}, {"dst/x@", "../data"}}},
             {"sync back into a link the source holds", kSync,
              {{"src/x@", "../data"}, {"dst/x/notes.txt", "new notes"}}},
         }) {
        SCOPED_TRACE(c.what);
        TempDir t;
        MakeTree(t.path(), {{"data/notes.txt", "my only notes"}});
        MakeTree(t.path(), c.tree);
        SetMtime(t / "data/notes.txt", 1000000000);
        WritePairs({{t / "src/", t / "dst/", c.action}});
        ProgramResult r = RunAll();
        EXPECT_EQ(r.status, 1) << Log();
        EXPECT_EQ(ReadTree(t / "data"), (Tree{{"notes.txt", "my only notes"}}));
    }
}

// A folder the run makes in the target (or, for Sync, in the source) is as closed to other
// users as the folder it stands for: a private folder must not come out readable by everyone.
TEST_F(TreeSafetyTest, AFolderMadeByARunIsAsPrivateAsItsCounterpart) {
    struct Case {
        const char* what;
        int action;
        const char* from;  // where the private folders are
        const char* to;    // where the run makes them
    };
    for (const Case& c : std::vector<Case>{{"publish", kPublish, "src", "dst"},
                                           {"move", kMove, "src", "dst"},
                                           {"sync back into the source", kSync, "dst", "src"}}) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const std::string from = t / (std::string(c.from) + "/"), to = t / (std::string(c.to) + "/");
        MakeTree(t.path(), {{"src/", ""}, {"dst/", ""}});
        MakeTree(from, {{"mine/deep/notes.txt", "private"}, {"team/list.txt", "shared"}});
        ::chmod((from + "mine").c_str(), 0700);
        ::chmod((from + "mine/deep").c_str(), 0750);
        ::chmod((from + "team").c_str(), 02775);
        WritePairs({{t / "src/", t / "dst/", c.action}});
        ProgramResult r = RunAll();
        EXPECT_EQ(r.status, 0) << Log();
        EXPECT_EQ(ReadFile(to + "mine/deep/notes.txt"), "private") << Log();
        EXPECT_EQ(ModeOf(to + "mine"), 0700u);
        EXPECT_EQ(ModeOf(to + "mine/deep"), 0750u);
        EXPECT_EQ(ModeOf(to + "team"), 02775u);
    }
}

// Delete with a file pattern takes what the pattern names below its own folder, not what the
// folders above happen to be called; and a folder that holds anything the pattern or the
// exclude leaves out is not removed whole.
TEST_F(TreeSafetyTest, DeleteRemovesOnlyWhatItsPatternAndExcludeName) {
    struct Case {
        const char* what;
        std::string source, exclude;
        Tree left;
    };
    const std::vector<TreeItem> tree = {{"tmpdata/work/report.doc", "r"},
                                        {"tmpdata/work/keep/notes.txt", "n"},
                                        {"tmpdata/work/x.tmp", "x"},
                                        {"tmpdata/work/old-tmp/c.txt", "c"},
                                        {"tmpdata/work/old-tmp/c.tmp", "t"},
                                        {"tmpdata/work/box/inner/y.keep", "y"},
                                        {"tmpdata/work/box/z.txt", "z"},
                                        {"tmpdata/work/gone/w.txt", "w"}};
    for (const Case& c : std::vector<Case>{
             {"a file pattern", "tmpdata/work/*tmp*", "",
              {{"box/", ""}, {"box/inner/", ""}, {"box/inner/y.keep", "y"}, {"box/z.txt", "z"},
               {"gone/", ""}, {"gone/w.txt", "w"}, {"keep/", ""}, {"keep/notes.txt", "n"},
               {"old-tmp/", ""}, {"old-tmp/c.txt", "c"}, {"report.doc", "r"}}},
             {"an exclude", "tmpdata/work/", "*.keep",
              {{"box/", ""}, {"box/inner/", ""}, {"box/inner/y.keep", "y"}}},
         }) {
        SCOPED_TRACE(c.what);
        TempDir t;
        MakeTree(t.path(), tree);
        WritePairs({{t / c.source, "", kDelete, c.exclude}});
        ProgramResult r = RunAll();
        EXPECT_EQ(r.status, 0) << Log();
        EXPECT_EQ(ReadTree(t / "tmpdata/work"), c.left) << Log();
    }
}

}  // namespace
}  // namespace quillmar::test
