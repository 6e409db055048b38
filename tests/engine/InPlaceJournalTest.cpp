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
    std::string old = Pattern(3 * kBlockSize + 5000, 1);
    std::string fresh = Changed(old, 3);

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

TEST_F(InPlaceJournalTest, NewFilesAndEqualTargetsNeedNoJournal) {
    ::unlink((dst + "a").c_str());
    Update();
    WriteFile(dst + "b", fresh);
    SetMtime(dst + "b", kTargetDate);
    WriteFile(src + "b", fresh);
    engine->actions.UpdateFile(src + "b", dst + "b", false);
    for (const std::string& call : fs.calls) EXPECT_EQ(call.find("journal"), std::string::npos) << call;
}

TEST_F(InPlaceJournalTest, AStopLeavesTheTargetAsWrittenAndTheNextRunGivesItsOldContentsBackFirst) {
    clock.autoAdvanceMs = 31;
    pump.onPump = [this] {
        if (pump.pumps == 3) state().stopRequested = true;
    };
    Update();
    pump.onPump = nullptr;
    std::string stopped = ReadFile(dst + "a");
    ASSERT_FALSE(stopped == old) << "the stop came after some chunks were written";
    ASSERT_FALSE(stopped == fresh) << "the stop came before the last chunk";
    EXPECT_NE(GetMtime(dst + "a"), kSourceDate);
    EXPECT_TRUE(Exists(Journal()));

    // The next run: the replay first, then the update as usual.
    NewLog();
    state().stopRequested = false;
    Replay();
    EXPECT_TRUE(ReadFile(dst + "a") == old);
    EXPECT_EQ(GetMtime(dst + "a"), kTargetDate);
    Update();
    EXPECT_TRUE(ReadFile(dst + "a") == fresh);
    EXPECT_EQ(Log(), "Restored: " + dst + "a\r\nUpdated: a\r\n");
    EXPECT_FALSE(Exists(Journal()));
}

TEST_F(InPlaceJournalTest, ATargetWhoseSourceVanishedAfterAStopStillGetsItsOldContentsBack) {
    clock.autoAdvanceMs = 31;
    pump.onPump = [this] {
        if (pump.pumps == 3) state().stopRequested = true;
    };
    Update();
    ::unlink((src + "a").c_str());
    state().stopRequested = false;
    Replay();
    EXPECT_TRUE(ReadFile(dst + "a") == old);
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
             {"a target read", {FsOp::Read, EIO, "dst/a", 3}, "Cannot read " + dst + "a: Input/output error"},
             {"a source read", {FsOp::Read, EIO, "src/a", 3}, "Cannot read " + src + "a: Input/output error"},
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
             {"its sync", {FsOp::Sync, EIO, "journal", 2}},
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

TEST_F(InPlaceJournalTest, AnUnfinishedJournalOfTheTargetKeepsItFromBeingWrittenAgain) {
    clock.autoAdvanceMs = 31;
    pump.onPump = [this] {
        if (pump.pumps == 3) state().stopRequested = true;
    };
    Update();
    pump.onPump = nullptr;
    state().stopRequested = false;
    std::string stopped = ReadFile(dst + "a");
    NewLog();

    // The same target again before any replay (two pairs onto one folder, say).
    Update();

    EXPECT_TRUE(ReadFile(dst + "a") == stopped) << "not written over the journal's back";
    EXPECT_NE(Log().find("Error: Cannot keep the old contents of " + dst + "a safe (open of " + Journal() +
                         ": File exists); it was not changed.\r\n"),
              std::string::npos)
        << Log();
    Replay();
    EXPECT_TRUE(ReadFile(dst + "a") == old);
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
