// A pair that changed something is on the disk before the run says it is done: one flush of
// the target's file system (and of the source's after Sync restored files to it), none per
// file, none when nothing changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PairRunFixture.h"

namespace quillmar {
namespace {

TEST(PairFlush, OneFlushPerFileSystemThatAPairChanged) {
    struct Case {
        const char* what;
        SyncAction action;
        std::vector<test::TreeItem> tree;
        std::vector<std::string> flushed;  // folders below the test folder, in order
    };
    const std::vector<Case> cases{
        {"new files", SyncAction::Publish, {{"src/a", "a"}, {"src/b", "b"}, {"src/c/d", "d"}, {"dst/", ""}},
         {"dst/"}},
        {"nothing to do", SyncAction::Publish, {{"src/", ""}, {"dst/", ""}}, {}},
        {"restored to the source", SyncAction::Sync, {{"src/", ""}, {"dst/only", "only"}}, {"dst/", "src/"}},
        {"removed extras", SyncAction::Refresh, {{"src/", ""}, {"dst/extra", "x"}}, {"dst/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::PairRunFixture f;
        test::MakeTree(f.root, c.tree);
        std::vector<std::string> flushed;
        f.fs.beforeCall = [&](FsOp op, const Path& path) {
            if (op == FsOp::Sync && path.find("journal") == std::string::npos)
                flushed.push_back(path.substr(f.root.size()));
        };
        f.Run(c.action, f.root + "src/", f.root + "dst/");
        EXPECT_EQ(flushed, c.flushed);
        EXPECT_EQ(f.Log().find("Error: "), std::string::npos) << f.Log();
    }
}

TEST(PairFlush, AFailedFlushIsAnErrorBeforeTheRunEnds) {
    test::PairRunFixture f;
    test::MakeTree(f.root, {{"src/a", "a"}, {"dst/", ""}});
    f.fs.Add({FsOp::Sync, EIO, "dst/", 1});
    f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/");
    const std::string log = f.Log();
    std::size_t error = log.find("Error: Cannot flush " + f.root + "dst/: Input/output error\r\n");
    ASSERT_NE(error, std::string::npos) << log;
    EXPECT_LT(error, log.find("Done.  "));
}

}  // namespace
}  // namespace quillmar
