// The update journal on its own: what it keeps, and what a replay makes of it after the program
// died at each point of a change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "JournalRecords.h"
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

constexpr long long kOldDate = 1600000000;

// The contents, or what stands at path instead.
std::string Describe(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return "<none>";
    if (S_ISDIR(st.st_mode)) return "<folder>";
    return ReadFile(path);
}

using test::ModeOf;

// Where a simulated update stops for good, as a kill would stop it.
enum class DieAt { Never, AfterSaveOld, AfterBeforeChange, AfterChange, AtEnd };

// One change of the target: a write of bytes at offset, or (bytes empty) a cut to offset.
struct Change {
    std::uint64_t offset;
    std::string bytes;
};

class UpdateJournalTest : public ::testing::Test, public test::EngineFixture {
protected:
    std::string target = tmp / "dst/big.bin";
    std::string journalFolder = tmp / "state/journal/";
    std::string old = Pattern(300000, 1);

    UpdateJournalTest() {
        test::MakeTree(tmp.path(), {{"dst/", ""}, {"state/", ""}});
        WriteFile(target, old);
        ::chmod(target.c_str(), 0640);
        SetMtime(target, kOldDate);
    }

    std::string Journal() const { return JournalPath(journalFolder, target); }

    // Applies the changes as an in-place update does; stops dead at the last change's `die`
    // point, leaving the journal as the kill would.
    void Update(const std::vector<Change>& changes, DieAt die = DieAt::Never, int dieAtChange = -1) {
        FileInfo before;
        ASSERT_TRUE(fs.Lstat(target, before));
        std::unique_ptr<File> file;
        ASSERT_TRUE(fs.OpenWrite(target, false, false, file));
        UpdateJournal journal(fs, journalFolder);
        ASSERT_TRUE(journal.Begin(target, before, *file));
        for (int i = 0; i < static_cast<int>(changes.size()); ++i) {
            const Change& c = changes[static_cast<std::size_t>(i)];
            FileInfo now;
            ASSERT_TRUE(file->Info(now));
            bool dies = i == dieAtChange;
            if (c.bytes.empty()) {
                ASSERT_TRUE(journal.SaveTail(c.offset, now.size));
            } else {
                std::string oldBytes(c.bytes.size(), '\0');
                std::size_t got = 0;
                ASSERT_TRUE(file->ReadAt(c.offset, oldBytes.data(), oldBytes.size(), got));
                ASSERT_TRUE(journal.SaveOld(c.offset, c.bytes.size(), oldBytes.data(), got));
            }
            if (dies && die == DieAt::AfterSaveOld) return;
            ASSERT_TRUE(journal.BeforeChange());
            if (dies && die == DieAt::AfterBeforeChange) return;
            if (c.bytes.empty())
                ASSERT_TRUE(file->Truncate(c.offset));
            else
                ASSERT_TRUE(file->WriteAt(c.offset, c.bytes.data(), c.bytes.size()));
            if (dies && die == DieAt::AfterChange) return;
            ASSERT_TRUE(journal.AfterChange());
        }
        if (die == DieAt::Never) {
            ASSERT_TRUE(journal.MarkDone());
            ASSERT_TRUE(journal.Remove());
        }
    }

    void Replay() { ReplayJournals(engine->context(), engine->log); }
};

std::vector<Change> SpreadChanges() {
    // Chunks rewritten out of order, one of them twice, one past the old end, then a cut.
    return {{51200, Pattern(51200, 2)}, {204800, Pattern(51200, 3)}, {0, Pattern(51200, 4)},
            {51200, Pattern(100, 5)},   {290000, Pattern(30000, 6)}, {250000, ""}};
}

TEST_F(UpdateJournalTest, ACompleteUpdateLeavesNoJournal) {
    Update(SpreadChanges());
    EXPECT_FALSE(Exists(Journal()));
    EXPECT_EQ(ReadFile(target).size(), 250000u);
}

TEST_F(UpdateJournalTest, OnlyTheOwnerCanReadTheOldBytes) {
    Update({{0, Pattern(51200, 2)}}, DieAt::AtEnd);
    EXPECT_EQ(ModeOf(journalFolder), 0700u);
    EXPECT_EQ(ModeOf(Journal()), 0600u);
}

TEST_F(UpdateJournalTest, AReplayGivesOldContentsSizeModeAndDateBackWhereverTheUpdateDied) {
    struct Case {
        const char* what;
        DieAt die;
        int atChange;
    };
    const std::vector<Change> changes = SpreadChanges();
    for (const Case& c : std::vector<Case>{
             {"before the first change's bytes were safe", DieAt::AfterSaveOld, 0},
             {"after the mark, before the first write", DieAt::AfterBeforeChange, 0},
             {"in the middle of a write", DieAt::AfterChange, 2},
             {"after a chunk rewritten twice", DieAt::AfterChange, 3},
             {"after growing the file", DieAt::AfterChange, 4},
             {"after the cut", DieAt::AfterChange, 5},
             {"between two changes", DieAt::AfterSaveOld, 4},
         }) {
        SCOPED_TRACE(c.what);
        WriteFile(target, old);
        ::chmod(target.c_str(), 0640);
        SetMtime(target, kOldDate);
        ::unlink(state().logFile.c_str());
        Update(changes, c.die, c.atChange);
        ASSERT_TRUE(Exists(Journal()));

        Replay();

        EXPECT_TRUE(ReadFile(target) == old) << "the old contents are back";
        EXPECT_EQ(ModeOf(target), 0640u);
        EXPECT_EQ(GetMtime(target), kOldDate);
        EXPECT_FALSE(Exists(Journal()));
        EXPECT_EQ(Log(), "Restored: " + target + "\r\n");
        EXPECT_EQ(state().failedEntries, 0);
    }
}

TEST_F(UpdateJournalTest, ATornLastRecordIsIgnored) {
    Update({{0, Pattern(51200, 2)}, {51200, Pattern(51200, 3)}}, DieAt::AfterChange, 1);
    // Half a record: a frame that claims more than the file holds, and one whose checksum fails.
    for (const std::string& tail : {std::string("\x40\x00\x00\x00\x01\x02", 6),
                                    std::string("\x05\x00\x00\x00\x00\x00\x00\x00WXXXX", 13)}) {
        SCOPED_TRACE(tail.size());
        WriteFile(target, old);
        ::unlink(Journal().c_str());
        Update({{0, Pattern(51200, 2)}, {51200, Pattern(51200, 3)}}, DieAt::AfterChange, 1);
        std::string bytes = ReadFile(Journal());
        WriteFile(Journal(), bytes + tail);
        Replay();
        EXPECT_TRUE(ReadFile(target) == old);
        EXPECT_FALSE(Exists(Journal()));
    }
}

TEST_F(UpdateJournalTest, AJournalThatNeverGotItsHeaderIsDroppedAndOneThatEndsDoneToo) {
    // Cut short while it began: the target was never touched.
    std::string journal = Journal();
    test::MakeTree(tmp.path(), {{"state/journal/", ""}});
    WriteFile(journal, "QMJ1\x90\x00\x00\x00");
    std::string changed = Pattern(300000, 9);
    WriteFile(target, changed);
    Replay();
    EXPECT_FALSE(Exists(journal));
    EXPECT_TRUE(ReadFile(target) == changed) << "a journal without a header restores nothing";

    // The update had its new contents whole when it died; only its date was missing.
    WriteFile(target, old);
    FileInfo before;
    ASSERT_TRUE(fs.Lstat(target, before));
    std::unique_ptr<File> file;
    ASSERT_TRUE(fs.OpenWrite(target, false, false, file));
    UpdateJournal writer(fs, journalFolder);
    ASSERT_TRUE(writer.Begin(target, before, *file));
    ASSERT_TRUE(writer.SaveOld(0, 10, old.data(), 10));
    ASSERT_TRUE(writer.BeforeChange());
    ASSERT_TRUE(file->WriteAt(0, "0123456789", 10));
    ASSERT_TRUE(writer.AfterChange());
    ASSERT_TRUE(writer.MarkDone());
    writer.Close();
    Replay();
    EXPECT_FALSE(Exists(journal));
    EXPECT_EQ(ReadFile(target).substr(0, 10), "0123456789");
    EXPECT_EQ(Log(), "");
}

TEST_F(UpdateJournalTest, ATargetChangedOrReplacedSinceIsLeftAloneAndItsJournalKeptAside) {
    struct Case {
        const char* what;
        void (*meddle)(const std::string& target);
    };
    for (const Case& c : std::vector<Case>{
             {"written to", [](const std::string& t) { WriteFile(t, ReadFile(t) + "more"); }},
             {"dated", [](const std::string& t) { SetMtime(t, 1700000000); }},
             {"replaced by another file",
              [](const std::string& t) {
                  std::string copy = ReadFile(t);
                  ::unlink(t.c_str());
                  WriteFile(t, copy);
              }},
             {"removed", [](const std::string& t) { ::unlink(t.c_str()); }},
             {"made a folder", [](const std::string& t) { ::unlink(t.c_str()), ::mkdir(t.c_str(), 0755); }},
         }) {
        SCOPED_TRACE(c.what);
        ::rmdir(target.c_str());
        WriteFile(target, old);
        ::unlink(state().logFile.c_str());
        dialogs.messages.clear();
        state().failedEntries = 0;
        Update({{0, Pattern(51200, 2)}}, DieAt::AtEnd);
        c.meddle(target);
        std::string before = Describe(target);

        Replay();

        EXPECT_EQ(Describe(target), before) << "left alone";
        EXPECT_FALSE(Exists(Journal()));
        std::string kept = Journal() + ".kept-1";
        EXPECT_TRUE(Exists(kept));
        EXPECT_EQ(Log(), "Error: " + entry::JournalKept(target, kept) + "\r\n");
        EXPECT_EQ(state().failedEntries, 1);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        ::unlink(kept.c_str());
    }
}

TEST_F(UpdateJournalTest, AFailedRestoreKeepsTheJournalAndTheNextRunFinishesIt) {
    Update(SpreadChanges(), DieAt::AfterChange, 5);
    fs.Add({FsOp::Write, EIO, "dst/big.bin", 3});

    Replay();

    EXPECT_TRUE(Exists(Journal()));
    EXPECT_NE(Log().find("Error: Cannot restore " + target + ": Input/output error\r\n"), std::string::npos)
        << Log();
    EXPECT_FALSE(ReadFile(target) == old);

    fs.Clear();
    ::unlink(state().logFile.c_str());
    Replay();
    EXPECT_TRUE(ReadFile(target) == old) << "a restore cut short is accepted by the next one";
    EXPECT_FALSE(Exists(Journal()));
    EXPECT_EQ(Log(), "Restored: " + target + "\r\n");
}

TEST_F(UpdateJournalTest, ABeginFailsWhileAnEarlierJournalOfTheTargetIsThereOrTheJournalCannotBeWritten) {
    Update({{0, Pattern(51200, 2)}}, DieAt::AfterChange, 0);
    FileInfo before;
    ASSERT_TRUE(fs.Lstat(target, before));
    std::unique_ptr<File> file;
    ASSERT_TRUE(fs.OpenWrite(target, false, false, file));
    UpdateJournal second(fs, journalFolder);
    FsStatus s = second.Begin(target, before, *file);
    EXPECT_EQ(s.error, std::errc::file_exists);
    EXPECT_FALSE(second.active());

    ::unlink(Journal().c_str());
    for (FsOp op : {FsOp::Write, FsOp::Mkdir}) {
        SCOPED_TRACE(FsOpName(op));
        ::rmdir(journalFolder.c_str());
        fs.Clear();
        fs.Add({op, ENOSPC, "journal", 0});
        UpdateJournal journal(fs, journalFolder);
        EXPECT_FALSE(journal.Begin(target, before, *file));
        EXPECT_FALSE(journal.active());
        EXPECT_FALSE(Exists(Journal())) << "nothing is left behind";
    }
    // The header reaches the disk with the first old bytes: a flush that fails stops the change
    // before it begins.
    fs.Clear();
    fs.Add({FsOp::Sync, EIO, "journal", 0});
    UpdateJournal journal(fs, journalFolder);
    ASSERT_TRUE(journal.Begin(target, before, *file));
    std::string bytes = Pattern(100, 4);
    EXPECT_TRUE(journal.SaveOld(0, bytes.size(), bytes.data(), bytes.size()));
    EXPECT_FALSE(journal.BeforeChange());
    fs.Clear();
}

TEST_F(UpdateJournalTest, TheOldBytesOfManyChangesGoToTheDiskInOneWriteAndOneFlush) {
    FileInfo before;
    ASSERT_TRUE(fs.Lstat(target, before));
    std::unique_ptr<File> file;
    ASSERT_TRUE(fs.OpenWrite(target, false, false, file));
    UpdateJournal journal(fs, journalFolder);
    ASSERT_TRUE(journal.Begin(target, before, *file));
    int writes = 0, syncs = 0;
    fs.beforeCall = [&](FsOp op, const Path& path) {
        if (path.find("journal") == std::string::npos) return;
        writes += op == FsOp::Write;
        syncs += op == FsOp::Sync;
    };
    std::string old64 = old.substr(0, 64 * 100);
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(journal.SaveOld(i * 100, 100, old64.data() + i * 100, 100));
    EXPECT_EQ(writes, 0) << "kept in memory until the change begins";
    ASSERT_TRUE(journal.BeforeChange());
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(writes, 2) << "the old bytes, then the mark of the change";
    EXPECT_EQ(journal.flushes(), 1);
    fs.beforeCall = nullptr;
}

TEST_F(UpdateJournalTest, APreviewRunReplaysNothing) {
    Update({{0, Pattern(51200, 2)}}, DieAt::AfterChange, 0);
    state().previewMode = true;
    Replay();
    EXPECT_TRUE(Exists(Journal()));
    state().previewMode = false;
    Replay();
    EXPECT_TRUE(ReadFile(target) == old);
}

// A target given back its old contents whose old date cannot be set would look newer than its
// source, and the next run would leave it old: the replay says so.
TEST_F(UpdateJournalTest, AReplayThatCannotSetTheOldDateSaysSo) {
    Update({{0, Pattern(51200, 2)}}, DieAt::AfterChange, 0);
    fs.Add({FsOp::SetTimes, EIO, target, 0});
    Replay();
    fs.Clear();
    EXPECT_TRUE(ReadFile(target) == old);
    EXPECT_NE(Log().find("Error: Cannot set the date of " + target + ": Input/output error"), std::string::npos)
        << Log();
}

TEST_F(UpdateJournalTest, JournalNamesAndRecordsCheckThemselves) {
    EXPECT_EQ(journal::Fnv1aHex(""), "cbf29ce484222325");
    EXPECT_EQ(journal::Fnv1aHex("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(journal::Crc32("123456789", 9), 0xCBF43926u);
    {
        // Every length and start, and a checksum taken in two pieces, agree with the plain
        // bit-by-bit definition.
        auto reference = [](const unsigned char* p, std::size_t n) {
            std::uint32_t crc = ~0u;
            for (std::size_t i = 0; i < n; ++i) {
                crc ^= p[i];
                for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
            }
            return ~crc;
        };
        std::string bytes = Pattern(64, 5);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        for (std::size_t start = 0; start < 8; ++start)
            for (std::size_t n = 0; start + n <= bytes.size(); ++n) {
                ASSERT_EQ(journal::Crc32(p + start, n), reference(p + start, n)) << start << " " << n;
                std::size_t half = n / 2;
                ASSERT_EQ(journal::Crc32(p + start + half, n - half, journal::Crc32(p + start, half)),
                          reference(p + start, n));
            }
    }
    EXPECT_EQ(JournalPath("/s/journal/", "/t/a"), "/s/journal/8050c69c4c8211a6.journal");  // 64-bit FNV-1a
    RunState run;
    run.logFile = "/s/Quillmar/Quillmar.log";
    EXPECT_EQ(JournalFolder(run), "/s/Quillmar/journal/");
    run.logFile.clear();
    EXPECT_EQ(JournalFolder(run), "");
}

TEST_F(UpdateJournalTest, HostileTargetNamesAreKeptAsBytes) {
    std::string odd = tmp / "dst/-\n\\\xff name";
    WriteFile(odd, old);
    target = odd;
    Update({{0, Pattern(51200, 2)}}, DieAt::AfterChange, 0);
    Replay();
    EXPECT_TRUE(ReadFile(odd) == old);
    EXPECT_EQ(Log(), "Restored: " + odd + "\r\n");
}

}  // namespace
}  // namespace quillmar
