// Refresh removes nothing after its main pass failed to read the source: a source that
// vanished (unmounted under the run) or could not be read may still hold every file the
// target has. Each failure names its real cause.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "PairRunFixture.h"

namespace quillmar::test {
namespace {

constexpr long long kDate = 1600000000;

struct Case {
    const char* name;
    std::function<void(PairRunFixture&)> fault;
    std::string entry;    // an entry the run must log (the root stands for "/R/")
    bool sourceFailed;    // the removal pass is refused as a whole
    const char* nowhere;  // a text the log must not hold
};

TEST(RefreshAfterReadError, RemovesNothingAndNamesTheRealCause) {
    const Case cases[] = {
        {"the source vanishes after it was listed",
         [](PairRunFixture& f) {
             f.fs.beforeCall = [&f, done = false](FsOp op, const Path& path) mutable {
                 if (done || op != FsOp::Stat || path != f.root + "src/a.txt") return;
                 done = true;
                 for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::filesystem::remove(f.root + "src/" + name);
             };
         },
         "Error: /R/src/b.txt does not exist.", true, "Deleted: "},
        {"a source file cannot be checked",
         [](PairRunFixture& f) { f.fs.Add({FsOp::Stat, EACCES, "src/b.txt", 0}); },
         "Error: Cannot check /R/src/b.txt: Permission denied", true, "does not exist"},
        {"a source file cannot be opened",
         [](PairRunFixture& f) { f.fs.Add({FsOp::Open, EIO, "src/a.txt", 0}); },
         "Error: Cannot open /R/src/a.txt: Input/output error", true, "Deleted: "},
        {"a source file cannot be read",
         [](PairRunFixture& f) { f.fs.Add({FsOp::Read, EIO, "src/a.txt", 0}); },
         "Error: Cannot read /R/src/a.txt: Input/output error", true, "Deleted: "},
        {"an extra's place in the source cannot be checked",
         [](PairRunFixture& f) { f.fs.Add({FsOp::Stat, EACCES, "src/extra.txt", 0}); },
         "Error: Cannot check /R/src/extra.txt: Permission denied; /R/dst/extra.txt was not removed.", false,
         "Deleted: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairRunFixture f;
        MakeTree(f.root, {{"src/a.txt", "new a"}, {"src/b.txt", "b"}, {"src/c.txt", "c"},
                          {"dst/a.txt", "old a"}, {"dst/b.txt", "b"}, {"dst/c.txt", "c"},
                          {"dst/extra.txt", "only here"}});
        for (const char* p : {"src/a.txt", "src/b.txt", "src/c.txt", "dst/b.txt", "dst/c.txt", "dst/extra.txt"})
            SetMtime(f.root + p, kDate);
        SetMtime(f.root + "dst/a.txt", kDate - 100);
        c.fault(f);
        f.Run(SyncAction::Refresh, f.root + "src/", f.root + "dst/");
        f.fs.beforeCall = nullptr;

        std::string log = f.Log();
        const std::string root = f.root;
        auto rooted = [&](std::string text) {
            for (std::size_t at; (at = text.find("/R/")) != std::string::npos;) text.replace(at, 3, root);
            return text;
        };
        EXPECT_NE(log.find(rooted(c.entry)), std::string::npos) << log;
        const std::string refused = "Error: Some files of " + root + "src/ could not be read; no files were removed from " +
                                    root + "dst/.";
        EXPECT_EQ(log.find(refused) != std::string::npos, c.sourceFailed) << log;
        EXPECT_EQ(log.find(c.nowhere), std::string::npos) << log;
        EXPECT_EQ(ReadFile(f.root + "dst/extra.txt"), "only here");
        for (const char* p : {"dst/b.txt", "dst/c.txt"}) EXPECT_TRUE(Exists(f.root + p)) << p;
        EXPECT_TRUE(f.trash.trashed.empty());
        EXPECT_GT(f.state().failedEntries, 0);
    }
}

}  // namespace
}  // namespace quillmar::test
