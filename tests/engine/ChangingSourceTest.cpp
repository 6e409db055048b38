// A source that changes while a run works on it: files removed, grown or cut short between
// the listing and the copy, or while they are being copied. The run must not crash, must log
// what it could not copy as it was, must not date a copy it is unsure of, and the next run
// must bring the target level with the source.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FileActions.h"
#include "RunPair.h"

namespace quillmar {
namespace {

using test::EngineFixture;
using test::FailureLines;
using test::MakeTree;
using test::ReadTree;
using test::RunPair;

void Append(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << std::string(bytes, '+');
}

void CutTo(const std::string& path, off_t size) { ASSERT_EQ(::truncate(path.c_str(), size), 0) << path; }

struct Change {
    std::string label;
    FsOp op;           // the call before which the tree changes
    std::string file;  // below src/, the file whose call it is
    int nth;           // the nth such call
    std::function<void(const std::string& path)> change;
    bool targetExists;     // the target holds an older copy before the run
    bool reported = true;  // the run logs a failure for the file
};

const std::vector<Change>& Changes() {
    static const std::vector<Change> changes = {
        // Between the listing and the file's own turn.
        {"RemovedBeforeItsTurn", FsOp::Stat, "b", 1, [](const std::string& p) { ::unlink(p.c_str()); },
         false},
        // After its size was taken, before it is opened.
        {"RemovedBeforeOpen", FsOp::Open, "b", 1, [](const std::string& p) { ::unlink(p.c_str()); }, false},
        {"GrownBeforeOpen", FsOp::Open, "b", 1, [](const std::string& p) { Append(p, 70000); }, false},
        {"CutShortBeforeOpen", FsOp::Open, "b", 1, [](const std::string& p) { CutTo(p, 1000); }, false},
        {"GrownBeforeUpdate", FsOp::Open, "b", 1, [](const std::string& p) { Append(p, 70000); }, true},
        {"CutShortBeforeUpdate", FsOp::Open, "b", 1, [](const std::string& p) { CutTo(p, 1000); }, true},
        // While a large file is being copied: after its first block was read.
        {"CutShortWhileCopied", FsOp::Read, "big", 2, [](const std::string& p) { CutTo(p, 1500000); }, false},
        {"GrownWhileCopied", FsOp::Read, "big", 2, [](const std::string& p) { Append(p, 123456); }, false},
        // The same size and, to the second, the same date: only the part below the second tells.
        // After the open, before the first block is read.
        {"RewrittenWithinTheSecond", FsOp::Read, "big", 1,
         [](const std::string& p) {
             test::WriteFile(p, std::string(3000000, 'z'));
             struct timespec times[2] = {{1700000000, 500000000}, {1700000000, 500000000}};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         },
         true},
        // The open file is still read to its end: a whole copy of the file as it was.
        {"RemovedWhileCopied", FsOp::Read, "big", 2, [](const std::string& p) { ::unlink(p.c_str()); }, false,
         false},
    };
    return changes;
}

class ChangingSource : public ::testing::TestWithParam<Change> {
protected:
    EngineFixture f;
    std::string src = f.tmp / "src/";
    std::string dst = f.tmp / "dst/";
};

TEST_P(ChangingSource, TheRunLogsItAndTheNextRunConverges) {
    const Change& c = GetParam();
    MakeTree(f.tmp.path(), {{"src/a", "first"},
                            {"src/b", std::string(120000, 'b')},
                            {"src/big", std::string(3000000, 'g')},
                            {"src/c", "last"},
                            {"dst/", ""}});
    if (c.targetExists) {
        MakeTree(dst, {{"b", std::string(120000, 'o')}, {"big", std::string(3000000, 'o')}});
        test::SetMtime(dst + "b", 1600000000);
        test::SetMtime(dst + "big", 1600000000);
    }
    test::SetMtime(src + "big", 1700000000);
    const std::string path = src + c.file;
    int seen = 0;
    f.fs.copyBlockByBlock = true;  // a change between two blocks of the copy
    // The moments of change are steps of the main loop's own copy: a worker's copy made
    // before the file changed would be a copy of the older file, and dropped.
    f.fs.threadSafe = false;
    f.fs.beforeCall = [&](FsOp op, const Path& p) {
        if (op == c.op && p == path && ++seen == c.nth) c.change(path);
    };

    RunPair(f, SyncAction::Publish, src, dst, false);
    f.fs.beforeCall = nullptr;
    ASSERT_EQ(seen >= c.nth, true) << "the change never happened";
    std::vector<std::string> failures = FailureLines(f);
    ASSERT_EQ(failures.size(), c.reported ? 1u : 0u) << f.Log();
    if (c.reported) {
        EXPECT_NE(failures[0].find(path), std::string::npos) << failures[0];
    }
    // The files the change did not touch are copied all the same.
    for (const char* other : {"a", "c"}) EXPECT_EQ(test::ReadFile(dst + other), test::ReadFile(src + other));
    // A copy that may not match its source is not given the source's date, so the next run
    // looks at it again.
    if (test::GetMtime(path) >= 0 && test::ReadFile(dst + c.file) != test::ReadFile(path)) {
        EXPECT_LT(test::GetMtime(dst + c.file), test::GetMtime(path));
    }

    RunPair(f, SyncAction::Publish, src, dst, false);
    EXPECT_TRUE(FailureLines(f).empty()) << f.Log();
    std::map<std::string, std::string> target = ReadTree(dst);
    if (!test::ReadTree(src).count(c.file)) target.erase(c.file);  // Publish keeps what the source lost
    EXPECT_EQ(target, ReadTree(src));

    RunPair(f, SyncAction::Publish, src, dst, false);
    EXPECT_EQ(f.state().writtenCount, 0);  // level: nothing left to do
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangingSource, ::testing::ValuesIn(Changes()),
                         [](const auto& info) { return info.param.label; });

// Whole folders going and coming during the main pass: what is gone is reported, what is new
// waits for the next run.
TEST(ChangingSourceTree, FoldersRemovedAndAddedDuringTheRun) {
    EngineFixture f;
    const std::string src = f.tmp / "src/", dst = f.tmp / "dst/";
    MakeTree(f.tmp.path(),
             {{"src/a/1", "one"}, {"src/b/2", "two"}, {"src/b/3", "three"}, {"src/c", "c"}, {"dst/", ""}});
    bool changed = false;
    f.pump.onPump = [&] {
        // The main pass has begun once the run shows its count.
        if (changed || f.view.texts[Label::TotalFiles].empty()) return;
        changed = true;
        std::filesystem::remove_all(src + "b");
        MakeTree(src, {{"new/4", "four"}});
    };
    RunPair(f, SyncAction::Publish, src, dst, false);
    ASSERT_TRUE(changed);
    EXPECT_EQ(FailureLines(f), (std::vector<std::string>{"Error: " + src + "b/2 does not exist.",
                                                         "Error: " + src + "b/3 does not exist."}));
    EXPECT_EQ(ReadTree(dst), (std::map<std::string, std::string>{{"a/", ""}, {"a/1", "one"}, {"c", "c"}}));

    f.pump.onPump = nullptr;
    RunPair(f, SyncAction::Refresh, src, dst, false);
    EXPECT_TRUE(FailureLines(f).empty()) << f.Log();
    EXPECT_EQ(ReadTree(dst), ReadTree(src));
}

// A run cut short inside a file, by the Stop button or a full disk, leaves a target that is
// only partly the new one. With the default "do not update a newer target" on, the next run
// must still finish it, not take the half-written file for a newer one.
TEST(InterruptedCopy, TheNextRunFinishesThePartlyWrittenTarget) {
    struct Case {
        const char* what;
        bool targetExists;
        bool stop;  // else a full disk at the second write
    };
    for (const Case& c : std::vector<Case>{{"stopped new file", false, true},
                                           {"stopped update", true, true},
                                           {"failed update", true, false}}) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        ASSERT_EQ(f.inputs.updateByDate, 1);
        const std::string src = f.tmp / "src/", dst = f.tmp / "dst/";
        // A new file is written in steps of kCopyStep, an existing one in blocks of kBlockSize.
        std::string body(c.targetExists ? 3 * kBlockSize : 2 * kCopyStep + kBlockSize, 'n');
        for (std::size_t i = 0; i < body.size(); i += 4096) body[i] = static_cast<char>('a' + i % 26);
        MakeTree(f.tmp.path(), {{"src/big", body}, {"dst/", ""}});
        test::SetMtime(src + "big", 1600000000);
        if (c.targetExists) {
            MakeTree(dst, {{"big", std::string(body.size(), 'o')}});
            test::SetMtime(dst + "big", 1500000000);
        }
        if (c.stop) {
            f.clock.autoAdvanceMs = 31;
            f.pump.onPump = [&] {
                if (f.fs.bytesWritten > 1000000) f.state().stopRequested = true;
            };
        } else {
            f.fs.Add({FsOp::Write, ENOSPC, "dst/big", 2});
        }
        RunPair(f, SyncAction::Publish, src, dst, false);
        ASSERT_NE(test::ReadFile(dst + "big"), body) << "the run was meant to end inside the file";

        f.pump.onPump = nullptr;
        f.fs.Clear();
        RunPair(f, SyncAction::Publish, src, dst, false);
        EXPECT_EQ(test::ReadFile(dst + "big"), body);
        EXPECT_EQ(test::GetMtime(dst + "big"), 1600000000);
    }
}

}  // namespace
}  // namespace quillmar
