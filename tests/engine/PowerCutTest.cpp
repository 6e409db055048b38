// The order of writes and flushes under a power cut. An in-place update, and the replay of a
// journal it left behind, are cut after their k-th data write for every k (and once more just
// after they finished), with the disk keeping any share of what was not yet flushed; then the
// machine starts again and replays what journals are left. The target must come out with its
// old contents or its new ones, never a mix, and old contents must never carry the source's
// date (the next run would take them for up to date).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fakes.h"
#include "FileActions.h"
#include "LossyFileSystem.h"
#include "SyncEngine.h"
#include "TempTree.h"
#include "UpdateJournal.h"

namespace quillmar {
namespace {

using test::LossyFileSystem;
using Keep = LossyFileSystem::Keep;

constexpr std::int64_t kSourceDate = 1700000000;
constexpr std::int64_t kTargetDate = 1600000000;
const std::string kTarget = "/dst/f";

// One engine over a file system, with its log in /state.
struct Machine {
    explicit Machine(FileSystem& fs, fuzz::MemoryFileSystem& disk) : trash(disk) {
        engine = std::make_unique<SyncEngine>(SyncContext{fs, trash, clock, view, dialogs, pump, inputs, preview});
        engine->state().logFile = "/state/Quillmar.log";
        engine->state().sourceFolder = "/src/";
        engine->state().targetFolder = "/dst/";
        inputs.updateByDate = 0;
    }
    fuzz::MemoryTrash trash;
    test::FakeClock clock;
    test::RecordingRunView view;
    test::ScriptedDialogs dialogs;
    test::CountingPump pump;
    test::FakePairInputs inputs;
    test::RecordingPreviewHost preview;
    std::unique_ptr<SyncEngine> engine;
};

// Four full chunks and a short one, every chunk different between old and new.
struct Contents {
    std::string oldBytes = test::Pattern(4 * kChunkSize + 999, 1);
    std::string newBytes = test::Pattern(4 * kChunkSize + 999, 2);
};

void Prepare(fuzz::MemoryFileSystem& disk, const Contents& c) {
    disk.AddFolder("/src");
    disk.AddFolder("/dst");
    disk.AddFolder("/state");
    disk.AddFile("/src/f", c.newBytes, kSourceDate);
    disk.AddFile(kTarget, c.oldBytes, kTargetDate);
}

const std::vector<std::pair<const char*, std::vector<Keep>>>& Disks() {
    static const std::vector<std::pair<const char*, std::vector<Keep>>> disks = {
        {"loses every unflushed write", {}},
        {"keeps every unflushed write", {{"", -1}}},
        {"keeps the target's writes, loses the journal's", {{"/dst/", -1}}},
        {"keeps the journal's writes, loses the target's", {{"/journal/", -1}}},
        {"keeps the target's first write only", {{"/dst/", 1}}},
    };
    return disks;
}

// Starts the machine again: what journals are left are replayed, on a disk that no longer fails.
void Restart(fuzz::MemoryFileSystem& disk) {
    Machine m(disk, disk);
    ReplayJournals(m.engine->context(), m.engine->log);
}

::testing::AssertionResult OldOrNew(fuzz::MemoryFileSystem& disk, const Contents& c) {
    fuzz::MemoryFileSystem::Node* node = disk.Find(kTarget);
    if (!node) return ::testing::AssertionFailure() << "the target is gone";
    if (node->data == c.newBytes) return ::testing::AssertionSuccess();
    if (node->data != c.oldBytes) {
        std::size_t at = 0;
        while (at < node->data.size() && at < c.oldBytes.size() && node->data[at] == c.oldBytes[at]) ++at;
        return ::testing::AssertionFailure() << "a mix of old and new: " << node->data.size()
                                             << " bytes, first byte not old at " << at;
    }
    if (node->mtime == kSourceDate) return ::testing::AssertionFailure() << "old contents with the source's date";
    return ::testing::AssertionSuccess();
}

// Runs step on a lossy disk cut after its k-th write (or just after it ended), settles the disk
// as `keep` says, and restarts. False once k passes the step's last write.
bool CutAndRestart(fuzz::MemoryFileSystem& disk, int k, const std::vector<Keep>& keep,
                   const std::function<void(FileSystem&)>& step) {
    LossyFileSystem lossy(disk);
    lossy.cutAfterWrites = k;
    step(lossy);
    const bool cutInside = lossy.dead;
    lossy.dead = true;
    lossy.Settle(keep);
    Restart(disk);
    return cutInside;
}

void Update(FileSystem& fs, fuzz::MemoryFileSystem& disk) {
    Machine m(fs, disk);
    m.engine->actions.UpdateFile("/src/f", kTarget, false);
}

TEST(PowerCut, AnInPlaceUpdateEndsOldOrNew) {
    const Contents c;
    for (const auto& [label, keep] : Disks()) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(label) + ", cut after write " + std::to_string(k));
            fuzz::MemoryFileSystem disk;
            Prepare(disk, c);
            bool inside = CutAndRestart(disk, k, keep, [&](FileSystem& fs) { Update(fs, disk); });
            ASSERT_TRUE(OldOrNew(disk, c));
            if (!inside) break;
        }
    }
}

// The update is killed after its k-th write with nothing lost (a crash, not a power cut);
// then the replay at the next start is cut after its j-th write.
TEST(PowerCut, TheReplayOfAJournalEndsOldOrNew) {
    const Contents c;
    for (const auto& [label, keep] : Disks()) {
        for (int k = 2; k <= 8; k += 3) {
            for (int j = 1;; ++j) {
                SCOPED_TRACE(std::string(label) + ", update killed after write " + std::to_string(k) +
                             ", replay cut after write " + std::to_string(j));
                fuzz::MemoryFileSystem disk;
                Prepare(disk, c);
                {
                    LossyFileSystem killed(disk);
                    killed.cutAfterWrites = k;
                    Update(killed, disk);
                    killed.dead = true;
                    killed.Settle({{"", -1}});
                }
                bool inside = CutAndRestart(disk, j, keep, [&](FileSystem& fs) {
                    Machine m(fs, disk);
                    ReplayJournals(m.engine->context(), m.engine->log);
                });
                ASSERT_TRUE(OldOrNew(disk, c));
                if (!inside) break;
            }
        }
    }
}

}  // namespace
}  // namespace quillmar
