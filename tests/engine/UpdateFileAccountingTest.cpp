// UpdateFile over many sizes and differences around the chunk and block boundaries: the target
// ends equal to the source, and what is counted as written and skipped follows the chunks.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "EngineFixture.h"
#include "FileActions.h"

namespace quillmar {
namespace {

using Tree = std::map<std::string, std::string>;

constexpr long long kSourceDate = 1600000000;
constexpr long long kTargetDate = 1600000100;

// Bytes written and skipped as the chunk rule gives them: each chunk of the source against
// the target's bytes at the same place.
// A preview stops at the first differing chunk.
void ExpectedAccounting(const std::string& source, const std::string& target, bool preview, double& written,
                        double& skipped) {
    written = skipped = 0;
    for (std::size_t at = 0; at < source.size(); at += kChunkSize) {
        std::size_t length = std::min(kChunkSize, source.size() - at);
        bool equal = at + length <= target.size() && source.compare(at, length, target, at, length) == 0;
        (equal ? skipped : written) += static_cast<double>(length);
        if (!equal && preview) break;
    }
}

TEST(UpdateFileAccounting, RandomSizesAndDifferencesAroundTheBoundaries) {
    std::mt19937 random(20240611);
    const std::vector<std::size_t> sizes = {0,
                                            1,
                                            kChunkSize - 1,
                                            kChunkSize,
                                            kChunkSize + 1,
                                            kBlockSize - 1,
                                            kBlockSize,
                                            kBlockSize + 1,
                                            kBlockSize + kChunkSize,
                                            2 * kBlockSize + 7};
    for (int round = 0; round < 40; ++round) {
        std::size_t size = sizes[random() % sizes.size()];
        std::string source(size, '\0');
        for (std::size_t at = 0; at < size; at += 4) {
            std::uint32_t word = random();
            source.replace(at, std::min<std::size_t>(4, size - at), reinterpret_cast<const char*>(&word),
                           std::min<std::size_t>(4, size - at));
        }
        // The target: the source cut, extended or left, with a few bytes flipped.
        std::string target = source;
        switch (random() % 4) {
            case 0:
                target.resize(sizes[random() % sizes.size()] % (size + 1));
                break;
            case 1:
                target.resize(size + 1 + random() % (2 * kChunkSize), 'x');
                break;
            default:
                break;
        }
        for (int flips = random() % 4; flips > 0 && !target.empty(); --flips)
            target[random() % target.size()] ^= static_cast<char>(1 + random() % 255);
        const bool targetExists = random() % 5 != 0;
        const bool hardLinked = targetExists && random() % 4 == 0;
        const bool preview = random() % 4 == 0;
        SCOPED_TRACE("round " + std::to_string(round) + ": source " + std::to_string(size) + ", target " +
                     (targetExists ? std::to_string(target.size()) : std::string("missing")) +
                     (hardLinked ? ", hard-linked" : "") + (preview ? ", preview" : ""));

        test::EngineFixture f;
        const std::string s = f.tmp / "s/a", t = f.tmp / "t/a";
        test::WriteFile(s, source);
        test::SetMtime(s, kSourceDate);
        if (targetExists) {
            test::WriteFile(t, target);
            test::SetMtime(t, kTargetDate);
            if (hardLinked) {
                ASSERT_EQ(::link(t.c_str(), (f.tmp / "other").c_str()), 0);
            }
        }
        f.inputs.updateByDate = 0;
        f.state().sourceFolder = f.tmp / "s/";
        f.state().targetFolder = f.tmp / "t/";
        f.state().previewMode = preview;
        f.engine->frame.InitSyncFiles();
        const std::size_t logStart = f.Log().size();
        f.engine->actions.UpdateFile(s, t, false);

        if (preview) {
            EXPECT_EQ(test::ReadTree(f.tmp / "t"), targetExists ? (Tree{{"a", target}}) : Tree{});
        } else {
            ASSERT_EQ(test::ReadFile(t), source);
            EXPECT_EQ(test::GetMtime(t), kSourceDate);
        }
        if (hardLinked) {
            EXPECT_EQ(test::ReadFile(f.tmp / "other"), target);
        }
        double written = 0, skipped = 0;
        std::string entry;
        if (preview && !targetExists) {
            skipped = static_cast<double>(size);
            entry = "Copy: a\r\n";
        } else {
            // A larger target is set aside (a preview reads it as empty too), so the copy goes
            // into an empty file.
            bool fresh = !targetExists || target.size() > source.size();
            ExpectedAccounting(source, fresh ? std::string() : target, preview, written, skipped);
            if (written > 0)
                entry =
                    std::string(targetExists ? (preview ? "Update: " : "Updated: ") : "Copied: ") + "a\r\n";
        }
        EXPECT_EQ(f.state().writtenBytes, preview ? 0 : written);
        EXPECT_EQ(f.state().skippedBytes, skipped);
        EXPECT_EQ(f.state().writtenCount, written > 0 ? 1 : 0);
        EXPECT_EQ(f.Log().substr(logStart), entry);
        EXPECT_TRUE(f.dialogs.messages.empty());
    }
}

}  // namespace
}  // namespace quillmar
