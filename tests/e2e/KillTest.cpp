// A run killed at random moments (SIGKILL: no clean-up of any kind) never leaves a file half
// old, half new for good: after each kill the sources are as they were, every target file holds
// its old or its new contents (or gets its old contents back from the journal at the start of
// the next run), and one more run brings the targets up to date.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

using test::Pattern;
using test::Exists;

constexpr long long kSourceDate = 1600000000;
constexpr std::size_t kChunk = 51200;
constexpr int kKills = 50;

// The old target: every 16th chunk differs, so the update rewrites those chunks in place.
std::string Spread(const std::string& fresh, unsigned seed) {
    std::string s = fresh;
    for (std::size_t at = (seed % 16) * kChunk; at < s.size(); at += 16 * kChunk)
        s[at] = static_cast<char>(~s[at]);
    return s;
}

std::vector<std::string> Journals(const std::string& folder) {
    std::vector<std::string> names;
    if (!Exists(folder)) return names;
    for (const auto& [name, content] : ReadTree(folder)) names.push_back(name);
    return names;
}

class KillTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::map<std::string, std::string> oldTargets, newTargets;  // of the Publish pair, by name
    std::map<std::string, std::string> sources1, sources2, oldTargets2;

    std::map<std::string, std::string> Environment(const std::string& config) const {
        return {{"XDG_CONFIG_HOME", tmp / config},
                {"XDG_STATE_HOME", tmp / "state"},
                {"XDG_DATA_HOME", tmp / "data"}};
    }

    KillTest() {
        const std::size_t sizes[] = {8u << 20, 12u << 20, 20u << 20};
        for (unsigned i = 0; i < 3; ++i) {
            std::string name = "big" + std::to_string(i) + ".bin";
            newTargets[name] = Pattern(sizes[i], i + 1);
            oldTargets[name] = Spread(newTargets[name], i);
        }
        newTargets["small.txt"] = "small and new";
        oldTargets["small.txt"] = "small and old";
        for (const auto& [name, content] : newTargets)
            WriteFile(tmp / "src1/" + name, content), SetMtime(tmp / "src1/" + name, kSourceDate);
        MakeTree(tmp.path(), {{"src2/keep.txt", "kept"}, {"state/", ""}, {"data/", ""}});
        SetMtime(tmp / "src2/keep.txt", kSourceDate);
        oldTargets2 = {
            {"keep.txt", "kept"}, {"extra1.txt", "extra one"}, {"extrasub/", ""}, {"extrasub/x.txt", "x"}};
        sources1 = ReadTree(tmp / "src1");
        sources2 = ReadTree(tmp / "src2");
        // Publish the big files, then Refresh a folder with files only in the target.
        WriteFile(tmp / "config/Quillmar/Quillmar.conf", "[MRU]\nCount=2\nSource1=" + tmp / "src1/" +
                                                             "\nTarget1=" + tmp / "dst1/" +
                                                             "\nAction1=0\nSource2=" + tmp / "src2/" +
                                                             "\nTarget2=" + tmp / "dst2/" + "\nAction2=3\n");
        // No active pair: a run that only replays the journals.
        WriteFile(tmp / "replay-only/Quillmar/Quillmar.conf",
                  "[MRU]\nCount=1\nSource1=" + tmp / "src2/" + "\nTarget1=" + tmp / "data/" + "\nSelect1=False\n");
    }

    void RestoreOldTargets() {
        std::system(("rm -rf '" + tmp / "dst2" + "'").c_str());
        for (const auto& [name, content] : oldTargets) RestoreFile(tmp / "dst1/" + name, content);
        std::system(("find '" + tmp / "dst1" + "' -name '*.Quillmar*' -delete").c_str());
        MakeTree(tmp / "dst2/", {{"keep.txt", "kept"}, {"extra1.txt", "extra one"}, {"extrasub/x.txt", "x"}});
        SetMtime(tmp / "dst2/keep.txt", kSourceDate);
    }

    // Puts the old contents back by rewriting only the chunks that differ: rewriting whole
    // files of megabytes fifty times would cost more than the runs.
    static void RestoreFile(const std::string& path, const std::string& content) {
        std::string now = Exists(path) ? ReadFile(path) : std::string();
        if (now.size() != content.size()) {
            WriteFile(path, content);
        } else if (now != content) {
            int fd = ::open(path.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            for (std::size_t at = 0; at < content.size(); at += kChunk) {
                std::size_t n = std::min(kChunk, content.size() - at);
                if (now.compare(at, n, content, at, n) != 0) {
                    ASSERT_EQ(::pwrite(fd, content.data() + at, n, static_cast<off_t>(at)),
                              static_cast<ssize_t>(n));
                }
            }
            ::close(fd);
        }
        SetMtime(path, kSourceDate - 1000);
    }

    // What is wrong with the target files: each must hold its old or its new contents.
    std::string Classify(std::vector<std::string>& mixed) {
        std::string wrong;
        for (const auto& [name, content] : ReadTree(tmp / "dst1")) {
            auto old = oldTargets.find(name);
            if (old == oldTargets.end()) {
                wrong += " unexpected dst1/" + name + ";";
            } else if (content != old->second && content != newTargets[name]) {
                mixed.push_back(name);
            }
        }
        for (const auto& [name, content] : oldTargets)
            if (!Exists(tmp / "dst1/" + name)) wrong += " dst1/" + name + " is gone;";
        for (const auto& [name, content] : ReadTree(tmp / "dst2")) {
            auto old = oldTargets2.find(name);
            if (old == oldTargets2.end() || old->second != content) wrong += " dst2/" + name + " changed;";
        }
        if (!Exists(tmp / "dst2/keep.txt")) wrong += " dst2/keep.txt is gone;";
        return wrong;
    }
};

TEST_F(KillTest, FiftyKillsAtRandomMomentsLeaveEveryTargetOldOrNew) {
    // How long a whole run takes (the shorter of two): the kills fall within that time.
    double runMs = 0;
    for (int i = 0; i < 2; ++i) {
        RestoreOldTargets();
        auto started = std::chrono::steady_clock::now();
        ProgramResult full = RunQuillmar({"--runall", "--hide"}, Environment("config"));
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        runMs = i == 0 ? ms : std::min(runMs, ms);
        ASSERT_EQ(full.status, 0) << full.err;
        ASSERT_EQ(ReadTree(tmp / "dst1"), sources1);
        ASSERT_EQ(ReadTree(tmp / "dst2"), sources2);
    }
    const std::string log = ReadFile(tmp / "state/Quillmar/Quillmar.log");
    ASSERT_NE(log.find("Updated: big2.bin"), std::string::npos) << log;

    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> moment(0.0, runMs);
    int survived = 0, midUpdate = 0;
    std::string failures;
    for (int kill = 0; kill < kKills; ++kill) {
        RestoreOldTargets();
        const double delayMs = moment(random);
        StartedProgram run = StartQuillmar({"--runall", "--hide"}, Environment("config"));
        ASSERT_GT(run.pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(delayMs * 1000)));
        ::kill(run.pid, SIGKILL);
        (void)FinishProgram(run);

        std::string wrong;
        if (ReadTree(tmp / "src1") != sources1 || ReadTree(tmp / "src2") != sources2)
            wrong += " a source changed;";
        std::vector<std::string> mixed;
        wrong += Classify(mixed);
        if (!mixed.empty()) ++midUpdate;
        // The next run begins with the replay: a run of no pair shows what it leaves.
        if (!Journals(tmp / "state/Quillmar/journal").empty()) {
            ProgramResult replay = RunQuillmar({"--all", "--hide"}, Environment("replay-only"));
            if (replay.status != 0)
                wrong += " the replay ended with " + std::to_string(replay.status) + ": " + replay.err;
            std::vector<std::string> stillMixed;
            wrong += Classify(stillMixed);
            for (const std::string& name : stillMixed)
                wrong += " dst1/" + name + " is half old, half new after the replay;";
            for (const std::string& name : mixed)
                if (ReadFile(tmp / "dst1/" + name) != oldTargets[name])
                    wrong += " dst1/" + name + " did not get its old contents back;";
        } else {
            for (const std::string& name : mixed)
                wrong += " dst1/" + name + " is half old, half new, with no journal;";
        }
        ProgramResult next = RunQuillmar({"--runall", "--hide"}, Environment("config"));
        if (next.status != 0)
            wrong += " the next run ended with " + std::to_string(next.status) + ": " + next.err;
        if (ReadTree(tmp / "dst1") != sources1 || ReadTree(tmp / "dst2") != sources2)
            wrong += " the next run did not converge;";
        if (!Journals(tmp / "state/Quillmar/journal").empty()) wrong += " journals are left;";
        if (wrong.empty()) {
            ++survived;
        } else {
            failures +=
                "\n  kill " + std::to_string(kill) + " after " + std::to_string(delayMs) + " ms:" + wrong;
        }
    }
    std::printf(
        "kills survived: %d of %d (%d of them in the middle of an update; a whole run takes %.0f ms)\n",
        survived, kKills, midUpdate, runMs);
    EXPECT_EQ(survived, kKills) << failures;
}

}  // namespace
}  // namespace quillmar::test
