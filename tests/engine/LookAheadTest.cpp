// The workers that read folders ahead of a listing and lstat a pass's entries ahead of its main
// loop change nothing a run shows or leaves: the same random trees (with unreadable folders,
// and a folder swapped for a link while the tree is listed) give the same log, counters,
// display and trees with no workers, one and eight; and an entry that changes between the
// look-ahead and its turn is handled as a run without workers handles it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LookAhead.h"
#include "PairRunFixture.h"
#include "RandomTree.h"
#include "RunPair.h"

namespace quillmar {
namespace {

using test::Item;
using test::PairRunFixture;
using test::Seen;

// The log with the variant's folder written as "R/", so runs in two folders compare.
std::string Normalized(std::string text, const std::string& folder) {
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 2))
        text.replace(at, folder.size(), "R/");
    return text;
}

// What one run shows: its log, its counters, the file counts it displayed and the lines
// of its preview list.
struct Outcome {
    std::string log;
    std::string counters;
    std::vector<std::string> totals;
    std::vector<std::string> checked;
};

Outcome RunOnce(PairRunFixture& f, SyncAction action, const std::string& folder, const std::string& name,
                bool preview) {
    f.view.history.clear();
    const std::size_t lists = f.preview.created.size();
    f.Run(action, folder + "src" + name, folder + "dst" + name, preview);
    RunState& s = f.state();
    Outcome o;
    o.log = Normalized(f.Log(), folder);
    o.counters = "written " + std::to_string(s.writtenCount) + " deleted " + std::to_string(s.deletedCount) +
                 " bytes " + std::to_string(s.writtenBytes) + " skipped " + std::to_string(s.skippedBytes) +
                 " errors " + std::to_string(s.failedEntries - s.failedAtRunStart);
    o.totals = f.view.history[Label::TotalFiles];
    if (preview && f.preview.created.size() > lists) {
        for (const std::string& line : f.CheckedLines()) o.checked.push_back(Normalized(line, folder));
    }
    return o;
}

// A folder of many files, so that one folder's files fill several of the workers' batches.
void WideFolder(test::TreeMaker& maker, std::vector<Item>& source, std::vector<Item>& target) {
    source.push_back({"wide/", Item::Folder, "", 0755, test::kBase});
    target.push_back({"wide/", Item::Folder, "", 0755, test::kBase});
    for (int k = 0; k < 300; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "wide/f%03d", k);
        Item s{name, Item::File, maker.Bytes(), 0644, maker.Date()};
        source.push_back(s);
        const int roll = maker.Below(10);
        if (roll < 6) {
            target.push_back(s);  // up to date
        } else if (roll < 8) {
            target.push_back({name, Item::File, maker.Bytes(), 0644, s.mtime - 1});
        } else if (roll < 9) {
            target.push_back({name, Item::File, s.content, 0600, s.mtime});  // other mode
        }
    }
}

struct Variant {
    const char* name;
    bool lookAhead;
    int workers;
};
const Variant kVariants[] = {{"serial", false, 1}, {"one", true, 1}, {"eight", true, 8}};

// Puts a link to the folder's own new name ("d.old") where the folder was: the same folder, now
// behind a link.
void SwapForLinkToItself(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string name = folder.substr(folder.rfind('/') + 1);
    ASSERT_EQ(::rename(folder.c_str(), (folder + ".old").c_str()), 0) << folder;
    ASSERT_EQ(::symlink((name + ".old").c_str(), folder.c_str()), 0) << folder;
    const struct timespec times[2] = {{test::kBase, 0}, {test::kBase, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// While a source tree is listed the first time, the first folder two levels down has its
// parent swapped for a link when its own turn comes, and the next folder the walk comes to is
// itself swapped for one: both were read ahead (and found through the folders as they were).
class SwapsWhileListed {
public:
    void Arm(const std::string& source) {
        m_source = source;
        m_step = 0;
        m_listings = 0;
        done.clear();
    }
    void operator()(const std::string& folder) {
        if (folder == m_source) ++m_listings;
        if (m_step >= 2 || folder.size() <= m_source.size() || !folder.starts_with(m_source)) return;
        const std::string below = folder.substr(m_source.size());
        if (m_step == 0 && std::count(below.begin(), below.end(), '/') >= 2) {
            SwapForLinkToItself(folder.substr(0, folder.rfind('/', folder.size() - 2) + 1));
            m_step = 1;
        } else if (m_step == 1) {
            SwapForLinkToItself(folder);
            m_step = 2;
        } else {
            return;
        }
        done += "listing " + std::to_string(m_listings) + ": at " + below + "\n";
    }
    std::string done;  // where the swaps were made, so that variants compare

private:
    std::string m_source;
    int m_step = 2;
    int m_listings = 0;
};

void RunsAgree(SyncAction action, int updateByDate, unsigned seed) {
    constexpr int kCases = 30;
    test::TreeMaker maker(seed);
    PairRunFixture f("/dev/shm");
    f.inputs.updateByDate = updateByDate;
    int batchesUsed = 0;
    LookAheadSeams& seams = f.engine->context().lookAheadSeams;
    seams.beforeUse = [&](std::size_t, std::size_t) { ++batchesUsed; };
    // tmpfs dates changes to the nanosecond: a reading ahead is used as soon as the folder's
    // last change lies before it.
    seams.folderSettledNs = 0;
    SwapsWhileListed swaps;
    seams.beforeFolder = [&swaps](const std::string& folder) { swaps(folder); };
    // Every folder named "D" cannot be read, on the workers as on the main loop.
    f.fs.Add({FsOp::List, EACCES, "/D/", 0});
    std::map<std::string, int> mainReads;  // folders the main loop read itself, by variant
    for (const Variant& v : kVariants) {
        const std::string folder = f.root + v.name + "/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((folder + "src").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((folder + "dst").c_str(), 0755), 0);
    }
    for (int n = 0; n < kCases; ++n) {
        std::vector<Item> source;
        maker.Source("", 0, source);
        std::vector<Item> target = maker.Target(source, true);
        if (n == 0) WideFolder(maker, source, target);
        const std::string name = "/c" + std::to_string(n) + "/";
        for (const Variant& v : kVariants) {
            test::Make(f.root + v.name + "/src" + name, source);
            test::Make(f.root + v.name + "/dst" + name, target);
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (int n = 0; n < kCases; ++n) {
        SCOPED_TRACE("case c" + std::to_string(n));
        const std::string name = "/c" + std::to_string(n) + "/";
        std::vector<Outcome> first;
        for (const Variant& v : kVariants) {
            f.fs.lookAhead = v.lookAhead;
            f.state().workers = v.workers;
            const std::string folder = f.root + v.name + "/";
            swaps.Arm(folder + "src" + name);
            f.fs.folderReads.clear();
            // A preview, the run that changes things, and a second run with nothing to do.
            std::vector<Outcome> runs;
            for (bool preview : {true, false, false}) runs.push_back(RunOnce(f, action, folder, name, preview));
            mainReads[v.name] += f.fs.folderReads[std::this_thread::get_id()];
            Seen source, target;
            test::Look(folder + "src" + name, "", source);
            test::Look(folder + "dst" + name, "", target);
            runs.push_back(Outcome{});
            runs.back().log = swaps.done;
            for (const auto& [path, what] : source.items) runs.back().log += "src " + path + " " + what + "\n";
            for (const auto& [path, what] : target.items) runs.back().log += "dst " + path + " " + what + "\n";
            for (const std::string& folderSeen : target.folders) runs.back().log += "dst " + folderSeen + "\n";
            if (first.empty()) {
                first = runs;
                continue;
            }
            SCOPED_TRACE(v.name);
            ASSERT_EQ(runs.size(), first.size());
            for (std::size_t r = 0; r < runs.size(); ++r) {
                SCOPED_TRACE(r == 0 ? "preview" : r == 1 ? "run" : r == 2 ? "second run" : "trees");
                EXPECT_EQ(runs[r].log, first[r].log);
                EXPECT_EQ(runs[r].counters, first[r].counters);
                EXPECT_EQ(runs[r].totals, first[r].totals);
                EXPECT_EQ(runs[r].checked, first[r].checked);
            }
        }
        if (::testing::Test::HasFailure()) return;  // one case tells enough
    }
    EXPECT_GT(batchesUsed, kCases) << "the look-ahead never answered";
    EXPECT_LT(mainReads["eight"], mainReads["serial"]) << "no folder read ahead was used";
}

TEST(LookAhead, OneWorkerAndEightLeaveWhatARunWithoutWorkersLeaves) {
    struct Case {
        SyncAction action;
        int updateByDate;
        unsigned seed;
    };
    for (const Case& c : std::vector<Case>{{SyncAction::Publish, 1, 21},
                                           {SyncAction::Publish, 0, 22},
                                           {SyncAction::Update, 0, 23},
                                           {SyncAction::Refresh, 0, 24},
                                           {SyncAction::Sync, 1, 25}}) {
        SCOPED_TRACE(ActionName(static_cast<int>(c.action)) + " newer " + std::to_string(c.updateByDate));
        RunsAgree(c.action, c.updateByDate, c.seed);
        if (::testing::Test::HasFailure()) return;
    }
}

// What a test does to a tree at one moment: `folder` is the variant's folder ("/tmp/x/one/").
using Change = std::function<void(const std::string& folder)>;

void Rewrite(const std::string& path, const std::string& content, long long mtime) {
    test::WriteFile(path, content);
    test::SetMtime(path, mtime);
}

void SwapForLink(const std::string& folder, const std::string& linkText) {
    ASSERT_EQ(::rename(folder.c_str(), (folder + ".old").c_str()), 0) << folder;
    ASSERT_EQ(::symlink(linkText.c_str(), folder.c_str()), 0) << folder;
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(LookAhead, AnEntryChangedAfterItWasLookedAtIsHandledAsWithoutWorkers) {
    constexpr long long kOld = 1600000000;
    struct Case {
        const char* what;
        std::string targetA;  // what dst/d/a.txt holds ("" for nothing), dated kOld
        Change change;        // made once the look-ahead has answered for d/'s files
        bool late;            // the entry comes up after the answers are no longer fresh
    };
    const std::vector<Case> cases = {
        {"a source rewritten after it was found up to date, its turn late", "same",
         [](const std::string& r) { Rewrite(r + "src/d/a.txt", "rewritten", kOld + 60); }, true},
        {"a source rewritten after it was found older", "older",
         [](const std::string& r) { Rewrite(r + "src/d/a.txt", "rewritten at last", kOld + 90); }, false},
        {"a source made equal to its target after it was found different", "older",
         [](const std::string& r) {
             Rewrite(r + "src/d/a.txt", "older", kOld);
             ASSERT_EQ(::chmod((r + "src/d/a.txt").c_str(), 0644), 0);
         },
         false},
        {"a target removed after it was found up to date, its turn late", "same",
         [](const std::string& r) { ASSERT_EQ(::unlink((r + "dst/d/a.txt").c_str()), 0); }, true},
        {"the target's folder swapped for a link after its file was found up to date", "same",
         [](const std::string& r) { SwapForLink(r + "dst/d", "../elsewhere"); }, false},
        {"the target's folder swapped for a link after its file was found older", "older",
         [](const std::string& r) { SwapForLink(r + "dst/d", "../elsewhere"); }, false},
        {"the source's folder swapped for a link after its files were found", "same",
         [](const std::string& r) { SwapForLink(r + "src/d", "../elsewhere"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairRunFixture f;
        std::atomic<std::uint64_t> tick{5000};
        std::vector<Outcome> outcomes;
        std::vector<std::string> trees;
        for (bool lookAhead : {false, true}) {
            const std::string folder = f.root + (lookAhead ? "ahead/" : "serial/");
            test::MakeTree(folder, {{"src/d/a.txt", "same"},
                                    {"src/d/b.txt", "b"},
                                    {"src/e.txt", "e"},
                                    {"dst/d/b.txt", "b"},
                                    {"dst/e.txt", "e"},
                                    {"elsewhere/a.txt", "elsewhere's"},
                                    {"elsewhere/b.txt", "b"}});
            if (!c.targetA.empty()) test::WriteFile(folder + "dst/d/a.txt", c.targetA);
            for (const char* p : {"src/d/a.txt", "src/d/b.txt", "src/e.txt", "dst/d/b.txt", "dst/e.txt",
                                  "elsewhere/a.txt", "elsewhere/b.txt"})
                test::SetMtime(folder + p, kOld);
            if (!c.targetA.empty()) test::SetMtime(folder + "dst/d/a.txt", c.targetA == "older" ? kOld - 30 : kOld);
            bool changed = false;
            auto changeOnce = [&] {
                if (changed) return;
                changed = true;
                c.change(folder);
            };
            f.fs.lookAhead = lookAhead;
            // The look-ahead alone: no copies ahead (whose own lstats would meet the hook, and a
            // target folder renamed away under one of them keeps its temporary).
            f.fs.threadSafe = false;
            f.state().workers = 2;
            if (lookAhead) {
                f.fs.beforeCall = nullptr;
                f.engine->context().lookAheadSeams.tickMs = [&tick] { return tick.load(); };
                f.engine->context().lookAheadSeams.beforeUse = [&](std::size_t, std::size_t) {
                    changeOnce();
                    if (c.late) tick += LookAhead::kFreshMs + 1;
                };
            } else {
                // Without workers the same change comes right before the entry's own check.
                f.fs.beforeCall = [&](FsOp op, const Path& path) {
                    if (op == FsOp::Stat && path == folder + "src/d/a.txt") changeOnce();
                };
            }
            outcomes.push_back(RunOnce(f, SyncAction::Publish, folder, "/", false));
            f.fs.beforeCall = nullptr;
            f.engine->context().lookAheadSeams = {};
            EXPECT_TRUE(changed);
            Seen seen;
            test::Look(folder, "", seen);
            std::string tree;
            for (const auto& [path, what] : seen.items) tree += path + " " + what + "\n";
            trees.push_back(tree);
        }
        EXPECT_EQ(outcomes[1].log, outcomes[0].log);
        EXPECT_EQ(outcomes[1].counters, outcomes[0].counters);
        EXPECT_EQ(trees[1], trees[0]);
        // Whatever a link leads to below the pair is never written.
        EXPECT_NE(trees[1].find("elsewhere/a.txt file elsewhere's"), std::string::npos) << trees[1];
    }
}

}  // namespace
}  // namespace quillmar
