#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ActionLog.h"
#include "PosixFileSystem.h"
#include "TempTree.h"

namespace quillmar {
namespace {

TEST(PosixAppend, AddsToRegularFilesOnlyAndNeverWritesThroughALink) {
    test::TempDir tmp;
    test::MakeTree(tmp.path(), {{"log", "one\n"}, {"real", "kept"}, {"link@", "real"}, {"dir/", ""}});
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);
    PosixFileSystem fs;
    struct Case {
        std::string name;
        int error;  // 0: appended
        std::string after;
    };
    for (const Case& c : std::vector<Case>{{"log", 0, "one\ntwo\n"},
                                           {"new", 0, "two\n"},
                                           {"link", ELOOP, ""},
                                           {"fifo", ENXIO, ""},  // refused at once: no reader to wait for
                                           {"dir", EISDIR, ""}}) {
        SCOPED_TRACE(c.name);
        FsStatus s = fs.Append(tmp / c.name, "two\n", 4);
        EXPECT_EQ(s.error.value(), c.error) << s.Describe();
        if (c.error == 0) {
            EXPECT_EQ(test::ReadFile(tmp / c.name), c.after);
        }
    }
    EXPECT_EQ(test::ReadFile(tmp / "real"), "kept");
}

TEST(PosixAppend, TheLogGrowsByOneEntryAtATimeAndAReadOnlyLogStaysReadOnly) {
    test::TempDir tmp;
    PosixFileSystem fs;
    const std::string log = tmp / "state/Quillmar/Quillmar.log";
    ASSERT_TRUE(AppendToFile(fs, log, "start\r\n", false)) << "the missing folders are made";
    ASSERT_TRUE(AppendToFile(fs, log, "Copied: a\r\n", true));
    ASSERT_EQ(::chmod(log.c_str(), 0444), 0);
    ASSERT_TRUE(AppendToFile(fs, log, "Copied: b\r\n", true));
    EXPECT_EQ(test::ReadFile(log), "start\r\nCopied: a\r\nCopied: b\r\n");
    struct stat st;
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace
}  // namespace quillmar
