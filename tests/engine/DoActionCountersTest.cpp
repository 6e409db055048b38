// The run's counters after each of the ten actions, real and preview, on the same three files:
// one that differs from its target, one identical to it, and one without a target.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "FileActions.h"
#include "FileQueries.h"
#include "SyncAction.h"

namespace quillmar {
namespace {

constexpr long long kOld = 1600000000;
constexpr long long kNew = 1600000100;

struct Counters {
    int written, deleted;
    double writtenBytes, skippedBytes;
    bool operator==(const Counters&) const = default;
};

void PrintTo(const Counters& c, std::ostream* os) {
    *os << "written " << c.written << ", deleted " << c.deleted << ", written bytes " << c.writtenBytes
        << ", skipped bytes " << c.skippedBytes;
}

struct CounterCase {
    SyncAction action;
    Counters real, preview;
};

// s/differs ("alpha", newer than t/differs, "old"), s/same and t/same ("same", one date),
// s/new ("fresh!") without a target.
const std::vector<CounterCase> kCases = {
    // The synchronising actions write the differing and the new file in a real run; a preview
    // counts the differing one at its first differing chunk and the new one as skipped.
    {SyncAction::Publish, {2, 0, 11, 4}, {1, 0, 0, 10}},
    {SyncAction::Update, {1, 0, 5, 4}, {1, 0, 0, 4}},
    {SyncAction::Sync, {2, 0, 11, 4}, {1, 0, 0, 10}},
    {SyncAction::Refresh, {2, 0, 11, 4}, {1, 0, 0, 10}},
    // The identical file counts as skipped wherever it is compared; previews count nothing else.
    {SyncAction::Copy, {2, 0, 11, 4}, {0, 0, 0, 4}},
    {SyncAction::CopyReplace, {2, 1, 11, 4}, {0, 0, 0, 4}},
    // Move deletes the source whose copy is already there; Move-Replace also the old target.
    {SyncAction::Move, {2, 1, 11, 4}, {0, 0, 0, 4}},
    {SyncAction::MoveReplace, {2, 2, 11, 4}, {0, 0, 0, 4}},
    {SyncAction::Rename, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {SyncAction::Delete, {0, 3, 0, 0}, {0, 0, 0, 0}},
};

TEST(DoActionCounters, AfterEachActionInBothKindsOfRun) {
    for (const CounterCase& c : kCases) {
        for (bool preview : {false, true}) {
            SCOPED_TRACE(ActionName(static_cast<int>(c.action)) + (preview ? " preview" : " real"));
            test::EngineFixture f;
            const std::string s = f.tmp / "s/", t = f.tmp / "t/";
            test::MakeTree(f.tmp.path(), {{"s/differs", "alpha"},
                                          {"t/differs", "old"},
                                          {"s/same", "same"},
                                          {"t/same", "same"},
                                          {"s/new", "fresh!"}});
            test::SetMtime(s + "differs", kNew);
            test::SetMtime(t + "differs", kOld);
            test::SetMtime(s + "same", kOld);
            test::SetMtime(t + "same", kOld);
            test::SetMtime(s + "new", kNew);
            f.inputs.action = static_cast<int>(c.action);
            f.state().sourceFolder = s;
            f.state().targetFolder = t;
            f.state().previewMode = preview;
            f.engine->frame.InitSyncFiles();
            for (const char* name : {"differs", "same", "new"})
                f.engine->actions.DoAction(s + name, t + name, false);

            const RunState& state = f.state();
            EXPECT_EQ(
                (Counters{state.writtenCount, state.deletedCount, state.writtenBytes, state.skippedBytes}),
                preview ? c.preview : c.real);
            // The labels show the totals, once there is anything to show (all of them here
            // below a thousand bytes).
            if (state.writtenBytes > 0) {
                EXPECT_EQ(f.view.texts[Label::Write], std::to_string(static_cast<long long>(state.writtenBytes)) + " bytes");
            }
            if (state.skippedBytes > 0) {
                EXPECT_EQ(f.view.texts[Label::Skip], std::to_string(static_cast<long long>(state.skippedBytes)) + " bytes");
            }
        }
    }
}

}  // namespace
}  // namespace quillmar
