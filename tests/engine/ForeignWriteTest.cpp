// Another program that writes the target while it is updated in place: the target is not
// given the source's date (its bytes are no longer the source's), and the log says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "FileActions.h"

namespace quillmar {
namespace {

using test::GetMtime;
using test::Pattern;
using test::ReadFile;
using test::SetMtime;
using test::WriteFile;

constexpr long long kSourceDate = 1600000000;
constexpr long long kTargetDate = 1500000000;

class ForeignWriteTest : public ::testing::Test, public test::EngineFixture {
protected:
    std::string src = tmp / "src/";
    std::string dst = tmp / "dst/";
    ForeignWriteTest() {
        test::MakeTree(tmp.path(), {{"src/", ""}, {"dst/", ""}});
        state().sourceFolder = src;
        state().targetFolder = dst;
    }

    // A file with these contents, date and bits.
    static void Put(const std::string& path, const std::string& contents, long long date, mode_t mode) {
        WriteFile(path, contents);
        SetMtime(path, date);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // The file of someone else's, outside the pair, that they put at a name of the run's.
    const std::string outside = tmp / "outside";
    void PutOutside() { Put(outside, "someone's file", kTargetDate, 0644); }
    // Neither written, nor dated, nor given other bits or another owner.
    void ExpectOutsideAsPut() {
        struct stat st;
        ASSERT_EQ(::stat(outside.c_str(), &st), 0);
        EXPECT_EQ(ReadFile(outside), "someone's file");
        EXPECT_EQ(GetMtime(outside), kTargetDate);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
};

TEST_F(ForeignWriteTest, AForeignWriteDuringAnInPlaceUpdateLeavesTheTargetUndated) {
    struct Case {
        const char* what;
        bool grows;  // the foreign write makes the file longer; else only its change time moves
    };
    // Two blocks: the foreign write comes between them.
    const std::size_t size = 2 * kBlockSize;
    for (const Case& c : std::vector<Case>{{"a write past the end", true}, {"a write inside", false}}) {
        SCOPED_TRACE(c.what);
        std::string fresh = Pattern(size, 1), old = fresh;
        for (std::size_t at = 0; at < size; at += kBlockSize) old[at + 7] ^= 1;  // every block differs
        WriteFile(src + "a", fresh);
        SetMtime(src + "a", kSourceDate);
        WriteFile(dst + "a", old);
        SetMtime(dst + "a", kTargetDate);
        ::unlink(state().logFile.c_str());
        int reads = 0;
        fs.beforeCall = [&](FsOp op, const Path& path) {
            // Between two blocks: when the update reads the target's next one.
            if (op != FsOp::Read || path != dst + "a" || ++reads != 2) return;
            // The change time moves in steps of the kernel's clock tick: a pause keeps the
            // foreign change apart from the update's own first write.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            int fd = ::open((dst + "a").c_str(), O_WRONLY);
            const char byte = 'x';
            ASSERT_EQ(::pwrite(fd, &byte, 1, c.grows ? static_cast<off_t>(size) : 3), 1);
            ::close(fd);
        };
        engine->actions.UpdateFile(src + "a", dst + "a", false);
        fs.beforeCall = nullptr;

        EXPECT_NE(GetMtime(dst + "a"), kSourceDate);
        EXPECT_NE(Log().find("Error: " + dst + "a was changed by another program while it was being updated; "
                             "it is left undated.\r\n"),
                  std::string::npos)
            << Log();
        EXPECT_EQ(test::ReadTree(tmp / "state/journal/").size(), 0u) << "no journal is left to undo it";
    }

    // Without a foreign write the same update is dated and logged as usual.
    WriteFile(dst + "a", Pattern(size, 2));
    SetMtime(dst + "a", kTargetDate);
    ::unlink(state().logFile.c_str());
    engine->actions.UpdateFile(src + "a", dst + "a", false);
    EXPECT_EQ(GetMtime(dst + "a"), kSourceDate);
    EXPECT_EQ(Log(), "Updated: a\r\n");
}

// Another user who may write the target's folder puts a hard link of a file outside the pair
// at the target's name, between the run's look and its open, or between the update and its
// date: that file is neither written, nor dated, nor given the source's bits.
TEST_F(ForeignWriteTest, AFileSwappedInAtTheTargetsNameIsLeftAsItWas) {
    struct Case {
        const char* when;
        FsOp before;  // the swap comes just before this call on the target
    };
    for (const Case& c : std::vector<Case>{{"before the open", FsOp::Open}, {"before the date", FsOp::Close}}) {
        SCOPED_TRACE(c.when);
        Put(src + "a", "fresh contents", kSourceDate, 0600);
        Put(dst + "a", "old contents!!", kTargetDate, 0644);
        PutOutside();
        ::unlink(state().logFile.c_str());
        bool swapped = false;
        fs.beforeCall = [&](FsOp op, const Path& path) {
            if (swapped || op != c.before || path != dst + "a") return;
            swapped = true;
            ASSERT_EQ(::unlink((dst + "a").c_str()), 0);
            ASSERT_EQ(::link(outside.c_str(), (dst + "a").c_str()), 0);
        };
        engine->actions.UpdateFile(src + "a", dst + "a", false);
        fs.beforeCall = nullptr;

        ASSERT_TRUE(swapped);
        ExpectOutsideAsPut();
        EXPECT_NE(Log().find("Error: " + dst + "a was replaced by another program before it was updated; "
                             "it is left as it was.\r\n"),
                  std::string::npos)
            << Log();
        ::unlink((dst + "a").c_str());
    }
}

// The same at the name of a new copy's temporary, once its bytes are written: the file
// swapped in keeps its own owner, bits and date, and the copy fails. The owner and bits go
// through the open file, so even a swap just before they are set (after any look at the name)
// does not reach the file swapped in.
TEST_F(ForeignWriteTest, AFileSwappedInAtATemporarysNameGetsNeitherOwnerNorBitsNorDate) {
    struct Case {
        const char* when;
        FsOp before;  // the swap comes just before this call on the temporary
    };
    for (const Case& c : std::vector<Case>{{"before the close", FsOp::Close}, {"before the bits", FsOp::SetMode}}) {
        SCOPED_TRACE(c.when);
        Put(src + "a", "fresh contents", kSourceDate, 0700);
        PutOutside();
        ::unlink(state().logFile.c_str());
        std::string temporary;
        fs.beforeCall = [&](FsOp op, const Path& path) {
            if (!temporary.empty() || op != c.before || path.find("quillmar-tmp") == std::string::npos) return;
            temporary = path;
            ASSERT_EQ(::rename(path.c_str(), (tmp / "away").c_str()), 0);
            ASSERT_EQ(::link(outside.c_str(), path.c_str()), 0);
        };
        engine->actions.UpdateFile(src + "a", dst + "a", false);
        fs.beforeCall = nullptr;

        ASSERT_FALSE(temporary.empty());
        ExpectOutsideAsPut();
        EXPECT_NE(Log().find("Error: Cannot create " + dst + "a: File exists\r\n"), std::string::npos) << Log();
        ::unlink(outside.c_str());
        ::unlink((tmp / "away").c_str());
    }
}

}  // namespace
}  // namespace quillmar
