// Every action and pass against every kind of failing call: {EIO, ENOSPC} x {open, read, write,
// truncate, flush, close, rename, unlink, mkdir, set times, set permissions} x {the first such call, the
// second, every such call} x {real run, preview}, each over a small tree where the action has work to do.
// In every cell: the failure is named in the log ("Error: " or "... Failed: ") and counted for
// the exit status, or the outcome is what a run without the fault gives; the source keeps its
// files (or shows the action's own effect on it); no file ends half old, half new; and no
// file has its counterpart's date unless it has its bytes too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Fakes.h"
#include "FaultyFileSystem.h"
#include "LogEntries.h"
#include "PosixFileSystem.h"
#include "SyncAction.h"
#include "SyncEngine.h"
#include "TempTree.h"

namespace quillmar {
namespace {

using test::Pattern;

using test::GetMtime;
using test::ReadFile;
using test::SetMtime;

constexpr long long kSourceDate = 1600000000;

// The trees of a scenario: a new file (one in a new folder too), a file changed in two chunks, a
// file whose target is larger (set aside), an equal file, and files and a folder only in the
// target.
struct Fixture {
    std::vector<test::TreeItem> source;
    std::vector<test::TreeItem> target;
    std::map<std::string, long long> dates;  // by path below the tree
};

Fixture MakeFixture(bool extrasOnly) {
    const std::string changedOld = Pattern(3 * 51200 + 700, 1);
    std::string changedNew = changedOld;
    changedNew[10] = '#';
    changedNew[2 * 51200 + 10] = '#';
    Fixture f;
    f.source = {{"src/same.txt", "equal"}};
    f.target = {
        {"dst/same.txt", "equal"}, {"dst/extra.txt", "only in the target"}, {"dst/extrasub/x.txt", "x"}};
    f.dates = {{"src/same.txt", kSourceDate},
               {"dst/same.txt", kSourceDate},
               {"dst/extra.txt", kSourceDate - 50},
               {"dst/extrasub/x.txt", kSourceDate - 50}};
    if (!extrasOnly) {
        f.source.insert(f.source.end(), {{"src/new.txt", "new file"},
                                         {"src/sub/deep.txt", "deep new file"},
                                         {"src/changed.bin", changedNew},
                                         {"src/shrunk.txt", Pattern(1000, 2)}});
        f.target.insert(f.target.end(),
                        {{"dst/changed.bin", changedOld}, {"dst/shrunk.txt", Pattern(3000, 3)}});
        for (const char* p : {"src/new.txt", "src/sub/deep.txt", "src/changed.bin", "src/shrunk.txt"})
            f.dates[p] = kSourceDate;
        f.dates["dst/changed.bin"] = kSourceDate - 100;
        f.dates["dst/shrunk.txt"] = kSourceDate - 100;
    }
    return f;
}

struct Scenario {
    const char* name;
    SyncAction action;
    bool extrasOnly;  // only the Sync or Refresh pass has work
};

const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> all = {
        {"Publish", SyncAction::Publish, false}, {"Update", SyncAction::Update, false},
        {"Sync", SyncAction::Sync, false},       {"Refresh", SyncAction::Refresh, false},
        {"Copy", SyncAction::Copy, false},       {"CopyReplace", SyncAction::CopyReplace, false},
        {"Move", SyncAction::Move, false},       {"MoveReplace", SyncAction::MoveReplace, false},
        {"Rename", SyncAction::Rename, false},   {"Delete", SyncAction::Delete, false},
        {"SyncPass", SyncAction::Sync, true},    {"RefreshPass", SyncAction::Refresh, true},
    };
    return all;
}

struct FileState {
    std::string content;  // "/" for a folder
    long long mtime = 0;
    bool operator==(const FileState&) const = default;
};
using Snapshot = std::map<std::string, FileState>;  // "src/..." and "dst/..."

Snapshot Take(const std::string& root) {
    Snapshot out;
    for (const char* side : {"src/", "dst/"}) {
        struct stat st;
        if (::lstat((root + side).c_str(), &st) != 0) continue;
        for (const auto& [path, content] : test::ReadTree(root + side)) {
            bool folder = !path.empty() && path.back() == '/';
            out[side + path] = {folder ? "/" : content, folder ? 0 : GetMtime(root + side + path)};
        }
    }
    return out;
}

// One run of one scenario in a fresh world; the fault (if any) hits paths of the trees only,
// never the log.
struct Outcome {
    Snapshot before, after;
    std::multiset<std::string> trashed;  // the contents of the files in the trash
    std::string root;
    std::string log;
    int failedEntries = 0;
    int injected = 0;
};

Outcome RunCell(const Scenario& scenario, bool preview, const test::Fault* fault) {
    test::TempDir tmp;
    const std::string root = tmp / "tree/";
    PosixFileSystem realFs;
    test::FaultyFileSystem fs(realFs);
    test::FolderTrash trash(fs, root + "trash");
    test::FakeClock clock;
    test::RecordingRunView view;
    test::ScriptedDialogs dialogs;
    test::CountingPump pump;
    test::FakePairInputs inputs;
    test::RecordingPreviewHost preview_;
    SyncEngine engine(SyncContext{fs, trash, clock, view, dialogs, pump, inputs, preview_});
    engine.state().logFile = tmp / "state/Quillmar.log";
    engine.state().title = "Quillmar 0.1";

    Fixture f = MakeFixture(scenario.extrasOnly);
    test::MakeTree(tmp.path(), {{"state/", ""}, {"tree/src/", ""}, {"tree/dst/", ""}});
    test::MakeTree(root, f.source);
    test::MakeTree(root, f.target);
    for (const auto& [path, date] : f.dates) SetMtime(root + path, date);

    inputs.action = static_cast<int>(scenario.action);
    inputs.source = root + "src/";
    inputs.target = root + "dst/";

    Outcome out;
    out.root = root;
    out.before = Take(root);
    if (fault) {
        test::Fault scoped = *fault;
        scoped.pathContains = "/tree/";
        fs.Add(scoped);
    }
    engine.state().previewMode = preview;
    engine.frame.InitSyncFiles();
    engine.pairRun.DoSyncFiles();
    engine.frame.FinishSyncFiles();
    engine.state().previewMode = false;
    fs.Clear();

    out.after = Take(root);
    struct stat st;
    if (::lstat((root + "trash").c_str(), &st) == 0)
        for (const auto& [path, content] : test::ReadTree(root + "trash/"))
            if (path.back() != '/') out.trashed.insert(content);
    out.log = ReadFile(engine.state().logFile);
    out.failedEntries = engine.state().failedEntries;
    out.injected = fs.injected;
    return out;
}

bool LogNamesAFailure(const std::string& log) {
    for (std::size_t at = 0; at < log.size();) {
        std::size_t end = log.find("\r\n", at);
        if (end == std::string::npos) end = log.size();
        if (entry::IsFailure(log.substr(at, end - at))) return true;
        at = end + 2;
    }
    return false;
}

// The log's entries without the start and closing lines (they carry the clock's time).
// The log's entries between its header and its closing line, with the world's own folder
// shown as "@" so that two worlds compare.
std::string Entries(const Outcome& outcome) {
    const std::string& log = outcome.log;
    std::size_t first = log.find("\r\n");
    std::size_t done = log.rfind("\r\nDone.  ");
    std::string entries = first == std::string::npos || done == std::string::npos || done < first
                              ? log
                              : log.substr(first, done - first);
    for (std::size_t at = entries.find(outcome.root); at != std::string::npos && !outcome.root.empty();
         at = entries.find(outcome.root, at + 1))
        entries.replace(at, outcome.root.size(), "@");
    return entries;
}

// What is wrong with the cell's outcome; empty when it passed.
std::string Judge(const Outcome& clean, const Outcome& got, bool preview) {
    std::string wrong;
    auto fail = [&](const std::string& why) { wrong += "\n    " + why; };
    const bool named = LogNamesAFailure(got.log);

    if (named && got.failedEntries == 0) fail("a failure entry was written but not counted");
    if (!named && got.failedEntries > 0) fail("a failure was counted but no entry names it");
    if (got.injected > 0 && !named) {
        // A fault that the run went round is fine only when nobody can tell.
        std::map<std::string, std::string> cleanContent, gotContent;
        for (const auto& [p, s] : clean.after) cleanContent[p] = s.content;
        for (const auto& [p, s] : got.after) gotContent[p] = s.content;
        if (gotContent != cleanContent)
            fail("a failed call left other trees than a clean run, and no entry says so");
        if (preview && Entries(got) != Entries(clean))
            fail("a failed call changed the preview's entries silently");
    }
    if (preview && got.after != got.before) fail("a preview changed the disk");

    // Each path is as it was, or as a clean run leaves it; a file that went to the trash (a
    // target removed before a replacing copy that then failed, say) can still be had back.
    std::map<std::string, bool> paths;
    for (const Snapshot* s : {&got.before, &got.after, &clean.after})
        for (const auto& item : *s) paths[item.first] = true;
    for (const auto& [path, unused] : paths) {
        auto state = [&](const Snapshot& s) {
            auto it = s.find(path);
            return it == s.end() ? std::string("<none>") : it->second.content;
        };
        std::string now = state(got.after);
        std::string was = state(got.before);
        bool inTrash = now == "<none>" && got.trashed.count(was) > 0;
        // An old target that could not be removed after its update stays beside it, whole, and
        // the log says so (Sync then restores it to the source like any other target file).
        bool keptAside = was == "<none>" && named &&
                         std::any_of(got.before.begin(), got.before.end(),
                                     [&](const auto& item) { return item.second.content == now; });
        if (now != was && now != state(clean.after) && !inTrash && !keptAside) {
            fail(path + " is neither as it was nor as a clean run leaves it (" + std::to_string(now.size()) +
                 " bytes)");
        }
    }
    // A file dated like its counterpart holds the same bytes.
    for (const auto& [path, s] : got.after) {
        if (path.rfind("dst/", 0) != 0 || s.content == "/") continue;
        auto other = got.after.find("src/" + path.substr(4));
        if (other == got.after.end() || other->second.content == "/") continue;
        if (other->second.mtime == s.mtime && other->second.content != s.content)
            fail(path + " has its counterpart's date but other bytes");
    }
    return wrong;
}

struct Tally {
    int passed = 0;
    int cells = 0;
    ~Tally() {
        if (cells > 0) std::printf("fault matrix: %d of %d cells passed\n", passed, cells);
    }
};
Tally g_tally;

class FaultMatrix : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FaultMatrix, EveryFailingCallIsNamedAndLeavesNoHalfWrittenFile) {
    const Scenario& scenario = Scenarios()[GetParam()];
    // Stat too: a source file that cannot be checked must keep Refresh from removing its copy.
    const FsOp ops[] = {FsOp::Open,   FsOp::Read,   FsOp::Write, FsOp::Truncate, FsOp::Sync,    FsOp::Close,
                        FsOp::Rename, FsOp::Unlink, FsOp::Mkdir, FsOp::SetTimes, FsOp::SetMode, FsOp::Stat,
                        FsOp::SetOwner};
    // The engine handles every error number alike; two of them tell a passing fault from a
    // lasting one where that matters (a full disk, a failing device).
    const int errors[] = {EIO, ENOSPC};
    int passed = 0, cells = 0;
    std::string failures;
    for (bool preview : {false, true}) {
        const Outcome clean = RunCell(scenario, preview, nullptr);
        ASSERT_FALSE(LogNamesAFailure(clean.log)) << clean.log;
        if (!preview) {
            ASSERT_NE(clean.after, clean.before) << "the scenario has work to do\n" << clean.log;
        }
        for (FsOp op : ops) {
            for (int error : errors) {
                for (int nth : {1, 2, 0}) {
                    test::Fault fault{op, error, "", nth};
                    Outcome got = RunCell(scenario, preview, &fault);
                    std::string wrong = Judge(clean, got, preview);
                    ++cells;
                    if (wrong.empty()) {
                        ++passed;
                        continue;
                    }
                    failures += std::string("\n  ") + scenario.name + (preview ? " preview" : " real") +
                                ", " + FsOpName(op) + " " + std::strerror(error) +
                                (nth == 1   ? ", first call"
                                 : nth == 2 ? ", second call"
                                            : ", every call") +
                                ":" + wrong + "\n    log:\n" + got.log;
                }
            }
        }
    }
    g_tally.passed += passed;
    g_tally.cells += cells;
    std::printf("%s: %d of %d cells passed\n", scenario.name, passed, cells);
    EXPECT_EQ(passed, cells) << failures;
}

INSTANTIATE_TEST_SUITE_P(Actions, FaultMatrix, ::testing::Range<std::size_t>(0, 12),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(Scenarios()[info.param].name);
                         });

}  // namespace
}  // namespace quillmar
