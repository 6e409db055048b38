// The removal pass with its trash moves prepared by a worker ahead of the loop: the log, the
// counters, the trees and the order of the moves are those of a pass without workers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "PairRunFixture.h"

namespace quillmar {
namespace {

std::string Normalized(std::string text, const std::string& folder) {
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 2))
        text.replace(at, folder.size(), "R/");
    return text;
}

TEST(RemovalAhead, PreparedMovesLeaveWhatAPassWithoutWorkersLeaves) {
    test::PairRunFixture f;
    f.trash.preparesAhead = true;
    f.state().allowMassRemoval = true;
    struct Variant {
        const char* name;
        int workers;
        std::string log, counters, trashed;
        std::map<std::string, std::string> tree;
    };
    Variant variants[] = {{"serial", 1, {}, {}, {}, {}}, {"eight", 8, {}, {}, {}, {}}};
    for (Variant& v : variants) {
        const std::string folder = f.root + v.name + "/";
        std::vector<test::TreeItem> tree = {{"src/keep.txt", "k"},      {"src/sub/keep2", "k2"},
                                                   {"src/blocked/in", "i"},    {"dst/keep.txt", "k"},
                                                   {"dst/sub/keep2", "k2"},    {"dst/blocked", "a file"},
                                                   {"dst/ro.txt", "read-only"}, {"dst/link@", "keep.txt"},
                                                   {"dst/gone/a", "a"},        {"dst/gone/b", "b"},
                                                   {"dst/sub/x", "x"},         {"src/wide/kept", "w"},
                                                   {"dst/wide/kept", "w"}};
        for (int k = 0; k < 300; ++k) tree.push_back({"dst/wide/x" + std::to_string(1000 + k), std::to_string(k)});
        test::MakeTree(folder, tree);
        ASSERT_EQ(::chmod((folder + "dst/ro.txt").c_str(), 0444), 0);
        const std::size_t trashedBefore = f.trash.trashed.size();
        f.state().workers = v.workers;
        f.Run(SyncAction::Refresh, folder + "src/", folder + "dst/");
        v.log = Normalized(f.Log(), folder);
        v.counters = "deleted " + std::to_string(f.state().deletedCount) + " errors " +
                     std::to_string(f.state().failedEntries - f.state().failedAtRunStart);
        for (std::size_t i = trashedBefore; i < f.trash.trashed.size(); ++i)
            v.trashed += Normalized(f.trash.trashed[i], folder) + "\n";
        v.tree = test::ReadTree(folder);
    }
    EXPECT_EQ(variants[1].log, variants[0].log);
    EXPECT_EQ(variants[1].counters, variants[0].counters);
    EXPECT_EQ(variants[1].trashed, variants[0].trashed);
    EXPECT_EQ(variants[1].tree, variants[0].tree);
    EXPECT_EQ(variants[0].tree.count("dst/ro.txt"), 1u) << "a read-only extra stays";
    EXPECT_EQ(variants[0].tree.count("dst/wide/x1000"), 0u);
    // Extras were prepared ahead (how many depends on how the threads ran), and every
    // preparation was used or dropped.
    EXPECT_GT(f.trash.used.load(), 0) << "prepared " << f.trash.prepared.load() << " dropped " << f.trash.dropped.load();
    EXPECT_EQ(f.trash.used.load() + f.trash.dropped.load(), f.trash.prepared.load());
}

}  // namespace
}  // namespace quillmar
