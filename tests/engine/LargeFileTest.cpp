// Files beyond 4 GiB: positions and sizes must not wrap at 32 bits, and an update must rewrite
// only the chunks that changed. The files are sparse, so they cost no disk space.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "EngineFixture.h"
#include "FileActions.h"

namespace quillmar {
namespace {

constexpr std::uint64_t kFiveGiB = 5ull << 30;

void MakeSparse(const std::string& path, std::uint64_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

void WriteAt(const std::string& path, std::uint64_t offset, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string ReadAt(const std::string& path, std::uint64_t offset, std::size_t n) {
    std::string out(n, '\0');
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    ssize_t got = ::pread(fd, out.data(), n, static_cast<off_t>(offset));
    ::close(fd);
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return out;
}

std::uint64_t SizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Two equal sparse 5 GiB files; then the source changes across the 4 GiB mark (one chunk holds
// both sides of it) and in its last, shorter chunk. The update writes exactly those two chunks.
TEST(LargeFile, UpdateRewritesOnlyTheChangedChunksAboveFourGiB) {
    test::EngineFixture f;
    const std::string src = f.tmp / "big.bin", dst = f.tmp / "copy/big.bin";
    test::MakeTree(f.tmp.path(), {{"copy/", ""}});
    MakeSparse(src, kFiveGiB);
    MakeSparse(dst, kFiveGiB);

    const std::uint64_t fourGiB = 1ull << 32;
    const std::uint64_t acrossChunk = fourGiB / kChunkSize;  // holds bytes on both sides of 4 GiB
    const std::uint64_t lastChunk = kFiveGiB / kChunkSize;
    const std::uint64_t lastLength = kFiveGiB - lastChunk * kChunkSize;
    ASSERT_LT(acrossChunk * kChunkSize, fourGiB);
    ASSERT_GT((acrossChunk + 1) * kChunkSize, fourGiB);
    ASSERT_GT(lastLength, 0u);
    WriteAt(src, fourGiB - 8, "across the four GiB mark");
    WriteAt(src, kFiveGiB - 5, "tail!");
    test::SetMtime(src, 1700000500);
    test::SetMtime(dst, 1700000000);

    f.state().sourceFolder = f.tmp.path();
    f.state().targetFolder = f.tmp / "copy/";
    f.engine->actions.UpdateFile(src, dst, false);

    // Only the target's bytes count: the log and the journal of old bytes go elsewhere.
    EXPECT_EQ(f.fs.bytesWrittenTo[dst], kChunkSize + lastLength);
    EXPECT_EQ(f.state().writtenCount, 1);
    EXPECT_EQ(f.state().writtenBytes, static_cast<double>(kChunkSize + lastLength));
    EXPECT_EQ(SizeOf(dst), kFiveGiB);
    for (std::uint64_t chunk : {acrossChunk - 1, acrossChunk, acrossChunk + 1, lastChunk - 1, lastChunk}) {
        std::string want = ReadAt(src, chunk * kChunkSize, kChunkSize);
        EXPECT_EQ(ReadAt(dst, chunk * kChunkSize, kChunkSize), want) << "chunk " << chunk;
    }
    EXPECT_EQ(ReadAt(dst, fourGiB - 8, 24), "across the four GiB mark");
    EXPECT_EQ(ReadAt(dst, kFiveGiB - 5, 10), "tail!");
    EXPECT_EQ(test::GetMtime(dst), 1700000500);
    EXPECT_NE(f.Log().find("Updated: big.bin\r\n"), std::string::npos) << f.Log();
}

}  // namespace
}  // namespace quillmar
