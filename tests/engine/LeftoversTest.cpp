// What a killed run left, as its notes name it, is finished or removed by the next run's start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "Leftovers.h"

namespace quillmar {
namespace {

using test::Exists;
using test::ReadFile;
using test::WriteFile;

class LeftoversTest : public ::testing::Test, public test::EngineFixture {
protected:
    std::string t = tmp / "t/";
    Leftovers& leftovers() { return engine->leftovers; }
    void Settle() { leftovers().Settle(trash, engine->log); }

    LeftoversTest() { test::MakeTree(tmp.path(), {{"t/", ""}, {"state/", ""}, {"trash/", ""}}); }
};

TEST_F(LeftoversTest, TheNextStartRemovesOrFinishesWhatTheNotesName) {
    // The tree a run killed at its worst moments leaves.
    test::MakeTree(t, {{".a.quillmar-tmp-1", "half a copy"},
                       {".dir.quillmar-tmp-1/x", "a folder being copied"},
                       {"b.Quillmar1", "old b, its new copy not yet in place"},
                       {"c", "new c"},
                       {"c.Quillmar1", "old c, replaced"},
                       {"info/d.trashinfo", "[Trash Info]"},
                       {"info/e.trashinfo", "[Trash Info]"},
                       {"files/e", "trashed e"},
                       {"mine.txt", "the user's own"}});
    ASSERT_TRUE(leftovers().NoteTemporary(t + ".a.quillmar-tmp-1"));
    ASSERT_TRUE(leftovers().NoteTemporary(t + ".dir.quillmar-tmp-1"));
    ASSERT_TRUE(leftovers().NoteTemporary(t + ".never-made.quillmar-tmp-1"));
    ASSERT_TRUE(leftovers().NoteAside(t + "b.Quillmar1", t + "b"));
    ASSERT_TRUE(leftovers().NoteAside(t + "c.Quillmar1", t + "c"));
    ASSERT_TRUE(leftovers().NoteTrashInfo(t + "info/d.trashinfo", t + "files/d"));
    ASSERT_TRUE(leftovers().NoteTrashInfo(t + "info/e.trashinfo", t + "files/e"));
    // The run is killed here, with a last note cut short: a path without its end is never
    // acted on.
    const std::string notes = leftovers().NotesPath();
    WriteFile(notes, ReadFile(notes) + "T" + t + "mine.txt");
    ::chmod(notes.c_str(), 0600);

    Settle();
    EXPECT_EQ(test::ReadTree(t), (std::map<std::string, std::string>{{"b", "old b, its new copy not yet in place"},
                                                                       {"c", "new c"},
                                                                       {"files/", ""},
                                                                       {"files/e", "trashed e"},
                                                                       {"info/", ""},
                                                                       {"info/e.trashinfo", "[Trash Info]"},
                                                                       {"mine.txt", "the user's own"}}));
    EXPECT_EQ(trash.trashed, (std::vector<std::string>{t + "c.Quillmar1"})) << "the replaced old target";
    EXPECT_FALSE(Exists(notes));
    EXPECT_EQ(Log(), "");
}

TEST_F(LeftoversTest, NotesOthersCouldWriteAreNotActedOn) {
    WriteFile(t + "precious", "keep");
    const std::string notes = leftovers().NotesPath();
    WriteFile(notes, "T" + t + "precious" + std::string(1, '\0') + std::string(1, '\0'));
    ::chmod(notes.c_str(), 0666);
    Settle();
    EXPECT_TRUE(Exists(t + "precious"));
    EXPECT_NE(Log().find("Error: Cannot read " + notes + ": Operation not permitted"), std::string::npos) << Log();
}

TEST_F(LeftoversTest, APreviewAndARunWithoutALogNoteNothing) {
    state().previewMode = true;
    EXPECT_TRUE(leftovers().NoteTemporary(t + "x"));
    EXPECT_FALSE(Exists(leftovers().NotesPath()));
    state().previewMode = false;
    state().logFile.clear();
    EXPECT_TRUE(leftovers().NoteTemporary(t + "x"));
    EXPECT_EQ(leftovers().NotesPath(), "");
}

}  // namespace
}  // namespace quillmar
