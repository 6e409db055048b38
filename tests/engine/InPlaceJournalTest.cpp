// UpdateFile with its journal: what an in-place update leaves behind after a stop, a failure or
// a journal that cannot be written, and how the next run's replay gives the old contents back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "FileActions.h"
#include "LogEntries.h"
#include "UpdateJournal.h"

namespace quillmar {
namespace {

using test::Pattern;
using test::Exists;

using test::GetMtime;
using test::ReadFile;
using test::SetMtime;
using test::WriteFile;

constexpr long long kSourceDate = 1600000000;
constexpr long long kTargetDate = 1600000100;

// The old target with every fourth chunk changed: the update rewrites those in place.
std::string Changed(const std::string& old, unsigned seed) {
    std::string s = old;
    for (std::size_t at = 0; at < s.size(); at += 4 * kChunkSize)
        s[at] = static_cast<char>(s[at] ^ (seed | 1));
    return s;
}

class InPlaceJournalTest : public ::testing::Test, public test::EngineFixture {
protected:
    std::string src = tmp / "src/";
    std::string dst = tmp / "dst/";
    // Two blocks: a stop or a failure can come after the first block's changes.
    std::string old = Pattern(kBlockSize + 5000, 1);
    std::string fresh = Changed(old, 3);
    // Writes of the first block's changed chunks (every fourth), one each.
    static constexpr int kFirstBlockWrites = static_cast<int>(kChunksPerBlock / 4);

    InPlaceJournalTest() {
        test::MakeTree(tmp.path(), {{"src/", ""}, {"dst/", ""}});
        state().sourceFolder = src;
        state().targetFolder = dst;
        inputs.updateByDate = 0;
        Files(fresh, old);
    }
    void Files(const std::string& source, const std::string& target) {
        WriteFile(src + "a", source);
        SetMtime(src + "a", kSourceDate);
        WriteFile(dst + "a", target);
        SetMtime(dst + "a", kTargetDate);
    }
    std::string Journal() const { return JournalPath(tmp / "state/journal/", dst + "a"); }
    void Update() { engine->actions.UpdateFile(src + "a", dst + "a", false); }
    void Replay() { ReplayJournals(engine->context(), engine->log); }
    // Asks for a stop at the first write of the target: the stop is seen once that block is
    // written, before the next one.
    void StopAtTheFirstWrite() {
        fs.beforeCall = [this](FsOp op, const Path& path) {
            if (op == FsOp::Write && path == dst + "a") state().stopRequested = true;
        };
    }
    void NewLog() {
        ::unlink(state().logFile.c_str());
        dialogs.messages.clear();
    }
};

TEST_F(InPlaceJournalTest, ACompleteUpdateRemovesItsJournalAfterTheDate) {
    Update();
    EXPECT_TRUE(ReadFile(dst + "a") == fresh);
    EXPECT_EQ(GetMtime(dst + "a"), kSourceDate);
    EXPECT_FALSE(Exists(Journal()));
    // The journal went after the date was set.
    auto& calls = fs.calls;
    auto dated = std::find(calls.begin(), calls.end(), "set-times " + dst + "a");
    auto dropped = std::find(calls.begin(), calls.end(), "unlink " + Journal());
    ASSERT_NE(dated, calls.end());
    ASSERT_NE(dropped, calls.end());
    EXPECT_LT(dated, dropped);
    EXPECT_EQ(Log(), "Updated: a\r\n");
}

TEST_F(InPlaceJournalTest, AWhollyChangedTargetCostsOneJournalFlushPerBlock) {
    struct Case {
        const char* what;
        std::string source;
        std::uint64_t journalAtMost;  // bytes written to the journal
    };
    std::string oneBytePerChunk = old;
    for (std::size_t at = 7; at < old.size(); at += kChunkSize) oneBytePerChunk[at] ^= 0x5A;
    const std::uint64_t chunks = (old.size() + kChunkSize - 1) / kChunkSize;
    for (const Case& c : std::vector<Case>{{"every byte new", Pattern(old.size(), 9), old.size() + chunks * 64 + 4096},
                                           {"one byte a chunk", oneBytePerChunk, chunks * 64 + 4096}}) {
        SCOPED_TRACE(c.what);
        Files(c.source, old);
        NewLog();
        fs.Clear();
        fs.bytesWrittenTo.clear();
        int syncs = 0, targetWrites = 0;
        std::uint64_t journalBytes = 0;
        fs.beforeCall = [&](FsOp op, const Path& path) {
            if (path.find("journal") != std::string::npos) syncs += op == FsOp::Sync;
            if (path == dst + "a") targetWrites += op == FsOp::Write;
        };
        Update();
        fs.beforeCall = nullptr;
        for (const auto& [path, bytes] : fs.bytesWrittenTo)
            if (path.find("journal") != std::string::npos) journalBytes += bytes;

        EXPECT_TRUE(ReadFile(dst + "a") == c.source);
        EXPECT_EQ(fs.bytesWrittenTo[dst + "a"], old.size()) << "exactly the changed chunks";
        const int blocks = static_cast<int>((old.size() + kBlockSize - 1) / kBlockSize);
        EXPECT_EQ(syncs, blocks);
        EXPECT_EQ(targetWrites, blocks) << "neighbouring chunks go in one write";
        EXPECT_LE(journalBytes, c.journalAtMost);
        EXPECT_FALSE(Exists(Journal()));
        EXPECT_EQ(Log(), "Updated: a\r\n");
    }
}

TEST_F(InPlaceJournalTest, NewFilesAndEqualTargetsNeedNoJournal) {
    ::unlink((dst + "a").c_str());
    Update();
    WriteFile(dst + "b", fresh);
    SetMtime(dst + "b", kTargetDate);
    WriteFile(src + "b", fresh);
    engine->actions.UpdateFile(src + "b", dst + "b", false);
    for (const std::string& call : fs.calls) EXPECT_EQ(call.find("journal"), std::string::npos) << call;
}

TEST_F(InPlaceJournalTest, AStopGivesTheOldContentsBackAtOnceAndSaysSo) {
    StopAtTheFirstWrite();
    Update();
    fs.beforeCall = nullptr;
    ASSERT_GT(fs.bytesWrittenTo[dst + "a"], 0u) << "the stop came after some chunks were written";
    EXPECT_TRUE(ReadFile(dst + "a") == old);
    EXPECT_EQ(GetMtime(dst + "a"), kTargetDate);
    EXPECT_FALSE(Exists(Journal()));
    EXPECT_EQ(Log(), "Stopped: a (kept its old contents)\r\n");
    EXPECT_EQ(state().writtenCount, 0);

    // The next run has nothing to restore and updates it as usual.
    NewLog();
    state().stopRequested = false;
    Replay();
    Update();
    EXPECT_TRUE(ReadFile(dst + "a") == fresh);
    EXPECT_EQ(Log(), "Updated: a\r\n");
}

TEST_F(InPlaceJournalTest, ATargetWhoseRollBackFailedAtTheStopGetsItsOldContentsBackInTheNextRun) {
    StopAtTheFirstWrite();
    fs.Add({FsOp::Open, EIO, "journal", 2});  // the roll back cannot open the journal
    Update();
    fs.Clear();
    fs.beforeCall = nullptr;
    EXPECT_FALSE(ReadFile(dst + "a") == old);
    EXPECT_TRUE(Exists(Journal()));
    EXPECT_NE(Log().find("Stopped: a (its old contents come back at the next run)\r\n"), std::string::npos)
        << Log();

    // Before that run, the same target again (two pairs onto one folder, say): not written
    // over the journal's back.
    std::string stopped = ReadFile(dst + "a");
    NewLog();
    state().stopRequested = false;
    Update();
    EXPECT_TRUE(ReadFile(dst + "a") == stopped);
    EXPECT_NE(Log().find("Error: Cannot keep the old contents of " + dst + "a safe (open of " + Journal() +
                         ": File exists); it was not changed.\r\n"),
              std::string::npos)
        << Log();

    // The source is gone by the next run: its replay does not need it.
    ::unlink((src + "a").c_str());
    NewLog();
    Replay();
    EXPECT_TRUE(ReadFile(dst + "a") == old);
    EXPECT_EQ(GetMtime(dst + "a"), kTargetDate);
    EXPECT_EQ(Log(), "Restored: " + dst + "a\r\n");
}

// The target's mount breaks in the middle of the update (its daemon gone: every call there
// fails from then on). The roll back cannot reach the target; that does not make it someone
// else's: the journal stays, and the next run gives the old contents back.
TEST_F(InPlaceJournalTest, ATargetOutOfReachAtTheRollBackGetsItsOldContentsBackInTheNextRun) {
    int writes = 0;
    fs.beforeCall = [&](FsOp op, const Path& path) {
        if (op != FsOp::Write || path != dst + "a" || ++writes != 2) return;
        for (FsOp broken : {FsOp::Write, FsOp::Stat, FsOp::Open})
            fs.Add({broken, ENOTCONN, dst + "a", 0});
    };
    Update();
    fs.Clear();
    fs.beforeCall = nullptr;
    EXPECT_FALSE(ReadFile(dst + "a") == old) << "the first changes were written";
    EXPECT_TRUE(Exists(Journal()));
    EXPECT_NE(Log().find("Error: Cannot restore " + dst + "a: Transport endpoint is not connected\r\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("left alone"), std::string::npos) << Log();

    NewLog();
    Replay();
    EXPECT_TRUE(ReadFile(dst + "a") == old);
    EXPECT_EQ(Log(), "Restored: " + dst + "a\r\n");
}

TEST_F(InPlaceJournalTest, AJournalLeftBehindShowsItsRestoreAndAStopEndsItPartWay) {
    // A left-behind journal: the stop's own roll back could not open it.
    std::string whole = Pattern(old.size(), 9);  // every chunk changes: much to restore
    Files(whole, old);
    StopAtTheFirstWrite();
    fs.Add({FsOp::Open, EIO, "journal", 2});
    Update();
    fs.Clear();
    fs.beforeCall = nullptr;
    ASSERT_TRUE(Exists(Journal()));
    ASSERT_FALSE(ReadFile(dst + "a") == old);

    // The next run's replay is stopped part-way: the journal stays, and the log says so.
    clock.autoAdvanceMs = 31;  // its progress, and with it the pump, moves on
    NewLog();
    state().stopRequested = false;
    view.history.clear();
    int pumps = 0;
    pump.onPump = [this, &pumps] {
        if (++pumps == 2) state().stopRequested = true;
    };
    Replay();
    pump.onPump = nullptr;
    EXPECT_TRUE(Exists(Journal()));
    EXPECT_EQ(Log(), "Stopped: " + dst + "a (its old contents come back at the next run)\r\n");
    const auto& shown = view.history[Label::Copying];
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Restoring a"), shown.end());
    EXPECT_GE(pumps, 2) << "events are let through during the restore";

    // The one after finishes it, with its progress to the end.
    NewLog();
    state().stopRequested = false;
    view.history.clear();
    Replay();
    EXPECT_TRUE(ReadFile(dst + "a") == old);
    EXPECT_EQ(GetMtime(dst + "a"), kTargetDate);
    EXPECT_FALSE(Exists(Journal()));
    EXPECT_EQ(Log(), "Restored: " + dst + "a\r\n");
    EXPECT_EQ(view.texts[Label::Progress], "100%");
}

TEST_F(InPlaceJournalTest, AFailureInTheMiddleGivesTheOldContentsBackAtOnce) {
    struct Case {
        const char* what;
        test::Fault fault;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"a chunk write",
              {FsOp::Write, ENOSPC, "dst/a", 3},
              "Cannot write " + dst + "a: No space left on device"},
             // The second block's write: the first block's changes must be undone too.
             {"the next block's write",
              {FsOp::Write, ENOSPC, "dst/a", kFirstBlockWrites + 1},
              "Cannot write " + dst + "a: No space left on device"},
             {"a target read", {FsOp::Read, EIO, "dst/a", 2}, "Cannot read " + dst + "a: Input/output error"},
             {"a source read", {FsOp::Read, EIO, "src/a", 2}, "Cannot read " + src + "a: Input/output error"},
             {"the close", {FsOp::Close, EIO, "dst/a", 1}, "Cannot write " + dst + "a: Input/output error"},
         }) {
        SCOPED_TRACE(c.what);
        Files(fresh, old);
        NewLog();
        fs.Clear();
        fs.Add(c.fault);

        Update();

        fs.Clear();
        EXPECT_TRUE(ReadFile(dst + "a") == old) << "old contents back";
        EXPECT_EQ(GetMtime(dst + "a"), kTargetDate);
        EXPECT_FALSE(Exists(Journal()));
        std::string log = Log();
        EXPECT_NE(log.find("Error: " + c.message + "\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Restored: " + dst + "a\r\n"), std::string::npos) << log;
        EXPECT_LT(log.find("Error: "), log.find("Restored: ")) << "the reason comes first";
    }
}

TEST_F(InPlaceJournalTest, AJournalThatCannotBeWrittenLeavesTheTargetUntouched) {
    struct Case {
        const char* what;
        test::Fault fault;
    };
    for (const Case& c : std::vector<Case>{
             {"the journal's first write", {FsOp::Write, ENOSPC, "journal", 1}},
             {"a later record", {FsOp::Write, ENOSPC, "journal", 6}},
             {"its first flush", {FsOp::Sync, EIO, "journal", 1}},
             {"its folder", {FsOp::Mkdir, EACCES, "journal", 0}},
         }) {
        SCOPED_TRACE(c.what);
        ::system(("rm -rf '" + tmp / "state/journal" + "'").c_str());
        Files(fresh, old);
        NewLog();
        fs.Clear();
        fs.Add(c.fault);
        state().failedEntries = 0;

        Update();

        fs.Clear();
        EXPECT_TRUE(ReadFile(dst + "a") == old);
        EXPECT_EQ(GetMtime(dst + "a"), kTargetDate);
        EXPECT_FALSE(Exists(Journal()));
        EXPECT_NE(Log().find("Error: Cannot keep the old contents of " + dst + "a safe ("), std::string::npos)
            << Log();
        EXPECT_EQ(state().failedEntries, 1);
    }
}

TEST_F(InPlaceJournalTest, ALargerTargetThatCannotBeSetAsideKeepsItsOldContents) {
    std::string longer = old + Pattern(3 * kChunkSize, 7);
    Files(fresh, longer);
    fs.Add({FsOp::Rename, EIO, "dst/a", 0});  // the old target cannot make way for the new copy
    Update();
    fs.Clear();
    EXPECT_TRUE(ReadFile(dst + "a") == longer);
    EXPECT_NE(Log().find("Error: Cannot replace " + dst + "a: Input/output error\r\n"), std::string::npos) << Log();
    EXPECT_EQ(test::ReadTree(dst), (std::map<std::string, std::string>{{"a", longer}})) << "no temporary, no set-aside";

    Update();
    EXPECT_TRUE(ReadFile(dst + "a") == fresh);
    EXPECT_EQ(GetMtime(dst + "a"), kSourceDate);
}

TEST_F(InPlaceJournalTest, AReadOnlyTargetGetsItsModeBackWithItsContents) {
    ::chmod((dst + "a").c_str(), 0444);
    inputs.readOnly = 1;
    fs.Add({FsOp::Write, EIO, "dst/a", 2});
    Update();
    fs.Clear();
    EXPECT_TRUE(ReadFile(dst + "a") == old);
    struct stat st;
    ASSERT_EQ(::stat((dst + "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace
}  // namespace quillmar
