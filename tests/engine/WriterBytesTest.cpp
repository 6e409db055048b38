// Every way the engine writes a file's contents, over sizes around the step of the kernel copy:
// the bytes, the permission bits and the date at the end. The copies run through the real
// copy_file_range, so a copy that reads from the wrong offset or stops one step short shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "FileActions.h"
#include "RunPair.h"

namespace quillmar {
namespace {

using test::EngineFixture;

constexpr long long kSourceDate = 1700000000;
constexpr long long kOlderDate = 1600000000;

struct Writer {
    std::string label;
    // Leaves src/f and, where the writer needs it, an old dst/f (or link); size is the source's.
    std::function<void(EngineFixture&, const std::string& src, const std::string& dst, std::size_t size)> before;
    // Writes dst/f from src/f (or src/f from dst/f for the Sync restore, which swaps them).
    std::function<void(EngineFixture&, const std::string& src, const std::string& dst)> write;
    bool reverse = false;  // the file goes from dst to src
};

void PrintTo(const Writer& w, std::ostream* os) { *os << w.label; }

void Source(const std::string& path, std::size_t size, unsigned seed) {
    test::WriteFile(path, test::Pattern(size, seed));
    ::chmod(path.c_str(), 0640);
    test::SetMtime(path, kSourceDate);
}

void Old(const std::string& path, std::size_t size) {
    test::WriteFile(path, test::Pattern(size, 99));
    test::SetMtime(path, kOlderDate);
}

void Update(EngineFixture& f, const std::string& src, const std::string& dst) {
    f.state().sourceFolder = src;
    f.state().targetFolder = dst;
    f.engine->actions.UpdateFile(src + "f", dst + "f", false);
}

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"NewFile", [](EngineFixture&, auto& src, auto&, std::size_t n) { Source(src + "f", n, 1); }, Update},
        {"LargerTarget",
         [](EngineFixture&, auto& src, auto& dst, std::size_t n) {
             Source(src + "f", n, 2);
             Old(dst + "f", n + 70000);
         },
         Update},
        {"InPlace",
         [](EngineFixture&, auto& src, auto& dst, std::size_t n) {
             Source(src + "f", n, 3);
             Old(dst + "f", n / 2);
         },
         Update},
        {"HardLinkedTarget",
         [](EngineFixture&, auto& src, auto& dst, std::size_t n) {
             Source(src + "f", n, 4);
             Old(dst + "f", n);
             ASSERT_EQ(::link((dst + "f").c_str(), (dst + "other").c_str()), 0);
         },
         Update},
        {"LinkInTheWay",
         [](EngineFixture&, auto& src, auto& dst, std::size_t n) {
             Source(src + "f", n, 5);
             ASSERT_EQ(::symlink("elsewhere", (dst + "f").c_str()), 0);
         },
         Update},
        {"CopyAction", [](EngineFixture&, auto& src, auto&, std::size_t n) { Source(src + "f", n, 6); },
         [](EngineFixture& f, auto& src, auto& dst) {
             f.engine->actions.DoAction(src + "f", dst + "f", false, SyncAction::Copy);
         }},
        // A rename that the kernel refuses across file systems: the move copies, then removes.
        {"MoveAcrossFileSystems",
         [](EngineFixture& f, auto& src, auto&, std::size_t n) {
             Source(src + "f", n, 7);
             f.fs.Add({FsOp::Rename, EXDEV, "/src/f", 0});
         },
         [](EngineFixture& f, auto& src, auto& dst) {
             f.engine->actions.DoAction(src + "f", dst + "f", false, SyncAction::Move);
         }},
        {"SyncRestore", [](EngineFixture&, auto&, auto& dst, std::size_t n) { Source(dst + "f", n, 8); },
         [](EngineFixture& f, auto& src, auto& dst) { test::RunPair(f, SyncAction::Sync, src, dst, false); },
         true},
    };
    return writers;
}

const std::vector<std::size_t> kSizes = {0, 1, kCopyStep - 1, kCopyStep, kCopyStep + 1, 2 * kCopyStep + 17};

class WriterBytes : public ::testing::TestWithParam<Writer> {};

TEST_P(WriterBytes, WritesEveryByteWithTheSourcesModeAndDate) {
    const Writer& w = GetParam();
    for (std::size_t size : kSizes) {
        SCOPED_TRACE(w.label + ", " + std::to_string(size) + " bytes");
        EngineFixture f;
        const std::string src = f.tmp / "src/", dst = f.tmp / "dst/";
        test::MakeTree(f.tmp.path(), {{"src/", ""}, {"dst/", ""}});
        f.inputs.updateByDate = 0;
        w.before(f, src, dst, size);
        const std::string from = (w.reverse ? dst : src) + "f", to = (w.reverse ? src : dst) + "f";
        const std::string want = test::ReadFile(from);

        w.write(f, src, dst);

        EXPECT_TRUE(test::FailureLines(f).empty()) << f.Log();
        struct stat st {};
        ASSERT_EQ(::lstat(to.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        std::string got = test::ReadFile(to);
        ASSERT_EQ(got.size(), want.size());
        std::size_t at = 0;
        while (at < got.size() && got[at] == want[at]) ++at;
        EXPECT_EQ(at, want.size()) << "first wrong byte";
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_mtime, kSourceDate);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterBytes, ::testing::ValuesIn(Writers()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace quillmar
