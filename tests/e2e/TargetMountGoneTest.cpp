// A target on a FUSE or network mount that goes away in the middle of a run (unmounted, the
// share dropped): the run says so and ends with 1, makes nothing on the disk below the mount
// point (a folder there would keep the mount from coming back, and the rest of the run would go
// there), and once the mount is back the next run removes what the copiers left in the target
// and brings it up to date.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "BindfsMount.h"
#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

// The files below root, and the names of the program's temporaries among all items there.
std::size_t CountFiles(const std::string& root, std::vector<std::string>* temporaries = nullptr) {
    std::size_t files = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error)) ++files;
        const std::string name = it->path().filename().string();
        if (temporaries && name.find(".quillmar-tmp-") != std::string::npos) temporaries->push_back(name);
    }
    return files;
}

TEST(TargetMountGone, TheRunFailsMakesNothingBelowTheMountAndTheNextRunSettlesTheRest) {
    TempDir tmp;
    BindfsMount mount(tmp / "lower/", tmp / "top/");
    if (!mount.ok()) GTEST_SKIP() << mount.why();
    const std::string src = tmp / "src/";
    const std::string dst = mount.top() + "pair/";
    const std::string lowerDst = mount.lower() + "pair/";
    std::vector<TreeItem> tree;
    for (int i = 0; i < 1500; ++i)
        tree.push_back({"src/d" + std::to_string(i % 30) + "/f" + std::to_string(i), Pattern(500 + i, i)});
    tree.push_back({"state/", ""});
    tree.push_back({"data/", ""});
    MakeTree(tmp.path(), tree);
    std::filesystem::create_directory(dst);
    const std::map<std::string, std::string> sources = ReadTree(src);
    WriteFile(tmp / "config/Quillmar/Quillmar.conf",
              "[MRU]\nCount=1\nSource1=" + src + "\nTarget1=" + dst + "\nAction1=0\n");
    const std::map<std::string, std::string> environment = {{"XDG_CONFIG_HOME", tmp / "config"},
                                                            {"XDG_STATE_HOME", tmp / "state"},
                                                            {"XDG_DATA_HOME", tmp / "data"},
                                                            {"QUILLMAR_WORKERS", "8"}};

    StartedProgram run = StartQuillmar({"--runall", "--hide"}, environment);
    ASSERT_GT(run.pid, 0);
    // Gone once the copies are well under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CountFiles(lowerDst) < 100 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    mount.Detach();
    const ProgramResult gone = FinishProgram(run);
    EXPECT_EQ(gone.status, 1) << gone.err;
    EXPECT_LT(CountFiles(lowerDst), sources.size()) << "the run was over before its mount went";
    EXPECT_EQ(ReadTree(mount.top()), (std::map<std::string, std::string>{})) << "made below the mount point";

    std::filesystem::remove_all(mount.top() + "pair");  // so that it can be mounted again
    ASSERT_TRUE(mount.Remount());
    const ProgramResult next = RunQuillmar({"--runall", "--hide"}, environment);
    EXPECT_EQ(next.status, 0) << next.err << ReadFile(tmp / "state/Quillmar/Quillmar.log");
    std::vector<std::string> temporaries;
    (void)CountFiles(lowerDst, &temporaries);
    EXPECT_EQ(temporaries, std::vector<std::string>{});
    EXPECT_TRUE(ReadTree(lowerDst) == sources) << "the target is not the source";
}

}  // namespace
}  // namespace quillmar::test
