// Every way of writing a new file goes through one writer: a temporary in the destination
// folder, owner-only while it is written, given its bits and date, then renamed over the
// final name. While the bytes flow the final name holds its old contents (or nothing).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "FileActions.h"
#include "Leftovers.h"

namespace quillmar {
namespace {

using test::Exists;
using test::GetMtime;
using test::Pattern;
using test::ReadFile;
using test::SetMtime;
using test::WriteFile;

constexpr long long kOld = 1600000000;
constexpr long long kNew = 1600000100;

using test::ModeOf;

class NewContentTest : public ::testing::Test, public test::EngineFixture {
protected:
    std::string src = tmp / "src/";
    std::string dst = tmp / "dst/";

    NewContentTest() {
        test::MakeTree(tmp.path(), {{"src/", ""}, {"dst/", ""}});
        state().sourceFolder = src;
        state().targetFolder = dst;
        inputs.updateByDate = 0;
        fs.copyBlockByBlock = true;  // several writes, so the test sees the file while it grows
    }
};

TEST_F(NewContentTest, EveryWriterKeepsTheFinalNameOldUntilTheOwnerOnlyCopyIsComplete) {
    struct Case {
        const char* what;
        std::function<void(const std::string& body)> prepare;  // dst/a as it is before
        std::function<void()> act;
        std::string before;  // dst/a's contents while the copy is written; "" for none
    };
    const std::string body = Pattern(3 * kBlockSize + 100, 3);
    const std::string old = Pattern(5 * kBlockSize, 4);  // larger: set aside, then trashed
    const std::string shorter = Pattern(kBlockSize, 5);
    test::TempDir otherFs("/dev/shm");
    auto update = [this] { engine->actions.UpdateFile(src + "a", dst + "a", false); };
    const std::vector<Case> cases{
        {"new target", [](const std::string&) {}, update, ""},
        {"larger target",
         [&](const std::string&) { WriteFile(dst + "a", old), SetMtime(dst + "a", kNew); }, update, old},
        {"hard-linked target",
         [&](const std::string&) {
             WriteFile(dst + "a", shorter), SetMtime(dst + "a", kNew);
             ASSERT_EQ(::link((dst + "a").c_str(), (tmp / "other-name").c_str()), 0);
         },
         update, shorter},
        {"link at the target",
         [&](const std::string&) {
             WriteFile(tmp / "pointed", shorter);
             ASSERT_EQ(::symlink((tmp / "pointed").c_str(), (dst + "a").c_str()), 0);
         },
         update, ""},
        {"copy action",
         [&](const std::string&) { WriteFile(dst + "a", shorter); },
         [this] { engine->shell.ShellCopy(src + "a", dst + "a", kFlagsCopyMove); }, shorter},
        {"move across file systems",
         [&](const std::string& b) {
             WriteFile(otherFs / "a", b), SetMtime(otherFs / "a", kOld), ::chmod((otherFs / "a").c_str(), 0640);
         },
         [&] { engine->shell.ShellMove(otherFs / "a", dst + "a", kFlagsCopyMove); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MakeTree(tmp.path(), {{"src/", ""}, {"dst/", ""}});
        WriteFile(src + "a", body);
        SetMtime(src + "a", kOld);
        ::chmod((src + "a").c_str(), 0640);
        c.prepare(body);

        int writesSeen = 0;
        fs.beforeCall = [&](FsOp op, const Path& path) {
            if (op != FsOp::Write || path.find("quillmar-tmp") == std::string::npos) return;
            ++writesSeen;
            EXPECT_EQ(ModeOf(path), 0600u) << "readable by others while it is written";
            if (c.before.empty()) {
                FileInfo info;
                EXPECT_FALSE(realFs.Lstat(dst + "a", info) && info.type == FileType::Regular);
            } else {
                EXPECT_TRUE(ReadFile(dst + "a") == c.before) << "the final name is written before it is whole";
            }
        };
        c.act();
        fs.beforeCall = nullptr;

        EXPECT_GT(writesSeen, 1);
        EXPECT_TRUE(ReadFile(dst + "a") == body);
        EXPECT_EQ(ModeOf(dst + "a"), 0640u);
        EXPECT_EQ(GetMtime(dst + "a"), kOld);
        auto tree = test::ReadTree(dst);
        EXPECT_EQ(tree.size(), 1u) << "no temporary and no set-aside beside the target";
        // What else shares the old file keeps the old contents.
        if (Exists(tmp / "other-name")) {
            EXPECT_TRUE(ReadFile(tmp / "other-name") == shorter);
        }
        if (Exists(tmp / "pointed")) {
            EXPECT_TRUE(ReadFile(tmp / "pointed") == shorter);
        }
        if (std::string(c.what) == "larger target") {
            ASSERT_EQ(trash.trashed.size(), 1u);
            EXPECT_EQ(trash.trashed[0], dst + "a.Quillmar1");
        }
        // Every temporary was noted before it was made.
        EXPECT_NE(ReadFile(engine->leftovers.NotesPath()).find(dst + ".a.quillmar-tmp-1"), std::string::npos);
        for (const char* item : {"dst", "src", "other-name", "pointed"}) std::filesystem::remove_all(tmp / item);
        trash.trashed.clear();
    }
}

TEST_F(NewContentTest, AStopOrAFailureLeavesTheOldTargetAndNoTemporary) {
    const std::string body = Pattern(3 * kBlockSize, 6);
    const std::string old = Pattern(4 * kBlockSize, 7);
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "failure");
        WriteFile(src + "a", body);
        WriteFile(dst + "a", old);
        SetMtime(dst + "a", kNew);
        fs.Clear();
        if (stop) {
            fs.beforeCall = [&](FsOp op, const Path& path) {
                if (op == FsOp::Open && path.find("quillmar-tmp") != std::string::npos) state().stopRequested = true;
            };
        } else {
            fs.Add({FsOp::Write, ENOSPC, "quillmar-tmp", 2});
        }
        engine->actions.UpdateFile(src + "a", dst + "a", false);
        fs.beforeCall = nullptr;
        state().stopRequested = false;
        EXPECT_TRUE(ReadFile(dst + "a") == old);
        EXPECT_EQ(GetMtime(dst + "a"), kNew);
        EXPECT_EQ(test::ReadTree(dst).size(), 1u);
    }
}

TEST_F(NewContentTest, HolesStayHolesInANewCopy) {
    // 8 MiB with 4 KiB of data at the start and at the end: a copy that writes the holes out
    // takes all 8 MiB on the disk.
    const std::uint64_t size = 8u << 20;
    {
        WriteFile(src + "sparse", "");
        ASSERT_EQ(::truncate((src + "sparse").c_str(), static_cast<off_t>(size)), 0);
        std::string head = Pattern(4096, 8), tail = Pattern(4096, 9);
        FILE* f = std::fopen((src + "sparse").c_str(), "r+");
        std::fwrite(head.data(), 1, head.size(), f);
        std::fseek(f, static_cast<long>(size - tail.size()), SEEK_SET);
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }
    struct stat st;
    ASSERT_EQ(::stat((src + "sparse").c_str(), &st), 0);
    if (static_cast<std::uint64_t>(st.st_blocks) * 512 >= size) GTEST_SKIP() << "this file system keeps no holes";

    fs.copyBlockByBlock = false;  // the real copy, as a run makes it
    engine->actions.UpdateFile(src + "sparse", dst + "sparse", false);
    engine->shell.ShellCopy(src + "sparse", dst + "copied", kFlagsCopyMove);
    for (const char* name : {"sparse", "copied"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ReadFile(dst + name) == ReadFile(src + "sparse"));
        ASSERT_EQ(::stat((dst + name).c_str(), &st), 0);
        EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, size / 4) << "the holes were written out";
    }
}

}  // namespace
}  // namespace quillmar
