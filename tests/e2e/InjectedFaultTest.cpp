// A few failing calls in the real program, injected by strace into the system calls on one path:
// the failure is named in the log and the program ends with 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

constexpr long long kSourceDate = 1600000000;

bool StraceWorks() {
    static const bool works = std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
    return works;
}

struct Cell {
    const char* what;
    int action;
    std::string path;    // below the test folder: the calls on it fail
    std::string calls;   // strace's syscall set
    std::string inject;  // ":error=EIO", ":error=ENOSPC:when=2", ...
    std::string entry;   // expected in the log; "@" stands for the test folder
    int status;
};

TEST(InjectedFault, FailingSystemCallsAreNamedAndEndTheProgramWith1) {
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
    const std::string renames = "rename,renameat,renameat2";
    const std::vector<Cell> cells = {
        {"a source that cannot be opened", 0, "src/a.txt", "openat", ":error=EIO",
         "Error: Cannot open @src/a.txt: Input/output error", 1},
        {"the second chunk write of an in-place update", 0, "dst/changed.bin", "pwrite64",
         ":error=ENOSPC:when=2",
         "Error: Cannot write @dst/changed.bin: No space left on device\r\nRestored: @dst/changed.bin", 1},
        {"a move whose rename is refused", 6, "src/a.txt", renames, ":error=EACCES",
         "Move Failed: @src/a.txt\r\nTo: @dst/a.txt", 1},
        {"an extra file that cannot go to the trash", 3, "dst/extra.txt", renames + ",unlink,unlinkat",
         ":error=EIO", "Delete Failed: @dst/extra.txt", 1},
        {"a copied file whose date cannot be set", 0, "dst/a.txt", "utimensat", ":error=EIO", "Copied: a.txt",
         0},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string changedOld = Pattern(4 * 51200, 1);
        std::string changedNew = changedOld;
        changedNew[10] ^= 1, changedNew[2 * 51200] ^= 1, changedNew[3 * 51200 + 7] ^= 1;
        MakeTree(tmp.path(), {{"src/a.txt", "alpha"},
                              {"src/changed.bin", changedNew},
                              {"dst/changed.bin", changedOld},
                              {"dst/extra.txt", "extra"}});
        SetMtime(tmp / "src/a.txt", kSourceDate);
        SetMtime(tmp / "src/changed.bin", kSourceDate);
        SetMtime(tmp / "dst/changed.bin", kSourceDate - 100);
        WriteFile(tmp / "config/Quillmar/Quillmar.conf", "[MRU]\nCount=1\nSource1=" + tmp / "src/" +
                                                             "\nTarget1=" + tmp / "dst/" +
                                                             "\nAction1=" + std::to_string(c.action) + "\n");
        std::vector<std::string> strace = {"strace",
                                           "-f",
                                           "-qq",
                                           "-o",
                                           "/dev/null",
                                           "-P",
                                           tmp / c.path,
                                           // Changes below the pair's folders name the item
                                           // relative to its folder's handle.
                                           "-P",
                                           c.path.substr(c.path.rfind('/') + 1),
                                           "-e",
                                           "trace=" + c.calls,
                                           "-e",
                                           "inject=" + c.calls + c.inject};
        ProgramResult r = FinishProgram(StartQuillmar({"--runall", "--hide"},
                                                      {{"XDG_CONFIG_HOME", tmp / "config"},
                                                       {"XDG_STATE_HOME", tmp / "state"},
                                                       {"XDG_DATA_HOME", tmp / "data"}},
                                                      strace));
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string log = ReadFile(tmp / "state/Quillmar/Quillmar.log");
        std::string want = c.entry;
        for (std::size_t at = want.find('@'); at != std::string::npos; at = want.find('@', at))
            want.replace(at, 1, tmp.path());
        EXPECT_NE(log.find(want + "\r\n"), std::string::npos) << log;
        if (c.path == "dst/changed.bin") {
            EXPECT_TRUE(ReadFile(tmp / "dst/changed.bin") == changedOld) << "rolled back";
        }
        EXPECT_EQ(ReadFile(tmp / "src/a.txt"), "alpha");
    }
}

// The kernel copy refused part-way through a new file (as between some file systems): the rest
// of that step goes through the plain read-and-write copy, the next step through the kernel
// again, and the file comes out whole.
TEST(InjectedFault, KernelCopyRefusedMidFileFallsBackWithoutLosingBytes) {
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
    TempDir tmp;
    const std::string big = Pattern(2 * 8192000 + 17, 3);
    MakeTree(tmp.path(), {{"src/big.bin", big}, {"dst/", ""}});
    SetMtime(tmp / "src/big.bin", kSourceDate);
    WriteFile(tmp / "config/Quillmar/Quillmar.conf",
              "[MRU]\nCount=1\nSource1=" + tmp / "src/" + "\nTarget1=" + tmp / "dst/" + "\nAction1=0\n");
    std::vector<std::string> strace = {"strace", "-f", "-qq", "-o", "/dev/null", "-P", tmp / "src/big.bin",
                                       "-e", "trace=copy_file_range", "-e",
                                       "inject=copy_file_range:error=EXDEV:when=2"};
    ProgramResult r = FinishProgram(StartQuillmar({"--runall", "--hide"},
                                                  {{"XDG_CONFIG_HOME", tmp / "config"},
                                                   {"XDG_STATE_HOME", tmp / "state"},
                                                   {"XDG_DATA_HOME", tmp / "data"}},
                                                  strace));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFile(tmp / "dst/big.bin") == big) << "the copy differs from its source";
    EXPECT_EQ(GetMtime(tmp / "dst/big.bin"), kSourceDate);
}

}  // namespace
}  // namespace quillmar::test
