// SIGINT, SIGTERM and SIGHUP at random moments of a run act as Escape: the program stops at its
// next safe point, gives a file it was updating in place its old contents back at once, writes
// the closing "Done." line and the stored settings, and ends with 128 + the signal's number. A
// second signal ends it at once; the next run then restores from the journal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

using test::Exists;
using test::Pattern;

constexpr long long kSourceDate = 1600000000;
constexpr std::size_t kChunk = 51200;
constexpr int kSignalsSent = 24;

// The old target: every 8th chunk differs, so the update rewrites those chunks in place.
std::string Spread(const std::string& fresh) {
    std::string s = fresh;
    for (std::size_t at = 3 * kChunk; at < s.size(); at += 8 * kChunk) s[at] = static_cast<char>(~s[at]);
    return s;
}

class StopSignalTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::map<std::string, std::string> oldTargets, newTargets;
    std::map<std::string, std::string> sources;

    std::map<std::string, std::string> Environment(const std::string& config = "config") const {
        return {{"XDG_CONFIG_HOME", tmp / config},
                {"XDG_STATE_HOME", tmp / "state"},
                {"XDG_DATA_HOME", tmp / "data"}};
    }

    StopSignalTest() {
        const std::size_t sizes[] = {10u << 20, 16u << 20};
        for (unsigned i = 0; i < 2; ++i) {
            std::string name = "big" + std::to_string(i) + ".bin";
            newTargets[name] = Pattern(sizes[i], i + 11);
            oldTargets[name] = Spread(newTargets[name]);
        }
        newTargets["new.bin"] = Pattern(6u << 20, 17);  // copied as a new file
        for (const auto& [name, content] : newTargets)
            WriteFile(tmp / "src/" + name, content), SetMtime(tmp / "src/" + name, kSourceDate);
        MakeTree(tmp.path(), {{"state/", ""}, {"data/", ""}});
        sources = ReadTree(tmp / "src");
        // No active pair: a run that only replays the journals.
        WriteFile(tmp / "replay-only/Quillmar/Quillmar.conf",
                  "[MRU]\nCount=1\nSource1=" + tmp / "src/" + "\nTarget1=" + tmp / "data/" + "\nSelect1=False\n");
    }

    void Prepare() {
        std::system(("rm -rf '" + tmp / "dst" + "'").c_str());
        for (const auto& [name, content] : oldTargets) {
            WriteFile(tmp / "dst/" + name, content);
            SetMtime(tmp / "dst/" + name, kSourceDate - 1000);
        }
        WriteFile(tmp / "config/Quillmar/Quillmar.conf", "[MRU]\nCount=1\nSource1=" + tmp / "src/" +
                                                             "\nTarget1=" + tmp / "dst/" +
                                                             "\nAction1=0\nUpdateNewer1=0\n");
        ::unlink((tmp / "state/Quillmar/Quillmar.log").c_str());
    }

    // Each target file holds its old or its new contents, and nothing else is in the folder.
    std::string WhatIsWrong(bool mixedAllowed, std::vector<std::string>* mixed = nullptr) {
        std::string wrong;
        for (const auto& [name, content] : ReadTree(tmp / "dst")) {
            auto old = oldTargets.find(name);
            bool isNew = content == newTargets[name];
            bool isOld = old != oldTargets.end() && content == old->second;
            if (newTargets.count(name) == 0) {
                wrong += " unexpected dst/" + name + ";";
            } else if (!isNew && !isOld) {
                if (mixed) mixed->push_back(name);
                if (!mixedAllowed) wrong += " dst/" + name + " is neither old nor new;";
            }
        }
        for (const auto& [name, content] : oldTargets)
            if (!Exists(tmp / "dst/" + name)) wrong += " dst/" + name + " is gone;";
        return wrong;
    }

    bool JournalsLeft() const {
        std::string folder = tmp / "state/Quillmar/journal";
        return Exists(folder) && !ReadTree(folder).empty();
    }
};

// Starts a run and returns once it has begun (its log has its first line).
StartedProgram StartRun(const std::map<std::string, std::string>& environment, const std::string& logFile) {
    StartedProgram run = StartQuillmar({"--runall", "--hide"}, environment);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Exists(logFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    return run;
}

TEST_F(StopSignalTest, SignalsAtRandomMomentsStopTheRunLikeEscape) {
    const std::string logFile = tmp / "state/Quillmar/Quillmar.log";
    // How long the work of a run takes, from its first log line to its end (the shorter of
    // two): the signals fall within that time.
    double runMs = 0;
    for (int i = 0; i < 2; ++i) {
        Prepare();
        StartedProgram run = StartRun(Environment(), logFile);
        auto started = std::chrono::steady_clock::now();
        ProgramResult full = FinishProgram(run);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        runMs = i == 0 ? ms : std::min(runMs, ms);
        ASSERT_EQ(full.status, 0) << full.err;
        ASSERT_EQ(ReadTree(tmp / "dst"), sources);
    }

    const int kinds[] = {SIGINT, SIGTERM, SIGHUP};
    std::mt19937 random(20261224);
    std::uniform_real_distribution<double> moment(0.0, runMs);
    int stopped = 0, doubled = 0, finished = 0;
    std::string failures;
    for (int n = 0; n < kSignalsSent; ++n) {
        Prepare();
        const int signal = kinds[n % 3];
        const bool twice = n % 6 == 5;  // a second signal right after the first
        const double delayMs = moment(random);
        StartedProgram run = StartRun(Environment(), logFile);
        ASSERT_GT(run.pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(delayMs * 1000)));
        ::kill(run.pid, signal);
        if (twice) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ::kill(run.pid, signal);
        }
        ProgramResult result = FinishProgram(run);

        std::string wrong;
        if (ReadTree(tmp / "src") != sources) wrong += " the source changed;";
        std::string log = Exists(tmp / "state/Quillmar/Quillmar.log") ? ReadFile(tmp / "state/Quillmar/Quillmar.log")
                                                                      : std::string();
        if (result.status == 128 + signal) {
            ++stopped;
            // Stopped like Escape: nothing half done, nothing left for the next run to restore.
            wrong += WhatIsWrong(false);
            if (JournalsLeft()) wrong += " a journal is left;";
            if (log.find("\r\nDone.  ") == std::string::npos) wrong += " no closing line;";
            // A batch stores only the pairs it ran; the file is whole afterwards.
            std::string settings = ReadFile(tmp / "config/Quillmar/Quillmar.conf");
            if (settings.find("Source1=" + tmp / "src/") == std::string::npos ||
                settings.find("Target1=" + tmp / "dst/") == std::string::npos)
                wrong += " the stored pair is gone: " + settings + ";";
        } else if (result.status == 0) {
            ++finished;  // the signal came after the work was done
            if (ReadTree(tmp / "dst") != sources) wrong += " a run that ended with 0 did not finish;";
        } else if (result.status == -1) {
            // Ended by the signal itself: a second one, or one after the work, while the
            // program was ending. What it left half done has a journal, and the next run
            // restores it.
            ++doubled;
            if (!twice && log.find("\r\nDone.  ") == std::string::npos) wrong += " one signal ended a run at once;";
            std::vector<std::string> mixed;
            wrong += WhatIsWrong(true, &mixed);
            ProgramResult replay = RunQuillmar({"--all", "--hide"}, Environment("replay-only"));
            if (replay.status != 0)
                wrong += " the replay ended with " + std::to_string(replay.status) + ": " + replay.err;
            wrong += WhatIsWrong(false);  // whole again after the replay
        } else {
            wrong += " exit status " + std::to_string(result.status) + ": " + result.err;
        }
        ProgramResult next = RunQuillmar({"--runall", "--hide"}, Environment());
        if (next.status != 0) wrong += " the next run ended with " + std::to_string(next.status) + ": " + next.err;
        if (ReadTree(tmp / "dst") != sources) wrong += " the next run did not converge;";
        if (JournalsLeft()) wrong += " journals are left after the next run;";
        if (!wrong.empty())
            failures += "\n  signal " + std::to_string(signal) + (twice ? " twice" : "") + " after " +
                        std::to_string(delayMs) + " ms:" + wrong;
    }
    std::printf("signals: %d stopped the run, %d ended it at once, %d came after it (a run takes %.0f ms)\n",
                stopped, doubled, finished, runMs);
    EXPECT_EQ(failures, "");
    // Timing varies with the machine's load; a few must land inside the run to show anything.
    EXPECT_GE(stopped, 4) << "signals are to land inside the run";
}

}  // namespace
}  // namespace quillmar::test
