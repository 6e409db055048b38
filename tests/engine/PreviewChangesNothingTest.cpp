// A preview is the plan of a run: it must leave both trees exactly as they are (only the log is
// written), and the real run must then do what the preview's checked lines say, verb for verb.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RunPair.h"

namespace quillmar {
namespace {

using test::EngineFixture;
using test::MakeTree;
using test::ReadTree;
using test::RunPair;
using test::SetMtime;

constexpr long long kDate = 1600000000;

// One tree that gives every action something to do: new, changed, identical files, a target
// dated later than its source, and files and a folder only the target has.
void MakePair(EngineFixture& f) {
    MakeTree(f.tmp.path(), {{"src/new.txt", "new"},
                            {"src/changed.txt", "changed, and longer"},
                            {"src/same.txt", "same"},
                            {"src/newer.txt", "an older source"},
                            {"src/sub/deep.txt", "deep"},
                            {"src/big.bin", std::string(1500000, 'b')},
                            {"dst/changed.txt", "old"},
                            {"dst/same.txt", "same"},
                            {"dst/newer.txt", "a newer target"},
                            {"dst/big.bin", std::string(1400000, 'b') + std::string(100000, 'B')},
                            {"dst/extra.txt", "only in the target"},
                            {"dst/extradir/x.txt", "only in the target too"}});
    for (const char* file :
         {"src/new.txt", "src/changed.txt", "src/same.txt", "src/newer.txt", "src/sub/deep.txt",
          "src/big.bin", "dst/same.txt", "dst/extra.txt", "dst/extradir/x.txt"})
        SetMtime(f.tmp / file, kDate);
    SetMtime(f.tmp / "dst/changed.txt", kDate - 100);
    SetMtime(f.tmp / "dst/big.bin", kDate - 100);
    SetMtime(f.tmp / "dst/newer.txt", kDate + 100);
}

// Preview verb -> the verb the real run writes for the same action.
const std::map<std::string, std::string> kRealVerb = {{"Copy: ", "Copied: "},
                                                      {"Update: ", "Updated: "},
                                                      {"Move: ", "Moved: "},
                                                      {"Rename: ", "Renamed: "},
                                                      {"Delete: ", "Deleted: "}};

// The verb a line begins with, of the real or the preview verbs; "" for any other line.
std::string VerbOf(const std::string& line) {
    for (const auto& [preview, real] : kRealVerb) {
        if (line.starts_with(real)) return real;
        if (line.starts_with(preview)) return preview;
    }
    return {};
}

TEST(PreviewChangesNothing, EveryActionPreviewsWithoutTouchingTheTreesAndRunsWhatItShowed) {
    for (int a = 0; a < kActionCount; ++a) {
        const auto action = static_cast<SyncAction>(a);
        SCOPED_TRACE(ActionName(a));
        EngineFixture f;
        MakePair(f);
        const std::string src = f.tmp / "src/", dst = f.tmp / "dst/";
        const auto sourceBefore = ReadTree(src), targetBefore = ReadTree(dst);
        const std::string logFolder = f.tmp / "state";

        test::PreviewLines lines = RunPair(f, action, src, dst, true);
        EXPECT_EQ(ReadTree(src), sourceBefore);
        EXPECT_EQ(ReadTree(dst), targetBefore);
        EXPECT_TRUE(f.trash.trashed.empty());
        for (const std::string& call : f.fs.calls)
            EXPECT_NE(call.find(logFolder), std::string::npos) << "a preview changed something: " << call;
        EXPECT_TRUE(test::FailureLines(f).empty()) << f.Log();

        // What the real run should write, line for line, from the preview's checked lines.
        std::vector<std::string> expected;
        for (const std::string& line : test::CheckedLines(lines)) {
            std::string verb = VerbOf(line);
            ASSERT_TRUE(kRealVerb.count(verb)) << "a checked line that is no action: " << line;
            std::string path = line.substr(verb.size());
            // Where the target already holds an identical copy, the preview shows the move but
            // the run only removes the source (and Move-Replace then leaves the target alone).
            if ((action == SyncAction::Move || action == SyncAction::MoveReplace) &&
                path.ends_with("same.txt")) {
                if (verb == "Move: ") expected.push_back("Deleted: " + path);
                continue;
            }
            // Refresh removes an extra folder with its contents; the files listed below it are
            // then gone already and counted without an entry of their own.
            if (action == SyncAction::Refresh && path.starts_with(dst + "extradir/")) continue;
            expected.push_back(kRealVerb.at(verb) + path);
        }
        EXPECT_FALSE(expected.empty());

        f.fs.calls.clear();
        RunPair(f, action, src, dst, false);
        std::vector<std::string> done;
        for (const std::string& line : test::LogLines(f)) {
            if (!VerbOf(line).empty()) done.push_back(line);
        }
        EXPECT_EQ(done, expected);
        EXPECT_TRUE(test::FailureLines(f).empty()) << f.Log();
        EXPECT_FALSE(f.fs.calls.empty());
    }
}

}  // namespace
}  // namespace quillmar
