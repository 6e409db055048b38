// The run record on a real file: its notes are stored into the file mapped in memory, so they
// must be in the file when the process is killed, and a full disk must make the record broken
// (the run then says it cannot be undone) rather than kill the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include "BindfsMount.h"
#include "PosixFileSystem.h"
#include "RecordingFileSystem.h"
#include "RunRecord.h"
#include "TempTree.h"
#include "TmpfsMount.h"

namespace quillmar {
namespace {

// Enough renames to fill more than one of the record's 1 MiB windows.
constexpr int kRenames = 12000;

void NoteRenames(RunRecord& record, const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i);
        record.NoteRenamed(folder + "." + name + ".quillmar-tmp-1", folder + name, nullptr, "");
    }
}

TEST(RunRecordFile, NotesOfAKilledRunAreInItsRecordAndTheNextStartCompletesIt) {
    test::TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "state").c_str(), 0700), 0);
    const std::string logFile = tmp / "state/Quillmar.log";
    const std::string trees = tmp / "dst/";
    PosixFileSystem fs;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RunRecord record(fs);
        if (!record.Open(logFile, 1700000000).empty()) ::_exit(2);
        NoteRenames(record, trees, kRenames);
        ::raise(SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not open its record: " << status;

    const std::string folder = record::RecordsFolder(logFile);
    const std::vector<std::string> names = record::RecordNames(fs, folder);
    ASSERT_EQ(names.size(), 1u);
    record::Parsed killed;
    ASSERT_TRUE(record::ReadRecord(fs, folder + names[0], killed));
    EXPECT_FALSE(killed.complete);
    ASSERT_EQ(killed.entries.size(), static_cast<std::size_t>(kRenames));
    EXPECT_EQ(killed.entries.back().b, trees + "f" + std::to_string(kRenames - 1));
    EXPECT_TRUE(killed.entries.back().flag) << "a temporary renamed into place is a new item";

    RunRecord next(fs);
    next.KeepLeftBehindJournals(logFile);
    next.Close();
    record::Parsed completed;
    ASSERT_TRUE(record::ReadRecord(fs, folder + names[0], completed));
    EXPECT_TRUE(completed.complete);
    EXPECT_EQ(completed.entries.size(), static_cast<std::size_t>(kRenames));
    EXPECT_EQ(completed.finals.size(), static_cast<std::size_t>(kRenames));
    struct stat st {};
    ASSERT_EQ(::stat((folder + names[0]).c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), completed.validEnd) << "the record ends with its end mark";
}

TEST(RunRecordFile, AFullDiskMakesTheRecordBrokenAndTheRunGoesOn) {
    test::TempDir tmp;
    const std::string disk = tmp / "disk";
    ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
    // Smaller than one of the record's windows.
    test::TmpfsMount mounted(disk, "size=256k,mode=0700");
    if (!mounted.ok()) GTEST_SKIP() << "cannot mount a tmpfs here (" << mounted.why() << ")";
    const std::string logFile = disk + "/Quillmar.log";
    PosixFileSystem fs;
    RunRecord record(fs);
    ASSERT_EQ(record.Open(logFile, 1700000000), "");
    NoteRenames(record, tmp / "dst/", 4000);
    EXPECT_TRUE(record.broken());
    record.Close();
    EXPECT_TRUE(record.broken());

    const std::string folder = record::RecordsFolder(logFile);
    const std::vector<std::string> names = record::RecordNames(fs, folder);
    ASSERT_EQ(names.size(), 1u);
    record::Parsed parsed;
    ASSERT_TRUE(record::ReadRecord(fs, folder + names[0], parsed));
    EXPECT_GT(parsed.entries.size(), 0u) << "what fitted is kept";
    EXPECT_LT(parsed.entries.size(), 4000u);
}

// Where the renames noted in the one record beside logFile lead.
std::vector<std::string> RenamedTo(FileSystem& fs, const std::string& logFile) {
    const std::string folder = record::RecordsFolder(logFile);
    const std::vector<std::string> names = record::RecordNames(fs, folder);
    record::Parsed parsed;
    std::vector<std::string> out;
    EXPECT_EQ(names.size(), 1u);
    if (names.size() != 1 || !record::ReadRecord(fs, folder + names[0], parsed)) return {"(no record)"};
    for (const record::Entry& e : parsed.entries)
        if (e.kind == record::Kind::Renamed) out.push_back(e.b);
    return out;
}

// A copy whose name someone else took meanwhile is not renamed; the record must not take the
// item that stands there for one the run made (an undo would send it to the trash), while a
// move to another file system, which goes on by copying, keeps its note.
TEST(RunRecordFile, ARenameRefusedForATakenNameLeavesNoNote) {
    test::TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "state").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp / "dst").c_str(), 0755), 0);
    const std::string logFile = tmp / "state/Quillmar.log";
    const std::string dst = tmp / "dst/";
    test::WriteFile(dst + ".a.txt.quillmar-tmp-1", "ours");
    test::WriteFile(dst + "a.txt", "someone else's");
    test::WriteFile(dst + ".b.txt.quillmar-tmp-1", "ours too");
    PosixFileSystem real;
    RunRecord record(real);
    ASSERT_TRUE(record.Open(logFile, 1700000000).empty());
    RecordingFileSystem fs(real, record);
    FsStatus refused = fs.RenameNoReplace(dst + ".a.txt.quillmar-tmp-1", dst + "a.txt");
    EXPECT_EQ(refused.error, std::errc::file_exists);
    EXPECT_TRUE(fs.RenameNoReplace(dst + ".b.txt.quillmar-tmp-1", dst + "b.txt"));
    record.Close();

    const std::vector<std::string> renamedTo = RenamedTo(real, logFile);
    EXPECT_EQ(renamedTo, std::vector<std::string>{dst + "b.txt"});
    EXPECT_EQ(test::ReadFile(dst + "a.txt"), "someone else's");
}

// A temporary refused by another file system (a folder mounted below the target) was not put
// in place either: no note. A move there goes on by copying, and keeps its note.
TEST(RunRecordFile, ATemporaryRefusedByAnotherFileSystemLeavesNoNoteWhileAMoveKeepsIt) {
    test::TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "state").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp / "dst").c_str(), 0755), 0);
    const std::string other = tmp / "dst/other";
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    test::TmpfsMount mounted(other, "size=256k");
    if (!mounted.ok()) GTEST_SKIP() << "cannot mount a tmpfs here (" << mounted.why() << ")";
    const std::string logFile = tmp / "state/Quillmar.log";
    const std::string dst = tmp / "dst/";
    test::WriteFile(dst + ".a.txt.quillmar-tmp-1", "a copy");
    test::WriteFile(dst + "b.txt", "moved");
    PosixFileSystem real;
    RunRecord record(real);
    ASSERT_TRUE(record.Open(logFile, 1700000000).empty());
    RecordingFileSystem fs(real, record);
    EXPECT_EQ(fs.RenameNoReplace(dst + ".a.txt.quillmar-tmp-1", dst + "other/a.txt").error, std::errc::cross_device_link);
    EXPECT_EQ(fs.Rename(dst + "b.txt", dst + "other/b.txt").error, std::errc::cross_device_link);
    record.Close();

    const std::vector<std::string> renamedTo = RenamedTo(real, logFile);
    EXPECT_EQ(renamedTo, std::vector<std::string>{dst + "other/b.txt"});
}

// On a FUSE mount without RENAME_NOREPLACE a copy takes its final name as a second one, and its
// first name goes later. A kill between the two leaves both; the next start removes the first,
// and what its completed record notes of the copy must be what the mount's far side shows then,
// or an undo takes the copy for someone else's and leaves it.
TEST(RunRecordFile, ACopyKilledWithTwoNamesIsNotedAsTheNextStartLeavesIt) {
    test::TempDir tmp;
    test::BindfsMount mount(tmp / "lower/", tmp / "top/");
    if (!mount.ok()) GTEST_SKIP() << mount.why();
    ASSERT_EQ(::mkdir((tmp / "state").c_str(), 0700), 0);
    const std::string logFile = tmp / "state/Quillmar.log";
    const std::string temporary = mount.top() + ".a.txt.quillmar-tmp-1";
    const std::string placed = mount.top() + "a.txt";
    test::WriteFile(temporary, "a copy");
    PosixFileSystem real;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RunRecord record(real);
        if (!record.Open(logFile, 1700000000).empty()) ::_exit(2);
        RecordingFileSystem fs(real, record);
        bool kept = false;
        if (!fs.PlaceNoReplace(temporary, placed, kept) || !kept) ::_exit(3);
        ::raise(SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not place the copy as a second name: " << status;

    RunRecord next(real);
    next.KeepLeftBehindJournals(logFile);
    // What the leftovers' notes remove at the start.
    FileInfo info;
    if (real.Lstat(temporary, info)) {
        ASSERT_TRUE(real.Unlink(temporary));
    }
    next.Close();

    const std::string folder = record::RecordsFolder(logFile);
    const std::vector<std::string> names = record::RecordNames(real, folder);
    ASSERT_EQ(names.size(), 1u);
    record::Parsed completed;
    ASSERT_TRUE(record::ReadRecord(real, folder + names[0], completed));
    ASSERT_TRUE(completed.complete);
    ASSERT_TRUE(completed.finals.count(placed));
    struct statx far {};
    ASSERT_EQ(::statx(AT_FDCWD, placed.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &far), 0);
    EXPECT_EQ(far.stx_nlink, 1u);
    const std::int64_t ctimeNs = far.stx_ctime.tv_sec * 1000000000LL + far.stx_ctime.tv_nsec;
    EXPECT_EQ(completed.finals[placed].ctimeNs, ctimeNs) << "the record notes a change time the far side no longer has";
}

}  // namespace
}  // namespace quillmar
