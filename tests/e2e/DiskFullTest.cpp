// A real full disk: a Publish of about 30 MB onto a 10 MB tmpfs. The files that do not fit are
// logged ("Error: ... No space left on device"), the program ends with 1, and no target file
// has its source's date unless it has all of its bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "ProgramRun.h"
#include "TempTree.h"
#include "TmpfsMount.h"

namespace quillmar::test {
namespace {

constexpr long long kSourceDate = 1600000000;

TEST(DiskFull, APublishThatDoesNotFitIsLoggedEndsWith1AndDatesNoPartialFile) {
    TempDir tmp;
    TmpfsMount disk(tmp / "small", "size=10m");
    if (!disk.ok()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.why() << ")";

    // An existing target that is updated in place (it needs no new space), and six new files of
    // 5 MB each.
    std::string changedOld = Pattern(1 << 20, 1), changedNew = changedOld;
    changedNew[300000] ^= 0x5A;
    WriteFile(tmp / "small/dst/changed.bin", changedOld);
    SetMtime(tmp / "small/dst/changed.bin", kSourceDate - 100);
    WriteFile(tmp / "src/changed.bin", changedNew);
    for (int i = 0; i < 6; ++i)
        WriteFile(tmp / "src/part" + std::to_string(i) + ".bin", Pattern(5 << 20, i + 2));
    for (const auto& [name, content] : ReadTree(tmp / "src")) SetMtime(tmp / "src/" + name, kSourceDate);
    WriteFile(tmp / "config/Quillmar/Quillmar.conf", "[MRU]\nCount=1\nSource1=" + tmp / "src/" +
                                                         "\nTarget1=" + tmp / "small/dst/" + "\nAction1=0\n");

    ProgramResult r = RunQuillmar({"--runall", "--hide"}, {{"XDG_CONFIG_HOME", tmp / "config"},
                                                           {"XDG_STATE_HOME", tmp / "state"},
                                                           {"XDG_DATA_HOME", tmp / "data"}});

    EXPECT_EQ(r.status, 1) << r.err;
    std::string log = ReadFile(tmp / "state/Quillmar/Quillmar.log");
    EXPECT_NE(log.find("Error: Cannot write " + tmp / "small/dst/part"), std::string::npos) << log;
    EXPECT_NE(log.find("No space left on device\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Updated: changed.bin\r\n"), std::string::npos) << log;
    int complete = 0;
    for (const auto& [name, content] : ReadTree(tmp / "small/dst")) {
        SCOPED_TRACE(name);
        std::string source = ReadFile(tmp / "src/" + name);
        if (GetMtime(tmp / "small/dst/" + name) == kSourceDate) {
            EXPECT_TRUE(content == source) << "dated like its source, so it must be whole";
            ++complete;
        } else {
            EXPECT_FALSE(content == source && !content.empty()) << "whole, so it should have been dated";
        }
        EXPECT_EQ(name.find(".Quillmar"), std::string::npos) << "no half copies left behind";
    }
    EXPECT_GE(complete, 2) << "what fits is copied";
    EXPECT_EQ(ReadFile(tmp / "small/dst/changed.bin"), changedNew);
}

// A full disk is a fault that passes: Refresh's extras stay where they are, each with a
// "Delete Failed: " entry, and none is deleted for good because its trash could not be written.
TEST(DiskFull, RefreshOnAFullDiskDeletesNothingForGood) {
    TempDir tmp;
    TmpfsMount disk(tmp / "small", "size=1m");
    if (!disk.ok()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.why() << ")";
    MakeTree(tmp.path(), {{"src/keep.txt", "kept"}});
    WriteFile(tmp / "small/dst/keep.txt", "kept");
    for (const char* p : {"src/keep.txt", "small/dst/keep.txt"}) SetMtime(tmp / p, kSourceDate);
    for (int i = 0; i < 5; ++i) WriteFile(tmp / "small/dst/extra" + std::to_string(i) + ".txt", "extra");
    // Fill what is left of the disk.
    {
        std::FILE* filler = std::fopen((tmp / "small/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    WriteFile(tmp / "config/Quillmar/Quillmar.conf", "[MRU]\nCount=1\nSource1=" + tmp / "src/" +
                                                         "\nTarget1=" + tmp / "small/dst/" + "\nAction1=3\n");

    ProgramResult r = RunQuillmar({"--runall", "--hide"}, {{"XDG_CONFIG_HOME", tmp / "config"},
                                                           {"XDG_STATE_HOME", tmp / "state"},
                                                           {"XDG_DATA_HOME", tmp / "data"}});

    EXPECT_EQ(r.status, 1) << r.err;
    std::string log = ReadFile(tmp / "state/Quillmar/Quillmar.log");
    for (int i = 0; i < 5; ++i) {
        std::string extra = tmp / "small/dst/extra" + std::to_string(i) + ".txt";
        EXPECT_EQ(ReadFile(extra), "extra");
        EXPECT_NE(log.find("Delete Failed: " + extra + "\r\n"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("Deleted"), std::string::npos) << log;
    EXPECT_EQ(r.err.find("deleted for good"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quillmar::test
