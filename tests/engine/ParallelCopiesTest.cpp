// Copies of new files made by workers ahead of the main loop must leave exactly what a run on
// the main loop alone leaves: the same log, line for line, the same counters and labels, the
// same trees, and no temporary behind, whether the run ends, fails on some files or stops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BindfsMount.h"
#include "LookAhead.h"
#include "Path.h"
#include "PairRunFixture.h"
#include "RandomTree.h"
#include "RunPair.h"

namespace quillmar {
namespace {

using test::PairRunFixture;

// Memory-backed where it can be: the flush at the end of each run costs nothing there.
std::string Parent() { return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ""; }

struct Outcome {
    std::vector<std::string> log;  // the pair's folders cut out
    std::int32_t written = 0;
    std::int32_t deleted = 0;
    double writtenBytes = 0;
    double skippedBytes = 0;
    std::map<Label, std::vector<std::string>> labels;
    std::map<std::string, std::string> source, target;  // as test::Look sees them
};

// "path: what one has | what eight has" for each path where the two differ.
std::string Differences(const std::map<std::string, std::string>& one, const std::map<std::string, std::string>& eight) {
    std::string out;
    auto at = [](const std::map<std::string, std::string>& m, const std::string& key) {
        auto it = m.find(key);
        return it == m.end() ? std::string("(none)") : it->second.substr(it->second.size() > 60 ? it->second.size() - 60 : 0);
    };
    std::map<std::string, int> keys;
    for (const auto& [k, v] : one) ++keys[k];
    for (const auto& [k, v] : eight) ++keys[k];
    for (const auto& [k, n] : keys)
        if (at(one, k) != at(eight, k) || n != 2) out += k + ": " + at(one, k) + " | " + at(eight, k) + "\n";
    return out;
}

std::string Cut(std::string text, const std::string& root) {
    for (std::size_t at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "<root>/");
    return text;
}

Outcome Read(PairRunFixture& f) {
    Outcome out;
    for (const std::string& line : test::LogLines(f)) out.log.push_back(Cut(line, f.root));
    out.written = f.state().writtenCount;
    out.deleted = f.state().deletedCount;
    out.writtenBytes = f.state().writtenBytes;
    out.skippedBytes = f.state().skippedBytes;
    for (const auto& [label, texts] : f.view.history)
        for (const std::string& text : texts) out.labels[label].push_back(Cut(text, f.root));
    test::Seen source, target;
    test::Look(f.root + "src/", "", source);
    test::Look(f.root + "dst/", "", target);
    out.source = source.items;
    out.target = target.items;
    return out;
}

// Nothing the workers made is left: no temporary in the trees, no notes in the state folder.
void ExpectNoLeftovers(PairRunFixture& f) {
    for (const char* side : {"src/", "dst/"}) {
        test::Seen seen;
        test::Look(f.root + side, "", seen);
        for (const auto& [path, what] : seen.items)
            EXPECT_EQ(path.find(".quillmar-tmp-"), std::string::npos) << side << path;
    }
    EXPECT_FALSE(test::Exists(f.root + "state/leftovers"));
}

// Counts the temporaries made off the main loop's thread (FaultyFileSystem calls the hook one
// call at a time); inOwnFolders counts those made in a copier's folder of its own.
// swept counts the temporaries' names that copiers removed once their files had their final
// names as second ones.
void WatchWorkers(PairRunFixture& f, int& count, int& inOwnFolders, int* swept = nullptr) {
    const std::thread::id main = std::this_thread::get_id();
    f.fs.lookAheadPastHook = true;
    f.fs.beforeCall = [&count, &inOwnFolders, swept, main](FsOp op, const Path& path) {
        if (path.find(".quillmar-tmp-") == std::string::npos || std::this_thread::get_id() == main) return;
        if (op == FsOp::Unlink && swept) ++*swept;
        if (op != FsOp::Open) return;
        ++count;
        if (path.find("/.copies-") != std::string::npos) ++inOwnFolders;
    };
}

// The same random trees in two fixtures, one run with one worker (the main loop alone), one
// with eight.
struct TwoWays {
    PairRunFixture one;
    PairRunFixture eight;
    int oneByWorkers = 0;
    int eightByWorkers = 0;
    int oneInOwnFolders = 0;
    int eightInOwnFolders = 0;
    int eightSwept = 0;
    TwoWays(unsigned seed, bool inTheWay, int cases, bool roundTrips = false, const std::string& parent = Parent())
        : one(parent), eight(parent) {
        // As onto a network mount: eight copiers, each writing into a folder of its own.
        for (PairRunFixture* f : {&one, &eight}) f->fs.roundTrips = roundTrips;
        Make(seed, inTheWay, cases);
    }
    void Make(unsigned seed, bool inTheWay, int cases) {
        std::vector<std::vector<test::Item>> sources, targets;
        test::TreeMaker maker(seed);
        for (int n = 0; n < cases; ++n) {
            sources.emplace_back();
            maker.Source("", 0, sources.back());
            targets.push_back(maker.Target(sources.back(), inTheWay));
        }
        for (PairRunFixture* f : {&one, &eight}) {
            ASSERT_EQ(::mkdir((f->root + "src").c_str(), 0755), 0);
            ASSERT_EQ(::mkdir((f->root + "dst").c_str(), 0755), 0);
            for (int n = 0; n < cases; ++n) {
                const std::string name = "/c" + std::to_string(n) + "/";
                test::Make(f->root + "src" + name, sources[n]);
                test::Make(f->root + "dst" + name, targets[n]);
            }
            // A file the main loop copies itself, with its progress, between the workers' ones.
            test::WriteFile(f->root + "src/c1/large.bin", std::string(1500000, 'L'));
            test::SetMtime(f->root + "src/c1/large.bin", 1600000000);
        }
        one.state().workers = 1;
        eight.state().workers = 8;
        WatchWorkers(one, oneByWorkers, oneInOwnFolders);
        WatchWorkers(eight, eightByWorkers, eightInOwnFolders, &eightSwept);
    }
    void Run(SyncAction action, int updateByDate) {
        for (PairRunFixture* f : {&one, &eight}) {
            f->inputs.updateByDate = updateByDate;
            f->Run(action, f->root + "src/", f->root + "dst/");
        }
    }
};

struct Case {
    const char* name;
    SyncAction action;
    bool inTheWay;
    int updateByDate;
    bool roundTrips = false;
    // Onto a real FUSE mount without RENAME_NOREPLACE (bindfs): the commits give the copies
    // their final names as second names.
    bool onBindfs = false;
};

class SameWithOneWorkerAndEight : public ::testing::TestWithParam<Case> {};

TEST_P(SameWithOneWorkerAndEight, OverRandomTrees) {
    const Case& c = GetParam();
    std::unique_ptr<test::TempDir> lower;
    std::unique_ptr<test::BindfsMount> mount;
    if (c.onBindfs) {
        lower = std::make_unique<test::TempDir>(Parent());
        mount = std::make_unique<test::BindfsMount>(*lower / "lower/", *lower / "top/");
        if (!mount->ok()) GTEST_SKIP() << mount->why();
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TwoWays two(seed, c.inTheWay, 40, c.roundTrips, mount ? mount->top() : Parent());
        if (HasFatalFailure()) return;
        two.Run(c.action, c.updateByDate);
        Outcome one = Read(two.one), eight = Read(two.eight);
        EXPECT_EQ(one.log, eight.log);
        EXPECT_EQ(one.written, eight.written);
        EXPECT_EQ(one.deleted, eight.deleted);
        EXPECT_EQ(one.writtenBytes, eight.writtenBytes);
        EXPECT_EQ(one.skippedBytes, eight.skippedBytes);
        EXPECT_EQ(one.labels, eight.labels);
        EXPECT_EQ(Differences(one.source, eight.source), "");
        EXPECT_EQ(Differences(one.target, eight.target), "");
        EXPECT_NE(one.written, 0);
        EXPECT_EQ(two.oneByWorkers, 0);
        EXPECT_GT(two.eightByWorkers, 0) << "no copy was made ahead";
        if (c.roundTrips || c.onBindfs) {
            EXPECT_EQ(two.eightInOwnFolders, two.eightByWorkers) << "copies beside their targets";
        }
        if (c.onBindfs) {
            EXPECT_GT(two.eightSwept, 0) << "no copy took its final name as a second one";
        }
        ExpectNoLeftovers(two.eight);
        // And the next run finds the same (nothing, or what stays in the way) both ways.
        two.Run(c.action, c.updateByDate);
        EXPECT_EQ(Read(two.one).log, Read(two.eight).log);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, SameWithOneWorkerAndEight,
                         ::testing::Values(Case{"Publish", SyncAction::Publish, false, 1},
                                           Case{"PublishOverNewer", SyncAction::Publish, true, 0},
                                           Case{"Refresh", SyncAction::Refresh, true, 0},
                                           Case{"Sync", SyncAction::Sync, true, 1},
                                           Case{"Update", SyncAction::Update, false, 0},
                                           Case{"PublishOntoAMount", SyncAction::Publish, false, 1, true},
                                           Case{"RefreshOntoAMount", SyncAction::Refresh, true, 0, true},
                                           Case{"SyncOntoAMount", SyncAction::Sync, true, 1, true},
                                           Case{"PublishOntoFuse", SyncAction::Publish, false, 1, false, true},
                                           Case{"RefreshOntoFuse", SyncAction::Refresh, true, 0, false, true},
                                           Case{"SyncOntoFuse", SyncAction::Sync, true, 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A flat tree of new files a.txt ... x.txt, in both fixtures.
void MakeFlat(PairRunFixture& f) {
    std::vector<test::TreeItem> tree = {{"dst/", ""}};
    for (char c = 'a'; c <= 'x'; ++c) tree.push_back({"src/" + std::string(1, c) + ".txt", std::string(60000 + c, c)});
    test::MakeTree(f.tmp.path(), tree);
    for (char c = 'a'; c <= 'x'; ++c) test::SetMtime(f.root + "src/" + std::string(1, c) + ".txt", 1600000000 + c);
}

// A source may hold an item under the very name a copier gives its folder of its own (a tree
// that was itself once the target of a run cut short, say). Onto a mount that item is still
// copied, logged and left exactly as without workers: a copier's folder, and what it removes
// at the end of the pass, never takes the place of a listed item.
TEST(ParallelCopies, ASourceItemNamedLikeACopiersFolderIsCopiedAsWithoutWorkers) {
    struct Case {
        const char* what;
        bool asFolder;  // a folder holding a file, else a file of that name
    };
    for (const Case& c : {Case{"a folder", true}, Case{"a file", false}}) {
        SCOPED_TRACE(c.what);
        PairRunFixture one{Parent()}, eight{Parent()};
        for (PairRunFixture* f : {&one, &eight}) {
            f->fs.roundTrips = true;
            // Names before the copiers' own ones: the copiers are at work, their folders
            // made, before the main loop comes to the items named like them.
            std::vector<test::TreeItem> tree = {{"dst/", ""}};
            for (int i = 0; i < 40; ++i) tree.push_back({"src/-" + std::to_string(100 + i) + ".txt", std::string(3000 + i, 'f')});
            for (int worker = 0; worker < 8; ++worker) {
                const std::string name = "src/.copies-" + std::to_string(worker) + ".quillmar-tmp-1";
                tree.push_back({c.asFolder ? name + "/inside.txt" : name, "listed item " + std::to_string(worker)});
            }
            test::MakeTree(f->tmp.path(), tree);
        }
        int oneByWorkers = 0, eightByWorkers = 0, oneInOwn = 0, eightInOwn = 0;
        WatchWorkers(one, oneByWorkers, oneInOwn);
        WatchWorkers(eight, eightByWorkers, eightInOwn);
        one.state().workers = 1;
        eight.state().workers = 8;
        for (PairRunFixture* f : {&one, &eight}) f->Run(SyncAction::Publish, f->root + "src/", f->root + "dst/");
        for (PairRunFixture* f : {&one, &eight}) f->fs.beforeCall = nullptr;
        const Outcome a = Read(one), b = Read(eight);
        EXPECT_EQ(a.log, b.log);
        EXPECT_EQ(a.written, b.written);
        EXPECT_EQ(Differences(a.target, b.target), "");
        EXPECT_EQ(test::FailureLines(eight), std::vector<std::string>{}) << eight.Log();
        EXPECT_GT(eightByWorkers, 0) << "no copy was made ahead";
        EXPECT_EQ(eightInOwn, eightByWorkers) << "copies beside their targets";
        for (int worker = 0; worker < 8; ++worker) {
            const std::string name = "dst/.copies-" + std::to_string(worker) + ".quillmar-tmp-1";
            EXPECT_EQ(test::ReadFile(eight.root + name + (c.asFolder ? "/inside.txt" : "")),
                      "listed item " + std::to_string(worker));
        }
    }
}

// The same for a temporary beside its target: a source item named as a worker would name its
// copy of a.txt comes before a.txt in the list. Once a worker has made that copy, the main
// loop comes to the item: it is copied (or, for Update, left out) as without workers, and the
// worker's temporary never stands in for its target.
TEST(ParallelCopies, ASourceItemNamedLikeAWorkersTemporaryIsCopiedAsWithoutWorkers) {
    struct Case {
        const char* what;
        SyncAction action;
        const char* targetA;  // what dst/a.txt holds, "" for nothing
    };
    for (const Case& c : {Case{"a new a.txt", SyncAction::Publish, ""},
                          Case{"a larger a.txt, by Update", SyncAction::Update, "a larger old a.txt"}}) {
        SCOPED_TRACE(c.what);
        PairRunFixture one{Parent()}, eight{Parent()};
        for (PairRunFixture* f : {&one, &eight}) {
            test::MakeTree(f->tmp.path(), {{"src/.a.txt.quillmar-tmp-1", "listed item"}, {"src/a.txt", "a"}, {"dst/", ""}});
            test::SetMtime(f->root + "src/a.txt", 1600000000);
            if (*c.targetA) {
                test::WriteFile(f->root + "dst/a.txt", c.targetA);
                test::SetMtime(f->root + "dst/a.txt", 1500000000);
            }
        }
        one.state().workers = 1;
        eight.state().workers = 8;
        // The main loop starts on the first entry only once a worker has closed its copy of a.txt.
        const std::thread::id main = std::this_thread::get_id();
        std::mutex mutex;
        std::condition_variable closed;
        bool copied = false;
        eight.fs.lookAheadPastHook = true;
        eight.fs.beforeCall = [&](FsOp op, const Path& path) {
            if (op != FsOp::Close || std::this_thread::get_id() == main ||
                !GetFileName(path).starts_with(".a.txt.quillmar-tmp-"))
                return;
            std::lock_guard lock(mutex);
            copied = true;
            closed.notify_all();
        };
        eight.engine->context().lookAheadSeams.beforeUse = [&, waited = false](std::size_t, std::size_t) mutable {
            if (waited) return;
            waited = true;
            std::unique_lock lock(mutex);
            EXPECT_TRUE(closed.wait_for(lock, std::chrono::seconds(20), [&] { return copied; }))
                << "no worker copied a.txt";
        };
        for (PairRunFixture* f : {&one, &eight}) f->Run(c.action, f->root + "src/", f->root + "dst/");
        eight.fs.beforeCall = nullptr;
        eight.engine->context().lookAheadSeams = {};
        const Outcome a = Read(one), b = Read(eight);
        EXPECT_EQ(a.log, b.log);
        EXPECT_EQ(a.written, b.written);
        EXPECT_EQ(Differences(a.target, b.target), "");
        EXPECT_EQ(test::FailureLines(eight), std::vector<std::string>{}) << eight.Log();
        EXPECT_EQ(test::ReadFile(eight.root + "dst/a.txt"), "a");
        EXPECT_FALSE(test::Exists(eight.root + "state/leftovers"));
    }
}

// A copier's folder of its own that goes away during the pass (another machine's clean-up on
// the share), or is put aside with a link in its place: the copies it cannot make there are
// made by the main loop, and the run logs and leaves what a run without workers does.
TEST(ParallelCopies, ACopiersFolderTakenAwayDuringThePassCostsNoFile) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "swapped for a link" : "removed");
        PairRunFixture one{Parent()}, eight{Parent()};
        for (PairRunFixture* f : {&one, &eight}) {
            f->fs.roundTrips = true;
            MakeFlat(*f);
            test::MakeTree(f->tmp.path(), {{"aside/", ""}});
        }
        one.state().workers = 1;
        eight.state().workers = 8;
        const std::thread::id main = std::this_thread::get_id();
        std::atomic<bool> taken{false};
        eight.fs.lookAheadPastHook = true;
        eight.fs.beforeCall = [&](FsOp op, const Path& path) {
            // As a copier is about to make its second temporary: its folder is gone by then.
            const std::size_t at = path.find("/.copies-");
            if (op != FsOp::Open || at == std::string::npos || std::this_thread::get_id() == main || taken) return;
            const std::string folder = path.substr(0, path.find('/', at + 1));
            if (!test::Exists(folder + "/") || test::ReadTree(folder + "/").empty()) return;
            taken = true;
            ASSERT_EQ(::rename(folder.c_str(), (eight.root + "aside/taken").c_str()), 0);
            if (link) {
                ASSERT_EQ(::symlink((eight.root + "aside").c_str(), folder.c_str()), 0);
            }
        };
        for (PairRunFixture* f : {&one, &eight}) f->Run(SyncAction::Publish, f->root + "src/", f->root + "dst/");
        eight.fs.beforeCall = nullptr;
        EXPECT_TRUE(taken) << "no copier made a second temporary in its folder";
        const Outcome a = Read(one), b = Read(eight);
        EXPECT_EQ(a.log, b.log);
        EXPECT_EQ(a.written, b.written);
        EXPECT_EQ(a.writtenBytes, b.writtenBytes);
        EXPECT_EQ(Differences(a.target, b.target), "");
        EXPECT_EQ(test::FailureLines(eight), std::vector<std::string>{}) << eight.Log();
    }
}

// The copiers' folders cannot be removed at the end of the pass (the target turned read-only):
// they are the next start's to remove. Sync's pass over the target's extras must not take them
// for the user's folders and restore them into the source, nor Refresh's send them to the trash.
TEST(ParallelCopies, CopiersFoldersThatCannotBeRemovedAreLeftToTheNextStart) {
    for (const SyncAction action : {SyncAction::Sync, SyncAction::Refresh}) {
        SCOPED_TRACE(action == SyncAction::Sync ? "Sync" : "Refresh");
        PairRunFixture f{Parent()};
        f.fs.roundTrips = true;
        MakeFlat(f);
        f.state().workers = 8;
        f.fs.Add({FsOp::RemoveFolder, EROFS, "/.copies-", 0});
        f.Run(action, f.root + "src/", f.root + "dst/");
        f.fs.Clear();
        int copiersFolders = 0;
        for (const auto& [path, content] : test::ReadTree(f.root + "dst/"))
            if (path.find(".copies-") != std::string::npos) ++copiersFolders;
        EXPECT_GT(copiersFolders, 0) << "no copier made a folder of its own";
        for (const auto& [path, content] : test::ReadTree(f.root + "src/"))
            EXPECT_EQ(path.find(".quillmar-tmp-"), std::string::npos) << "restored into the source: " << path;
        EXPECT_EQ(f.trash.trashed, std::vector<std::string>{});

        f.engine->leftovers.Settle(f.trash, f.engine->log);
        for (const auto& [path, content] : test::ReadTree(f.root + "dst/"))
            EXPECT_EQ(path.find(".quillmar-tmp-"), std::string::npos) << "left by the next start: " << path;
    }
}

TEST(ParallelCopies, AFailureOnAWorkerIsLoggedAtItsFilesPlace) {
    PairRunFixture one{Parent()}, eight{Parent()};
    for (PairRunFixture* f : {&one, &eight}) {
        MakeFlat(*f);
        // Each fails once: a worker's failure is reported as it happened, not tried again.
        f->fs.Add({FsOp::Open, EACCES, "src/d.txt", 1});              // the source cannot be opened
        f->fs.Add({FsOp::Open, EACCES, ".g.txt.quillmar-tmp-", 1});   // nor the temporary made
        f->fs.Add({FsOp::Write, EIO, ".k.txt.quillmar-tmp-", 1});     // a write fails
        f->fs.Add({FsOp::Read, EIO, "src/n.txt", 1});                 // a read fails
        f->fs.Add({FsOp::Close, EIO, ".r.txt.quillmar-tmp-", 1});     // the close fails
        f->fs.Add({FsOp::SetMode, EIO, ".u.txt.quillmar-tmp-", 1});   // its bits cannot be set
        f->fs.Add({FsOp::SetTimes, EIO, ".w.txt.quillmar-tmp-", 1});  // nor its date
    }
    one.state().workers = 1;
    eight.state().workers = 8;
    for (PairRunFixture* f : {&one, &eight}) f->Run(SyncAction::Publish, f->root + "src/", f->root + "dst/");
    // The run on the main loop alone is the reference: the same entries at the same places.
    EXPECT_EQ(Read(one).log, Read(eight).log);
    EXPECT_EQ(eight.fs.injected, 7);
    const std::vector<std::string> failures = test::FailureLines(eight);
    ASSERT_EQ(failures.size(), 7u) << eight.Log();
    for (char c : {'d', 'g', 'k', 'n', 'r', 'u', 'w'}) {
        const std::string name = std::string(1, c) + ".txt";
        EXPECT_FALSE(test::Exists(eight.root + "dst/" + name)) << name;
    }
    EXPECT_EQ(test::ReadFile(eight.root + "dst/x.txt"), test::ReadFile(eight.root + "src/x.txt"));
    ExpectNoLeftovers(eight);
}

// Onto a mount that takes a copy's final name as a second name, the temporary's first name
// that cannot be removed afterwards is logged, by the main loop alone as by the copiers, and
// the copies stand whole under their final names.
// The name that stays is the next run's to remove: before, Refresh took it for an extra of
// the user's and trashed it, and Sync copied it into the source.
TEST(ParallelCopies, AFirstNameThatCannotGoAfterTheLinkIsLoggedAndTheNextRunRemovesIt) {
    test::TempDir lower(Parent());
    test::BindfsMount mount(lower / "lower/", lower / "top/");
    if (!mount.ok()) GTEST_SKIP() << mount.why();
    for (const int workers : {1, 8}) {
        for (const SyncAction next : {SyncAction::Refresh, SyncAction::Sync}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, then " + kActionNames[ActionNumber(next)]);
            PairRunFixture f{mount.top()};
            MakeFlat(f);
            f.state().workers = workers;
            f.fs.Add({FsOp::Unlink, EIO, ".quillmar-tmp-", 0});
            f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/");
            f.fs.Clear();
            const std::vector<std::string> failures = test::FailureLines(f);
            EXPECT_FALSE(failures.empty()) << f.Log();
            for (const std::string& line : failures)
                EXPECT_TRUE(line.starts_with("Error: Cannot remove ") &&
                            line.find(".quillmar-tmp-") != std::string::npos && line.ends_with(": Input/output error"))
                    << line;
            for (char c = 'a'; c <= 'x'; ++c) {
                const std::string name = std::string(1, c) + ".txt";
                EXPECT_EQ(test::ReadFile(f.root + "dst/" + name), test::ReadFile(f.root + "src/" + name)) << name;
            }
            f.Run(next, f.root + "src/", f.root + "dst/");
            EXPECT_EQ(test::FailureLines(f), std::vector<std::string>{}) << f.Log();
            EXPECT_EQ(f.Log().find(".quillmar-tmp-"), std::string::npos) << f.Log();
            ExpectNoLeftovers(f);
        }
    }
}

TEST(ParallelCopies, AWorkerThatMeetsAFullDiskLeavesTheCopyToTheMainLoop) {
    PairRunFixture f{Parent()};
    MakeFlat(f);
    // A worker's copy only: under load the main loop may reach the file first.
    f.fs.Add({FsOp::Write, ENOSPC, ".q.txt.quillmar-tmp-", 1, 0, true});
    f.state().workers = 8;
    f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/");
    // The disk may have been full only for the copies in flight: the main loop's own copy went through.
    EXPECT_EQ(test::FailureLines(f), std::vector<std::string>{}) << f.Log();
    EXPECT_EQ(test::ReadFile(f.root + "dst/q.txt"), test::ReadFile(f.root + "src/q.txt"));
    ExpectNoLeftovers(f);
}

// The copies are handed only what the look-ahead saw needing a whole copy: an entry that
// changes after that, before its turn, is handled as a run on the main loop alone handles the
// same change made right before the entry's own check. The changes after a worker's copy are
// made as the worker closes its temporary, and the loop waits for them before it uses it.
TEST(ParallelCopies, AnEntryChangedBetweenTheLookAheadAndItsTurnIsHandledAsOnTheMainLoopAlone) {
    constexpr long long kOld = 1600000000;
    using Change = std::function<void(const std::string& root)>;
    auto rewrite = [](const std::string& path, const std::string& content, long long mtime) {
        test::WriteFile(path, content);
        test::SetMtime(path, mtime);
    };
    struct Case {
        const char* what;
        std::string targetA;  // what dst/d/a.txt holds ("" for nothing), dated kOld - 30 unless "same"
        Change change;
        bool afterWorkerCopy;  // else as the loop first asks for answers, which are then too old to use
    };
    const std::vector<Case> cases = {
        {"up to date when looked at, its target removed", "same",
         [](const std::string& r) { ASSERT_EQ(::unlink((r + "dst/d/a.txt").c_str()), 0); }, false},
        {"up to date when looked at, its source rewritten", "same",
         [&](const std::string& r) { rewrite(r + "src/d/a.txt", "rewritten", kOld + 60); }, false},
        {"up to date when looked at, its target made larger", "same",
         [&](const std::string& r) { rewrite(r + "dst/d/a.txt", "a larger old target", kOld - 30); }, false},
        {"new, its source rewritten after a worker copied it", "",
         [&](const std::string& r) { rewrite(r + "src/d/a.txt", "rewritten at last", kOld + 90); }, true},
        {"new, a smaller file put in its place after a worker copied it", "",
         [&](const std::string& r) { rewrite(r + "dst/d/a.txt", "xy", kOld - 30); }, true},
        {"a larger target, removed after a worker copied it", "a larger old target",
         [](const std::string& r) { ASSERT_EQ(::unlink((r + "dst/d/a.txt").c_str()), 0); }, true},
        {"a larger target, its folder swapped for a link after a worker copied it", "a larger old target",
         [](const std::string& r) {
             ASSERT_EQ(::rename((r + "dst/d").c_str(), (r + "dst/d.old").c_str()), 0);
             ASSERT_EQ(::symlink("../elsewhere", (r + "dst/d").c_str()), 0);
             // A fixed date: the two runs may make their links in different seconds.
             test::SetMtime(r + "dst/d", kOld);
         },
         true},
    };
    for (const bool roundTrips : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (roundTrips ? ", onto a mount" : ""));
        PairRunFixture serial{Parent()}, ahead{Parent()};
        ahead.fs.roundTrips = roundTrips;
        std::mutex mutex;
        std::condition_variable changedOnWorker;
        bool workerChanged = false;
        std::atomic<std::uint64_t> tick{5000};
        for (PairRunFixture* f : {&serial, &ahead}) {
            test::MakeTree(f->tmp.path(), {{"src/d/a.txt", "same"},
                                           {"src/d/b.txt", "b"},
                                           {"src/e.txt", "e"},
                                           {"dst/d/b.txt", "b"},
                                           {"dst/e.txt", "e"},
                                           {"elsewhere/b.txt", "b"}});
            if (!c.targetA.empty()) test::WriteFile(f->root + "dst/d/a.txt", c.targetA);
            for (const char* p : {"src/d/a.txt", "src/d/b.txt", "src/e.txt", "dst/d/b.txt", "dst/e.txt"})
                test::SetMtime(f->root + p, kOld);
            if (!c.targetA.empty()) test::SetMtime(f->root + "dst/d/a.txt", c.targetA == "same" ? kOld : kOld - 30);
        }
        bool serialChanged = false;
        serial.fs.lookAhead = false;
        serial.state().workers = 1;
        serial.fs.beforeCall = [&](FsOp op, const Path& path) {
            if (op == FsOp::Stat && path == serial.root + "src/d/a.txt" && !serialChanged) {
                serialChanged = true;
                c.change(serial.root);
            }
        };
        ahead.state().workers = 8;
        const std::thread::id main = std::this_thread::get_id();
        if (c.afterWorkerCopy) {
            ahead.fs.lookAheadPastHook = true;
            ahead.fs.beforeCall = [&](FsOp op, const Path& path) {
                if (op != FsOp::Close || path.find(".a.txt.quillmar-tmp-") == std::string::npos ||
                    std::this_thread::get_id() == main)
                    return;
                std::lock_guard lock(mutex);
                if (workerChanged) return;
                c.change(ahead.root);
                workerChanged = true;
                changedOnWorker.notify_all();
            };
            ahead.engine->context().lookAheadSeams.beforeUse = [&, waited = false](std::size_t, std::size_t) mutable {
                if (waited) return;
                waited = true;
                std::unique_lock lock(mutex);
                EXPECT_TRUE(changedOnWorker.wait_for(lock, std::chrono::seconds(20), [&] { return workerChanged; }))
                    << "no worker copied d/a.txt";
            };
        } else {
            ahead.engine->context().lookAheadSeams.tickMs = [&tick] { return tick.load(); };
            ahead.engine->context().lookAheadSeams.beforeUse = [&](std::size_t, std::size_t) {
                if (workerChanged) return;
                workerChanged = true;
                c.change(ahead.root);
                tick += LookAhead::kFreshMs + 1;
            };
        }
        for (PairRunFixture* f : {&serial, &ahead}) f->Run(SyncAction::Publish, f->root + "src/", f->root + "dst/");
        for (PairRunFixture* f : {&serial, &ahead}) {
            f->fs.beforeCall = nullptr;
            f->engine->context().lookAheadSeams = {};
        }
        EXPECT_TRUE(serialChanged);
        EXPECT_TRUE(workerChanged);
        const Outcome one = Read(serial);
        Outcome eight = Read(ahead);
        const bool movedAway = test::Exists(ahead.root + "dst/d.old");
        // A worker's temporary that went away with its folder is where no path without a link
        // reaches it any more: it stays there, and nothing else differs.
        if (movedAway)
            std::erase_if(eight.target, [](const auto& item) { return item.first.find(".quillmar-tmp-") != std::string::npos; });
        EXPECT_EQ(one.log, eight.log);
        EXPECT_EQ(one.written, eight.written);
        EXPECT_EQ(one.writtenBytes, eight.writtenBytes);
        EXPECT_EQ(one.skippedBytes, eight.skippedBytes);
        EXPECT_EQ(Differences(one.target, eight.target), "");
        EXPECT_EQ(test::ReadTree(ahead.root + "elsewhere/"), test::ReadTree(serial.root + "elsewhere/"));
        if (!movedAway) {
            EXPECT_EQ(test::ReadFile(ahead.root + "dst/d/a.txt"), test::ReadFile(ahead.root + "src/d/a.txt"));
            ExpectNoLeftovers(ahead);
        }
    }
}

TEST(ParallelCopies, AStopLeavesNoTemporaryAndOnlyWholeFiles) {
    for (const bool roundTrips : {false, true}) {
        SCOPED_TRACE(roundTrips ? "onto a mount" : "onto a local disk");
        PairRunFixture one{Parent()}, eight{Parent()};
        const std::thread::id main = std::this_thread::get_id();
        int renames[2] = {0, 0};
        int side = 0;
        for (PairRunFixture* f : {&one, &eight}) {
            f->fs.roundTrips = roundTrips;
            MakeFlat(*f);
            // Stopped while the tenth copy takes its name: the workers have copied ahead of it.
            int* count = &renames[side++];
            f->fs.lookAheadPastHook = true;
            f->fs.beforeCall = [f, count, main](FsOp op, const Path&) {
                if (op == FsOp::Rename && std::this_thread::get_id() == main && ++*count == 10)
                    f->state().stopRequested = true;
            };
        }
        one.state().workers = 1;
        eight.state().workers = 8;
        for (PairRunFixture* f : {&one, &eight}) f->Run(SyncAction::Publish, f->root + "src/", f->root + "dst/");
        for (PairRunFixture* f : {&one, &eight}) f->fs.beforeCall = nullptr;
        EXPECT_EQ(Read(one).log, Read(eight).log);
        EXPECT_EQ(Read(one).target, Read(eight).target);
        EXPECT_EQ(eight.state().writtenCount, 10);
        for (const auto& [name, content] : test::ReadTree(eight.root + "dst/"))
            EXPECT_EQ(content, test::ReadFile(eight.root + "src/" + name)) << name;
        ExpectNoLeftovers(eight);
    }
}

}  // namespace
}  // namespace quillmar
