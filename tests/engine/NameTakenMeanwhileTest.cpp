// Another program that puts a file at the target's name while a copy for that name is under
// way: a new file's copy, or a larger target's (set aside until the copy is whole), never
// replaces it. The other program's file stays, and the log says the copy was not put there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "FileActions.h"

namespace quillmar {
namespace {

using test::ReadFile;
using test::SetMtime;
using test::WriteFile;

class NameTakenMeanwhileTest : public ::testing::Test, public test::EngineFixture {
protected:
    std::string src = tmp / "src/";
    std::string dst = tmp / "dst/";
    NameTakenMeanwhileTest() {
        test::MakeTree(tmp.path(), {{"src/", ""}, {"dst/", ""}});
        state().sourceFolder = src;
        state().targetFolder = dst;
    }
};

TEST_F(NameTakenMeanwhileTest, AFileMadeAtTheNameDuringTheCopyIsKept) {
    struct Case {
        const char* what;
        const char* oldTarget;  // nullptr: no target before the run
        const char* verb;
    };
    for (const Case& c : std::vector<Case>{{"a new file", nullptr, "create"},
                                           {"a larger target set aside", "an old and longer target", "replace"}}) {
        SCOPED_TRACE(c.what);
        ::unlink((dst + "a").c_str());
        ::unlink(state().logFile.c_str());
        WriteFile(src + "a", "new");
        SetMtime(src + "a", 1600000000);
        if (c.oldTarget) {
            WriteFile(dst + "a", c.oldTarget);
            SetMtime(dst + "a", 1500000000);
        }
        bool made = false;
        fs.beforeCall = [&](FsOp op, const Path& path) {
            // The rename of the temporary onto the target's name.
            if (op != FsOp::Rename || made || path == dst + "a" || !path.starts_with(dst)) return;
            WriteFile(dst + "a", "saved by someone else");
            made = true;
        };
        engine->actions.UpdateFile(src + "a", dst + "a", false);
        fs.beforeCall = nullptr;

        ASSERT_TRUE(made);
        EXPECT_EQ(ReadFile(dst + "a"), "saved by someone else");
        EXPECT_NE(Log().find(std::string("Cannot ") + c.verb + " " + dst + "a"), std::string::npos) << Log();
        for (const auto& [path, content] : test::ReadTree(dst)) {
            if (path == "a") continue;
            EXPECT_EQ(content, c.oldTarget ? c.oldTarget : "") << "left: " << path;
        }
    }
}

// The trash took the file with one rename that went through: a file saved at its name right
// after is another program's, so the deletion is done as logged, and the newcomer stays.
TEST_F(NameTakenMeanwhileTest, AFileSavedAtTheNameOfOneJustTrashedStaysAndTheDeletionCounts) {
    WriteFile(dst + "x", "extra");
    FileInfo item;
    ASSERT_TRUE(fs.Lstat(dst + "x", item));
    bool made = false;
    fs.beforeCall = [&](FsOp, const Path&) {
        if (made || ::access((dst + "x").c_str(), F_OK) == 0) return;
        WriteFile(dst + "x", "saved by someone else");
        made = true;
    };
    engine->actions.DeleteAndLog(dst + "x", item, nullptr);
    fs.beforeCall = nullptr;

    ASSERT_TRUE(made);
    EXPECT_EQ(ReadFile(dst + "x"), "saved by someone else");
    EXPECT_NE(Log().find("Deleted: " + dst + "x"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Delete Failed"), std::string::npos) << Log();
    EXPECT_EQ(state().deletedCount, 1);
    EXPECT_EQ(trash.trashed, std::vector<std::string>{dst + "x"});
}

}  // namespace
}  // namespace quillmar
