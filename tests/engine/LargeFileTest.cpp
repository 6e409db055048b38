// Files beyond 4 GiB: positions and sizes must not wrap at 32 bits, and an update must rewrite
// only the chunks that changed. The fast run keeps the two 5 GiB files in memory (sparse: only
// the written bytes are stored); the slow one makes them as sparse files on the disk, so the
// platform's own 64-bit reads and writes are covered too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "EngineFixture.h"
#include "FileActions.h"

namespace quillmar {
namespace {

constexpr std::uint64_t kFiveGiB = 5ull << 30;

enum class Where { Memory, Disk };

// A file of `size` bytes with nothing written: all zeros, and sparse on the disk.
void MakeSparse(FileSystem& fs, const std::string& path, std::uint64_t size) {
    std::unique_ptr<File> file;
    ASSERT_TRUE(fs.OpenWrite(path, true, false, file)) << path;
    ASSERT_TRUE(file->Truncate(size));
    ASSERT_TRUE(file->Close());
}

void WriteAt(FileSystem& fs, const std::string& path, std::uint64_t offset, const std::string& bytes) {
    std::unique_ptr<File> file;
    ASSERT_TRUE(fs.OpenWrite(path, false, false, file)) << path;
    ASSERT_TRUE(file->WriteAt(offset, bytes.data(), bytes.size()));
    ASSERT_TRUE(file->Close());
}

std::string ReadAt(FileSystem& fs, const std::string& path, std::uint64_t offset, std::size_t n) {
    std::unique_ptr<File> file;
    if (!fs.OpenRead(path, file)) return {};
    std::string out(n, '\0');
    std::size_t got = 0;
    if (!file->ReadAt(offset, out.data(), n, got)) got = 0;
    out.resize(got);
    return out;
}

// Two equal 5 GiB files; then the source changes across the 4 GiB mark (one chunk holds both
// sides of it) and in its last, shorter chunk. The update writes exactly those two chunks.
void UpdateAboveFourGiB(Where where) {
    test::EngineFixture f;
    const std::string src = f.tmp / "big.bin", dst = f.tmp / "copy/big.bin";
    test::MakeTree(f.tmp.path(), {{"copy/", ""}});
    if (where == Where::Memory) {
        f.memory.Keep(src);
        f.memory.Keep(dst);
    }
    // Made and read below the fault layer, so only the update's own writes are counted.
    FileSystem& files = f.memory;
    MakeSparse(files, src, kFiveGiB);
    MakeSparse(files, dst, kFiveGiB);

    const std::uint64_t fourGiB = 1ull << 32;
    const std::uint64_t acrossChunk = fourGiB / kChunkSize;  // holds bytes on both sides of 4 GiB
    const std::uint64_t lastChunk = kFiveGiB / kChunkSize;
    const std::uint64_t lastLength = kFiveGiB - lastChunk * kChunkSize;
    ASSERT_LT(acrossChunk * kChunkSize, fourGiB);
    ASSERT_GT((acrossChunk + 1) * kChunkSize, fourGiB);
    ASSERT_GT(lastLength, 0u);
    WriteAt(files, src, fourGiB - 8, "across the four GiB mark");
    WriteAt(files, src, kFiveGiB - 5, "tail!");
    ASSERT_TRUE(files.SetTimes(src, 1700000500, 1700000500));
    ASSERT_TRUE(files.SetTimes(dst, 1700000000, 1700000000));

    f.state().sourceFolder = f.tmp.path();
    f.state().targetFolder = f.tmp / "copy/";
    f.engine->actions.UpdateFile(src, dst, false);

    // Only the target's bytes count: the log and the journal of old bytes go elsewhere.
    EXPECT_EQ(f.fs.bytesWrittenTo[dst], kChunkSize + lastLength);
    EXPECT_EQ(f.state().writtenCount, 1);
    EXPECT_EQ(f.state().writtenBytes, static_cast<double>(kChunkSize + lastLength));
    FileInfo info;
    ASSERT_TRUE(files.Lstat(dst, info));
    EXPECT_EQ(info.size, kFiveGiB);
    EXPECT_EQ(info.mtime, 1700000500);
    for (std::uint64_t chunk : {acrossChunk - 1, acrossChunk, acrossChunk + 1, lastChunk - 1, lastChunk}) {
        EXPECT_TRUE(ReadAt(files, dst, chunk * kChunkSize, kChunkSize) ==
                    ReadAt(files, src, chunk * kChunkSize, kChunkSize))
            << "chunk " << chunk;
    }
    EXPECT_EQ(ReadAt(files, dst, fourGiB - 8, 24), "across the four GiB mark");
    EXPECT_EQ(ReadAt(files, dst, kFiveGiB - 5, 10), "tail!");
    // Nothing landed where a position cut to 32 bits would have put it.
    const std::uint64_t wrapped = (lastChunk * kChunkSize) & 0xffffffffu;
    const std::string there = ReadAt(files, dst, wrapped, lastLength);
    EXPECT_EQ(std::count(there.begin(), there.end(), '\0'), static_cast<std::ptrdiff_t>(lastLength));
    EXPECT_NE(f.Log().find("Updated: big.bin\r\n"), std::string::npos) << f.Log();
}

TEST(LargeFile, UpdateRewritesOnlyTheChangedChunksAboveFourGiB) { UpdateAboveFourGiB(Where::Memory); }

TEST(SlowLargeFile, TheSameUpdateOfSparseFilesOnTheDisk) { UpdateAboveFourGiB(Where::Disk); }

}  // namespace
}  // namespace quillmar
