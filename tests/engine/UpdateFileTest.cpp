#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "FileActions.h"
#include "LogEntries.h"

namespace quillmar {
namespace {

using test::Pattern;
using test::Exists;

using test::GetMtime;
using test::ReadFile;
using test::SetMtime;
using test::WriteFile;

constexpr long long kOld = 1600000000;
constexpr long long kNew = 1600000100;

using test::ModeOf;

// Compared as a whole, so a failure does not print megabytes of bytes.
::testing::AssertionResult HasContent(const std::string& path, const std::string& want) {
    std::string got = ReadFile(path);
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure()
           << path << ": " << got.size() << " bytes, want " << want.size() << ", first difference at " << at;
}

class UpdateFileTest : public ::testing::Test, public test::EngineFixture {
protected:
    std::string src = tmp / "src/";
    std::string dst = tmp / "dst/";

    UpdateFileTest() {
        test::MakeTree(tmp.path(), {{"src/", ""}, {"dst/", ""}});
        state().sourceFolder = src;
        state().targetFolder = dst;
        inputs.updateByDate = 0;  // most targets here are dated later than their sources
    }

    // A source and a target file with their dates.
    void Files(const std::string& name, const std::string& source, long long sourceDate,
               const std::string* target, long long targetDate) {
        WriteFile(src + name, source);
        SetMtime(src + name, sourceDate);
        if (target) {
            WriteFile(dst + name, *target);
            SetMtime(dst + name, targetDate);
        }
    }
    void Update(const std::string& name) { engine->actions.UpdateFile(src + name, dst + name, false); }
    void StartPreview() {
        state().previewMode = true;
        state().copyVerb = "Copy: ";
        state().updateVerb = "Update: ";
        preview.CreatePreviewList();
    }
    std::string Entries() const { return Log(); }
};

TEST_F(UpdateFileTest, DateAndSizeCheckDecidesWithOneLstatPerSide) {
    struct Case {
        const char* what;
        std::string sourceName, targetName;
        long long targetDate;
        std::size_t targetSize;
        bool compareAll;
        bool skipped;
    };
    const std::string body = Pattern(5000, 1);
    for (const Case& c : std::vector<Case>{
             {"same second and size", "a.txt", "a.txt", kOld, 5000, false, true},
             {"names differ only in case", "a.txt", "A.TXT", kOld, 5000, false, true},
             {"one second apart", "a.txt", "a.txt", kOld + 1, 5000, false, false},
             {"other size", "a.txt", "a.txt", kOld, 4999, false, false},
             {"other name", "a.txt", "b.txt", kOld, 5000, false, false},
             {"compare all", "a.txt", "a.txt", kOld, 5000, true, false},
         }) {
        SCOPED_TRACE(c.what);
        inputs.updateByDate = 0;
        state().compareAll = c.compareAll;
        state().skippedBytes = 0;
        fs.callCounts.clear();
        WriteFile(src + c.sourceName, body);
        SetMtime(src + c.sourceName, kOld);
        std::string other = Pattern(c.targetSize, 2);
        WriteFile(dst + c.targetName, other);
        SetMtime(dst + c.targetName, c.targetDate);

        engine->actions.UpdateFile(src + c.sourceName, dst + c.targetName, false);

        if (c.skipped) {
            EXPECT_TRUE(HasContent(dst + c.targetName, other));
            EXPECT_EQ(state().skippedBytes, 5000);
            EXPECT_EQ(fs.callCounts[FsOp::Stat], 2);
            EXPECT_EQ(fs.callCounts[FsOp::Open], 0);
            EXPECT_EQ(fs.callCounts[FsOp::Read], 0);
        } else {
            EXPECT_TRUE(HasContent(dst + c.targetName, body));
            EXPECT_EQ(GetMtime(dst + c.targetName), kOld);
        }
        ::unlink((src + c.sourceName).c_str());
        ::unlink((dst + c.targetName).c_str());
    }
}

TEST_F(UpdateFileTest, NewerOptionSkipsALaterTargetOnlyWhenExactlyOne) {
    for (int option : {1, 0, 2}) {
        SCOPED_TRACE(option);
        inputs.updateByDate = option;
        std::string target = Pattern(70000, 3);
        Files("a", Pattern(90000, 4), kOld, &target, kNew);
        state().skippedBytes = 0;
        Update("a");
        if (option == 1) {
            EXPECT_TRUE(HasContent(dst + "a", target));
            EXPECT_EQ(state().skippedBytes, 90000);
        } else {
            EXPECT_TRUE(HasContent(dst + "a", Pattern(90000, 4)));
        }
    }
}

TEST_F(UpdateFileTest, CompareAllReadsEverythingWritesNothingAndRedates) {
    std::string body = Pattern(3 * kChunkSize + 777, 5);
    Files("a", body, kOld, &body, kNew);
    inputs.updateByDate = 0;
    state().compareAll = true;
    ::chmod((src + "a").c_str(), 0640);
    Update("a");
    EXPECT_EQ(fs.bytesWritten, 0u);  // not even a log entry
    EXPECT_GT(fs.callCounts[FsOp::Read], 0);
    EXPECT_EQ(GetMtime(dst + "a"), kOld);
    EXPECT_EQ(ModeOf(dst + "a"), 0640u);
    EXPECT_EQ(state().skippedBytes, static_cast<double>(body.size()));
    EXPECT_EQ(state().writtenCount, 0);
    EXPECT_EQ(Entries(), "");
}

TEST_F(UpdateFileTest, OnlyTheDifferingChunkIsWritten) {
    struct Case {
        const char* what;
        std::size_t changedAt;
        std::size_t written;
    };
    const std::size_t size = 4 * kChunkSize + 1000;
    for (const Case& c : std::vector<Case>{{"last chunk", size - 10, 1000},
                                           {"a middle chunk", 2 * kChunkSize + 5, kChunkSize},
                                           {"first byte", 0, kChunkSize}}) {
        SCOPED_TRACE(c.what);
        std::string body = Pattern(size, 6);
        std::string target = body;
        target[c.changedAt] ^= 0x55;
        Files("a", body, kOld, &target, kNew);
        fs.bytesWritten = 0;
        state().writtenBytes = 0;
        state().writtenCount = 0;
        ::unlink(state().logFile.c_str());
        Update("a");
        EXPECT_TRUE(HasContent(dst + "a", body));
        EXPECT_EQ(fs.bytesWrittenTo[dst + "a"], c.written);
        // The old bytes that the rewritten chunk changes are kept in the journal until the
        // update is complete: here the one changed byte, and a few small records.
        std::uint64_t journal = fs.bytesWritten - Entries().size() - c.written;
        EXPECT_GE(journal, 1u);
        EXPECT_LE(journal, 512u);
        fs.bytesWrittenTo.clear();
        EXPECT_EQ(state().writtenBytes, static_cast<double>(c.written));
        EXPECT_EQ(state().writtenCount, 1);
        EXPECT_EQ(Entries(), "Updated: a\r\n");
        EXPECT_EQ(GetMtime(dst + "a"), kOld);
    }
}

TEST_F(UpdateFileTest, LargerTargetIsSetAsideAndTrashedOnceTheCopyIsComplete) {
    std::string body = Pattern(2 * kChunkSize + 10, 7);
    std::string target = body + Pattern(1000, 8);
    Files("a", body, kOld, &target, kNew);
    WriteFile(dst + "a.Quillmar1", "someone else's");
    Update("a");
    EXPECT_TRUE(HasContent(dst + "a", body));
    EXPECT_TRUE(HasContent(dst + "a.Quillmar1", "someone else's"));
    EXPECT_FALSE(Exists(dst + "a.Quillmar2"));
    ASSERT_EQ(trash.trashed, std::vector<std::string>{dst + "a.Quillmar2"});
    // Under the target's own name: restored from the trash, it is the old "a".
    EXPECT_TRUE(HasContent(tmp / "trash/1-a", target));
    EXPECT_EQ(Entries(), "Updated: a\r\n");
    EXPECT_EQ(state().writtenBytes, static_cast<double>(body.size()));
}

// What a run cannot remove at the time stays for that run, and its note for the next start,
// which settles it: an old target set aside that the trash refuses (its disk full, say), a
// temporary that cannot be removed after a failed copy (its mount broken), or one made while
// the answer to its making was lost (the mount's daemon killed meanwhile).
TEST_F(UpdateFileTest, WhatARunCannotRemoveIsSettledByTheNextStart) {
    enum class Left { AsideTheTrashRefuses, TemporaryNotRemoved, TemporaryMadeUnanswered };
    struct Case {
        const char* what;
        Left left;
    };
    for (const Case& c : {Case{"a set-aside target the trash refuses", Left::AsideTheTrashRefuses},
                          Case{"a temporary that cannot be removed", Left::TemporaryNotRemoved},
                          Case{"a temporary made with its answer lost", Left::TemporaryMadeUnanswered}}) {
        SCOPED_TRACE(c.what);
        const bool larger = c.left == Left::AsideTheTrashRefuses;
        const std::string name = larger ? "larger" : c.left == Left::TemporaryNotRemoved ? "new" : "lost";
        const std::string left = larger ? name + ".Quillmar1" : "." + name + ".quillmar-tmp-1";
        std::string body = Pattern(2 * kChunkSize + 10, 7);
        std::string target = body + Pattern(1000, 8);
        Files(name, body, kOld, larger ? &target : nullptr, kNew);
        if (larger) {
            WriteFile(tmp / "trash", "a file where the trash's folder goes");
        } else if (c.left == Left::TemporaryNotRemoved) {
            fs.Add({FsOp::Write, ENOTCONN, "." + name + ".quillmar-tmp-", 1});
            fs.Add({FsOp::Unlink, ENOTCONN, "." + name + ".quillmar-tmp-", 1});
        } else {
            fs.beforeCall = [&](FsOp op, const Path& path) {
                if (op == FsOp::Open && path == dst + left && !Exists(path)) WriteFile(path, "");
            };
            fs.Add({FsOp::Open, ECONNABORTED, dst + left, 1});
        }
        Update(name);
        fs.Clear();
        fs.beforeCall = nullptr;
        EXPECT_TRUE(Exists(dst + left));
        if (larger) {
            EXPECT_TRUE(HasContent(dst + name, body));
            EXPECT_NE(Entries().find("Delete Failed: " + dst + left), std::string::npos) << Entries();
        }
        engine->leftovers.Forget();  // the end of the run

        ::unlink((tmp / "trash").c_str());
        trash.trashed.clear();
        engine->leftovers.Settle(trash, engine->log);
        EXPECT_FALSE(Exists(dst + left));
        if (larger) {
            EXPECT_EQ(trash.trashed, std::vector<std::string>{dst + left});
            EXPECT_TRUE(HasContent(tmp / "trash/1-larger", target)) << "under the target's own name";
        } else {
            EXPECT_FALSE(Exists(dst + name));
        }
        EXPECT_FALSE(Exists(engine->leftovers.NotesPath()));
    }
}

// The state folder's disk is full: a temporary whose note cannot be kept is not made, and the
// entry names the notes, not the target's disk, as what is full.
TEST_F(UpdateFileTest, ANoteThatCannotBeKeptIsNamedInTheEntry) {
    struct Case {
        const char* what;
        bool larger;  // a larger target, else none
    };
    for (const Case& c : {Case{"a new file", false}, Case{"a larger target", true}}) {
        SCOPED_TRACE(c.what);
        std::string body = Pattern(2 * kChunkSize + 10, 7);
        std::string target = body + Pattern(1000, 8);
        const std::string name = c.larger ? "larger" : "new";
        Files(name, body, kOld, c.larger ? &target : nullptr, kNew);
        fs.Add({FsOp::Write, ENOSPC, "/leftovers", 0});
        Update(name);
        fs.Clear();
        const std::string notes = engine->leftovers.NotesPath();
        EXPECT_NE(Entries().find("Error: Cannot open " + dst + name + " (write of " + notes +
                                 ": No space left on device)"),
                  std::string::npos)
            << Entries();
        if (c.larger) {
            EXPECT_TRUE(HasContent(dst + name, target));
        } else {
            EXPECT_FALSE(Exists(dst + name));
        }
    }
}

TEST_F(UpdateFileTest, AsideNameStaysWithinTheNameLimit) {
    std::string name(250, 'n');
    std::string body = Pattern(60000, 9);
    std::string target = Pattern(70000, 10);
    Files(name, body, kOld, &target, kNew);
    Update(name);
    EXPECT_TRUE(HasContent(dst + name, body));
    ASSERT_EQ(trash.trashed.size(), 1u);
    std::string aside = trash.trashed[0].substr(dst.size());
    EXPECT_EQ(aside.size(), 245u);
    EXPECT_EQ(aside.substr(aside.size() - 10), ".Quillmar1");
}

TEST_F(UpdateFileTest, UpdateActionLeavesAMissingTargetAlone) {
    inputs.action = 1;
    WriteFile(src + "sub/a", "x");
    engine->actions.UpdateFile(src + "sub/a", dst + "sub/a", false);
    EXPECT_FALSE(Exists(dst + "sub"));
    EXPECT_EQ(Entries(), "");
    EXPECT_EQ(state().skippedBytes, 0);
}

TEST_F(UpdateFileTest, PreviewsChangeNothing) {
    StartPreview();
    std::string body = Pattern(3 * kChunkSize, 11);
    std::string different = body;
    different[2 * kChunkSize] ^= 1;
    Files("new", body, kOld, nullptr, 0);
    Files("changed", body, kOld, &different, kNew);
    Files("same", body, kOld, &body, kNew);
    Update("new");
    Update("changed");
    Update("same");
    EXPECT_FALSE(Exists(dst + "new"));
    EXPECT_TRUE(HasContent(dst + "changed", different));
    EXPECT_EQ(GetMtime(dst + "same"), kNew);
    EXPECT_EQ(fs.bytesWritten, Entries().size()) << "only the log is written";
    using Line = test::RecordingPreviewList::Line;
    EXPECT_EQ(preview.current->lines, (std::vector<Line>{{"Copy: new", true}, {"Update: changed", true}}));
    // The new file and the equal chunks before the first difference count as skipped.
    EXPECT_EQ(state().skippedBytes, static_cast<double>(body.size() + 2 * kChunkSize + body.size()));
}

TEST_F(UpdateFileTest, EntriesShowPathsRelativeToTheRunOrInFull) {
    WriteFile(src + "sub/a", "1");
    engine->actions.UpdateFile(src + "sub/a", dst + "sub/a", false);
    WriteFile(src + "b", "2");
    engine->actions.UpdateFile(src + "b", dst + "c", false);
    WriteFile(dst + "d", "3");
    engine->actions.UpdateFile(dst + "d", src + "d", true);
    EXPECT_EQ(Entries(),
              "Copied: sub/a\r\nCopied: c\r\nFrom: b\r\nCopied: " + src + "d\r\nFrom: " + dst + "d\r\n");
    EXPECT_TRUE(HasContent(dst + "sub/a", "1"));
}

TEST_F(UpdateFileTest, EmptySourceGivesAnEmptyTargetUnlogged) {
    Files("empty", "", kOld, nullptr, 0);
    Update("empty");
    EXPECT_TRUE(Exists(dst + "empty"));
    EXPECT_TRUE(HasContent(dst + "empty", ""));
    EXPECT_EQ(GetMtime(dst + "empty"), kOld);
    EXPECT_EQ(state().writtenCount, 0);
    EXPECT_EQ(Entries(), "");
}

TEST_F(UpdateFileTest, MissingSourceAndReadOnlyTarget) {
    Update("missing");
    std::string target = "old";
    Files("ro", "new contents", kOld, &target, kNew);
    ::chmod((dst + "ro").c_str(), 0444);
    Update("ro");
    EXPECT_TRUE(HasContent(dst + "ro", "old"));
    inputs.readOnly = 1;
    Update("ro");
    EXPECT_TRUE(HasContent(dst + "ro", "new contents"));
    EXPECT_EQ(Entries(), "Error: " + src + "missing does not exist.\r\nFile is Read-Only: " + dst +
                             "ro\r\nUpdated: ro\r\n");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, src + "missing does not exist.");
}

TEST_F(UpdateFileTest, ProgressRefreshesOnlyOnChangeAndAtHalfPercentSteps) {
    const std::size_t size = 3000000;
    std::string body = Pattern(size, 12);
    std::string target = Pattern(size, 13);
    Files("big", body, kOld, &target, kNew);
    clock.autoAdvanceMs = 31;
    view.barBoxWidth = 20;
    Update("big");
    EXPECT_TRUE(HasContent(dst + "big", body));

    const std::vector<int>& bars = view.barHistory[Bar::Progress];
    ASSERT_FALSE(bars.empty());
    for (std::size_t i = 1; i < bars.size(); ++i)
        EXPECT_NE(bars[i], bars[i - 1]) << "bar rewritten unchanged";
    EXPECT_EQ(bars.back(), 20);
    EXPECT_LT(bars.size(), 25u);  // 59 chunks, but the 20-unit bar changes at most 20 times

    const std::vector<std::string>& texts = view.history[Label::Progress];
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), "");
    EXPECT_EQ(texts.back(), "100%");
    for (std::size_t i = 1; i + 1 < texts.size(); ++i) {
        double pct = std::stod(texts[i]);
        EXPECT_EQ(static_cast<long>(pct * 10 + 0.5) % 5, 0) << texts[i];
    }
    EXPECT_EQ(view.history[Label::Copying], std::vector<std::string>{"Updating: big"});
    EXPECT_EQ(view.history[Label::Status], std::vector<std::string>{"Size: 3,000,000"});
    EXPECT_FALSE(view.visible[Label::Copying]);
    EXPECT_FALSE(view.visible[Label::Status]);
    EXPECT_EQ(view.texts[Label::TimeRemaining], "");
    // One pump when the file begins, then one per change of the bar.
    EXPECT_EQ(pump.pumps, 1 + static_cast<int>(bars.size()));
}

TEST_F(UpdateFileTest, ProgressWaitsThirtyMillisecondsAndSkipsSmallFiles) {
    std::string big = Pattern(3000000, 14), bigTarget = Pattern(3000000, 15);
    Files("big", big, kOld, &bigTarget, kNew);
    view.bars[Bar::Progress] = 100;
    clock.autoAdvanceMs = 0;  // the clock stands still: one refresh only, at the first chunk
    Update("big");
    EXPECT_EQ(view.barHistory[Bar::Progress], (std::vector<int>{0, 475}));
    EXPECT_EQ(view.history[Label::Progress], (std::vector<std::string>{"", "0%", "100%"}));

    view.barHistory.clear();
    view.history.clear();
    clock.autoAdvanceMs = 100;
    std::string small = Pattern(1000000, 16);
    Files("small", small, kOld, nullptr, 0);
    Update("small");
    EXPECT_TRUE(HasContent(dst + "small", small));
    EXPECT_TRUE(view.barHistory.empty());
    EXPECT_TRUE(view.history[Label::Copying].empty());
    EXPECT_TRUE(view.history[Label::Progress].empty());
    EXPECT_FALSE(view.history[Label::Write].empty());
}

TEST(TimeRemainingText, Table) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{4, ""},
                                           {5, "5 Secs Remaining"},
                                           {59, "59 Secs Remaining"},
                                           {60, "60 Secs Remaining"},
                                           {61, "1 Mins 1 Secs Remaining"},
                                           {3600, "60 Mins 0 Secs Remaining"},
                                           {3725, "1 Hours 2 Mins Remaining"},
                                           {-3, ""}}) {
        EXPECT_EQ(TimeRemainingText(c.seconds), c.text) << c.seconds;
    }
}

TEST_F(UpdateFileTest, StopBetweenChunksGivesTheSetAsideTargetItsNameBack) {
    // A new file is copied in steps of kCopyStep; the stop comes at the second.
    std::string body = Pattern(2 * kCopyStep + 1000, 17);
    std::string target = Pattern(2 * kCopyStep + 5000, 18);
    Files("big", body, kOld, &target, kNew);
    ::chmod((dst + "big").c_str(), 0600);
    clock.autoAdvanceMs = 31;
    pump.onPump = [this] {
        if (pump.pumps == 2) state().stopRequested = true;  // the first pump is the file's own
    };
    Update("big");
    EXPECT_GT(fs.bytesWritten, 0u) << "the stop came between chunks";
    EXPECT_TRUE(HasContent(dst + "big", target));
    EXPECT_EQ(GetMtime(dst + "big"), kNew);
    EXPECT_EQ(ModeOf(dst + "big"), 0600u);
    EXPECT_FALSE(Exists(dst + "big.Quillmar1"));
    EXPECT_TRUE(trash.trashed.empty());
    EXPECT_FALSE(view.visible[Label::Copying]);
}

TEST_F(UpdateFileTest, FailedWriteOrReadIsLoggedAndUndone) {
    struct Case {
        const char* what;
        std::size_t targetSize;  // 0: no target
        test::Fault fault;
        std::string message;  // after the folder
        bool targetKept;      // the old target is there as it was
    };
    // Two blocks in place, and more than one block of a block-by-block copy: the second call
    // fails once the first one has changed the target.
    const std::size_t size = kBlockSize + 100;
    for (const Case& c : std::vector<Case>{
             {"in place", size, {FsOp::Write, ENOSPC, "dst/a", 2}, "dst/a: No space left on device", false},
             // A new copy is written under its temporary name.
             {"set aside",
              size + 5,
              {FsOp::Write, ENOSPC, "quillmar-tmp", 2},
              "dst/a: No space left on device",
              true},
             {"new file", 0, {FsOp::Write, ENOSPC, "quillmar-tmp", 2}, "dst/a: No space left on device", false},
             {"source read", size, {FsOp::Read, EIO, "src/a", 2}, "src/a: Input/output error", false},
         }) {
        SCOPED_TRACE(c.what);
        fs.Clear();
        fs.Add(c.fault);
        ::unlink(state().logFile.c_str());
        dialogs.messages.clear();
        ::unlink((dst + "a").c_str());
        std::string body = Pattern(size, 19);
        std::string target = Pattern(c.targetSize, 20);
        Files("a", body, kOld, c.targetSize ? &target : nullptr, kNew);

        Update("a");

        std::string verb = c.fault.op == FsOp::Write ? "Cannot write " : "Cannot read ";
        EXPECT_NE(Entries().find("Error: " + verb + tmp.path() + c.message + "\r\n"), std::string::npos)
            << Entries();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_FALSE(state().stopRequested);
        if (c.targetSize == 0) {
            EXPECT_FALSE(Exists(dst + "a")) << "a new file that failed is not left half-written";
        } else {
            EXPECT_NE(GetMtime(dst + "a"), kOld) << "a failed target is not dated";
            if (c.targetKept) {
                EXPECT_TRUE(HasContent(dst + "a", target));
            }
        }
        EXPECT_FALSE(Exists(dst + "a.Quillmar1"));
        EXPECT_TRUE(trash.trashed.empty());
    }
    // The pass goes on: the next file is copied as usual.
    fs.Clear();
    Files("b", "next", kOld, nullptr, 0);
    Update("b");
    EXPECT_TRUE(HasContent(dst + "b", "next"));
}

TEST_F(UpdateFileTest, SourceChangingDuringTheCopyLeavesTheTargetUndated) {
    struct Case {
        const char* what;
        std::size_t size, newSize;
        bool targetExists;
    };
    // A new file is copied in steps of kCopyStep: it needs more than one for the change to
    // come in between. An existing target is compared chunk by chunk.
    for (const Case& c :
         std::vector<Case>{{"shrinks, in place", 3 * kBlockSize, 3 * kBlockSize / 2, true},
                           {"shrinks, new file", 2 * kCopyStep + 1000, kCopyStep + 500000, false},
                           {"grows", 3 * kBlockSize, 3 * kBlockSize + 100000, true}}) {
        SCOPED_TRACE(c.what);
        ::unlink(state().logFile.c_str());
        ::unlink((dst + "a").c_str());
        std::string body = Pattern(c.size, 21);
        std::string target = Pattern(c.size, 22);
        Files("a", body, kOld, c.targetExists ? &target : nullptr, kNew);
        std::string changed = Pattern(c.newSize, 21);  // the same bytes, cut or extended
        clock.autoAdvanceMs = 31;
        view.bars[Bar::Progress] = 0;
        pump.pumps = 0;
        pump.onPump = [&] {
            if (pump.pumps == 2) {
                WriteFile(src + "a", changed);
                SetMtime(src + "a", kOld + 5);
            }
        };

        Update("a");
        pump.onPump = nullptr;

        std::string got = ReadFile(dst + "a");
        EXPECT_EQ(got, changed.substr(0, std::min(c.size, c.newSize)));
        EXPECT_NE(GetMtime(dst + "a"), kOld + 5);
        EXPECT_NE(GetMtime(dst + "a"), kOld);
        EXPECT_NE(Entries().find("Error: " + src + "a changed while it was being copied"), std::string::npos)
            << Entries();

        // The next run finds it different and completes it.
        Update("a");
        EXPECT_TRUE(HasContent(dst + "a", changed));
        EXPECT_EQ(GetMtime(dst + "a"), kOld + 5);
    }
}

TEST_F(UpdateFileTest, LinkAtTheTargetIsReplacedNotFollowed) {
    WriteFile(tmp / "outside", "keep me");
    test::MakeTree(tmp.path(), {{"dst/a@", tmp / "outside"}});
    Files("a", Pattern(2 * kChunkSize + 3, 23), kOld, nullptr, 0);
    Update("a");
    struct stat st;
    ASSERT_EQ(::lstat((dst + "a").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(HasContent(dst + "a", Pattern(2 * kChunkSize + 3, 23)));
    EXPECT_TRUE(HasContent(tmp / "outside", "keep me"));
    EXPECT_EQ(Entries(), "Updated: a\r\n");
    EXPECT_FALSE(Exists(dst + "a.Quillmar1"));
}

TEST_F(UpdateFileTest, LinkInTheSourceIsCopiedAsALinkAndThenSkipped) {
    test::MakeTree(tmp.path(), {{"src/l@", "../elsewhere/file"}});
    SetMtime(src + "l", kOld);
    Update("l");
    EXPECT_EQ(test::ReadTree(dst), (std::map<std::string, std::string>{{"l", "-> ../elsewhere/file"}}));
    EXPECT_EQ(GetMtime(dst + "l"), kOld);
    EXPECT_EQ(Entries(), "Copied: l\r\n");
    EXPECT_EQ(state().writtenCount, 1);
    EXPECT_EQ(state().writtenBytes, 17);

    // Up to date by its text: both links are read, nothing is written.
    fs.callCounts.clear();
    fs.calls.clear();
    Update("l");
    EXPECT_EQ(Entries(), "Copied: l\r\n");
    EXPECT_EQ(fs.callCounts[FsOp::ReadLink], 2);
    EXPECT_EQ(fs.calls, std::vector<std::string>{});
    EXPECT_EQ(state().skippedBytes, 17);

    // A regular file in the target's place is replaced by the link.
    ::unlink((dst + "l").c_str());
    WriteFile(dst + "l", "file");
    Update("l");
    EXPECT_EQ(test::ReadTree(dst), (std::map<std::string, std::string>{{"l", "-> ../elsewhere/file"}}));
}

TEST_F(UpdateFileTest, ALinkIsComparedByItsTextNotBySizeAndDate) {
    // Another text of the same length, dated the same second: still out of date.
    test::MakeTree(tmp.path(), {{"src/l@", "../one"}, {"dst/l@", "../two"}});
    SetMtime(src + "l", kOld);
    SetMtime(dst + "l", kOld);
    Update("l");
    EXPECT_EQ(test::ReadTree(dst), (std::map<std::string, std::string>{{"l", "-> ../one"}}));
    EXPECT_EQ(Entries(), "Updated: l\r\n");
    // The same text with another date (a target that cannot keep a link's date) is up to
    // date: nothing is logged or rewritten, the date is only set again.
    SetMtime(dst + "l", kNew);
    fs.calls.clear();
    Update("l");
    EXPECT_EQ(Entries(), "Updated: l\r\n");
    EXPECT_EQ(GetMtime(dst + "l"), kOld);
    for (const std::string& call : fs.calls) EXPECT_EQ(call.rfind("set-times ", 0), 0u) << call;
}

TEST_F(UpdateFileTest, APermissionChangeAloneReachesTheTarget) {
    const std::string same = "echo";
    Files("run.sh", same, kOld, &same, kOld);
    ::chmod((src + "run.sh").c_str(), 0755);
    ::chmod((dst + "run.sh").c_str(), 0644);
    Update("run.sh");
    struct stat st;
    ASSERT_EQ(::stat((dst + "run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(Entries(), "");
    EXPECT_EQ(state().writtenCount, 0);
}

TEST_F(UpdateFileTest, HardLinkedTargetGetsAFreshCopy) {
    std::string body = Pattern(3 * kChunkSize, 24);
    std::string old = body;
    old[kChunkSize + 1] ^= 7;
    Files("a", body, kOld, &old, kNew);
    ASSERT_EQ(::link((dst + "a").c_str(), (tmp / "other").c_str()), 0);
    Update("a");
    EXPECT_TRUE(HasContent(dst + "a", body));
    EXPECT_TRUE(HasContent(tmp / "other", old));
    EXPECT_EQ(GetMtime(tmp / "other"), kNew);
    EXPECT_EQ(GetMtime(dst + "a"), kOld);
    EXPECT_EQ(state().writtenBytes, static_cast<double>(kChunkSize));
    EXPECT_EQ(Entries(), "Updated: a\r\n");
    EXPECT_EQ(test::ReadTree(dst).size(), 1u) << "no fresh copy left behind";
}

TEST_F(UpdateFileTest, HardLinkedTargetWithEqualBytesTakesTheSourceDateAndModeAlone) {
    // The target's other name here is a file of the source with the same bytes: what the
    // target takes must not reach it.
    struct Case {
        const char* what;
        std::size_t size;
        long long otherDate;
        unsigned otherMode;
        bool compareAll = false;
    };
    const std::vector<Case> cases{
        {"empty, another date", 0, kNew, 0640},
        {"three chunks, another date", 3 * kChunkSize, kNew, 0640},
        {"another mode alone", 100, kOld, 0600},
        // Read whole although nothing differs: the target's names are its own, no one else's.
        {"nothing else, compared whole", 2 * kChunkSize, kOld, 0644, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state().compareAll = c.compareAll;
        const std::string body = Pattern(c.size, 25);
        Files("a", body, kOld, nullptr, 0);
        ::chmod((src + "a").c_str(), 0644);
        WriteFile(src + "twin", body);
        SetMtime(src + "twin", c.otherDate);
        ::chmod((src + "twin").c_str(), c.otherMode);
        ASSERT_EQ(::link((src + "twin").c_str(), (dst + "a").c_str()), 0);
        Update("a");
        EXPECT_TRUE(HasContent(dst + "a", body));
        EXPECT_EQ(ModeOf(dst + "a"), 0644u);
        EXPECT_EQ(GetMtime(dst + "a"), kOld);
        EXPECT_EQ(ModeOf(src + "twin"), c.otherMode);
        EXPECT_EQ(GetMtime(src + "twin"), c.otherDate);
        EXPECT_EQ(Entries(), "");
        EXPECT_EQ(state().writtenCount, 0);
        EXPECT_EQ(test::ReadTree(dst).size(), 1u) << "no fresh copy left behind";
        ::unlink((dst + "a").c_str());
        ::unlink((src + "twin").c_str());
    }
}

}  // namespace
}  // namespace quillmar
