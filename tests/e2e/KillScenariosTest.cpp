// Kills (SIGKILL: no clean-up of any kind) at random moments of four kinds of run: Publish with
// new files, larger, hard-linked and in-place targets, links and many small files (copied
// ahead by workers, new folders' ones too); Refresh
// removing thousands of extras to the trash; Move across file systems; Sync restoring large
// target-only files to the source; Publish of many small files onto a FUSE mount (exFAT), where
// each copier writes into a folder of its own. After each kill every file under its own name holds its old
// or its new contents in full, and nothing is lost; the next run settles what the kill left and
// converges, and the run after it does nothing.
//
// QUILLMAR_KILLS sets the kills per scenario (a few by default; bench/kills runs 100).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "BindfsMount.h"
#include "MountedDisk.h"
#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

using Tree = std::map<std::string, std::string>;

constexpr long long kSourceDate = 1600000000;
constexpr long long kTargetDate = 1500000000;
constexpr std::size_t kChunk = 51200;

enum class Kind { Publish, Refresh, MoveAcross, SyncRestore, PublishOntoAMount, PublishOntoFuse };

int KillsPerScenario() {
    const char* text = std::getenv("QUILLMAR_KILLS");
    int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 3;
}

bool IsLeftoverName(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.find(".quillmar-tmp-") != std::string::npos) return true;
    std::size_t at = name.rfind(".Quillmar");
    return at != std::string::npos && at + 9 < name.size() &&
           name.find_first_not_of("0123456789", at + 9) == std::string::npos;
}

// Every chunk of fresh, with every 16th chunk changed.
std::string Spread(const std::string& fresh) {
    std::string s = fresh;
    for (std::size_t at = 3 * kChunk; at < s.size(); at += 16 * kChunk) s[at] = static_cast<char>(~s[at]);
    return s;
}

class KillScenarios : public ::testing::TestWithParam<Kind> {
protected:
    TempDir tmp;
    std::unique_ptr<TempDir> shm;  // the other file system of a move
    std::unique_ptr<MountedDisk> disk;  // the mount of a Publish onto one
    std::unique_ptr<BindfsMount> bound;  // or the FUSE mount without RENAME_NOREPLACE
    std::string src, dst;          // the pair's folders
    Tree oldSrc, oldDst, newSrc, newDst;
    Tree oldLinks, newLinks;  // links: relative path -> target text, in dst (both states)
    std::string outside;      // a second name of a hard-linked target, outside the pair
    std::string outsideContent;

    std::map<std::string, std::string> Environment() const {
        return {{"XDG_CONFIG_HOME", tmp / "config"}, {"XDG_STATE_HOME", tmp / "state"},
                {"XDG_DATA_HOME", tmp / "data"}};
    }
    std::string Trash() const { return tmp / "data/Trash/"; }
    // Refresh removes nearly all of its target here, which a run would otherwise ask about.
    std::vector<std::string> Arguments() const {
        if (GetParam() == Kind::Refresh) return {"--runall", "--hide", "--allow-mass-removal"};
        return {"--runall", "--hide"};
    }
    std::string State() const { return tmp / "state/Quillmar/"; }

    void SetUp() override {
        src = tmp / "src/";
        dst = tmp / "dst/";
        int action = 0;
        switch (GetParam()) {
            case Kind::Publish: {
                action = 0;
                newSrc = {{"new1.bin", Pattern(4 << 20, 1)}, {"new2.bin", Pattern(2 << 20, 2)},
                          {"larger.bin", Pattern(2 << 20, 3)}, {"linked.bin", Pattern(3 << 20, 4)},
                          {"inplace.bin", Pattern(4 << 20, 5)}, {"empty", ""}};
                for (int i = 0; i < 300; ++i)
                    newSrc["small/" + std::to_string(i) + ".txt"] = Pattern(1000 + 7 * i, 100 + i);
                // Folders the target lacks, whose files the workers copy ahead before the
                // folders exist, and small larger targets that workers copy afresh.
                for (int i = 0; i < 400; ++i)
                    newSrc["fresh/" + std::to_string(i % 20) + "/" + std::to_string(i) + ".txt"] =
                        Pattern(2000 + 11 * i, 700 + i);
                for (int i = 0; i < 20; ++i) newSrc["shrunk/" + std::to_string(i)] = Pattern(3000 + i, 1100 + i);
                oldDst = {{"larger.bin", Pattern(5 << 20, 6)}, {"linked.bin", Pattern((3 << 20) + 10, 7)},
                          {"inplace.bin", Spread(newSrc["inplace.bin"])}};
                for (int i = 0; i < 300; i += 3)
                    oldDst["small/" + std::to_string(i) + ".txt"] = Pattern(900 + 5 * i, 500 + i);
                for (int i = 0; i < 20; ++i) oldDst["shrunk/" + std::to_string(i)] = Pattern(9000 + i, 1200 + i);
                oldLinks = {{"link", "to-the-old-place"}};
                newLinks = {{"link", "to-a-new-place-now"}};
                outside = tmp / "outside-name";
                outsideContent = oldDst["linked.bin"];
                oldSrc = newSrc;
                newDst = newSrc;
                break;
            }
            case Kind::Refresh:
                action = 3;
                oldSrc = newSrc = {{"keep.txt", "kept"}};
                oldDst = newDst = {{"keep.txt", "kept"}};
                for (int i = 0; i < 2000; ++i) oldDst["extra-" + std::to_string(i)] = "extra " + std::to_string(i);
                for (int i = 0; i < 5; ++i) oldDst["folder" + std::to_string(i) + "/x"] = "in folder " + std::to_string(i);
                break;
            case Kind::MoveAcross:
                action = 6;
                if (::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm for a second file system";
                shm = std::make_unique<TempDir>("/dev/shm");
                src = *shm / "src/";
                for (int i = 0; i < 6; ++i) oldSrc["big" + std::to_string(i) + ".bin"] = Pattern((6 + i) << 20, 10 + i);
                for (int i = 0; i < 50; ++i) oldSrc["small" + std::to_string(i)] = Pattern(3000 + i, 40 + i);
                newDst = oldSrc;
                break;
            case Kind::PublishOntoAMount:
            case Kind::PublishOntoFuse: {
                action = 0;
                // exFAT through FUSE keeps no links; bindfs keeps them, and the copies then take
                // their final names as second names.
                if (GetParam() == Kind::PublishOntoAMount) {
                    disk = std::make_unique<MountedDisk>(tmp.path(), "exfat");
                    if (!disk->ok()) GTEST_SKIP() << disk->why();
                    dst = disk->top() + "pair/";
                } else {
                    bound = std::make_unique<BindfsMount>(tmp / "lower/", tmp / "bound/");
                    if (!bound->ok()) GTEST_SKIP() << bound->why();
                    dst = bound->top() + "pair/";
                }
                for (int i = 0; i < 600; ++i)
                    newSrc["fresh/" + std::to_string(i % 30) + "/" + std::to_string(i) + ".txt"] =
                        Pattern(1500 + 13 * i, 300 + i);
                for (int i = 0; i < 100; ++i) newSrc["top" + std::to_string(i)] = Pattern(2500 + i, 1300 + i);
                for (int i = 0; i < 40; ++i) {
                    newSrc["shrunk/" + std::to_string(i)] = Pattern(3000 + i, 1100 + i);
                    oldDst["shrunk/" + std::to_string(i)] = Pattern(9000 + i, 1200 + i);
                }
                oldSrc = newSrc;
                newDst = newSrc;
                break;
            }
            case Kind::SyncRestore:
                action = 2;
                oldSrc = oldDst = {{"a.txt", "in both"}};
                for (int i = 0; i < 4; ++i) oldDst["only" + std::to_string(i) + ".bin"] = Pattern((16 - i) << 20, 20 + i);
                oldDst["sub/only.bin"] = Pattern(6 << 20, 30);
                newSrc = newDst = oldDst;
                break;
        }
        WriteFile(tmp / "config/Quillmar/Quillmar.conf", "[MRU]\nCount=1\nSource1=" + src + "\nTarget1=" + dst +
                                                             "\nAction1=" + std::to_string(action) +
                                                             "\nUpdateNewer1=0\n");
        MakeTree(tmp.path(), {{"state/", ""}, {"data/", ""}});
    }

    // The old state again: both folders, the trash emptied, nothing left in the state folder
    // but the settings' and the log's folders.
    void Reset() {
        for (const std::string& folder : {src, dst, Trash()}) std::filesystem::remove_all(folder);
        std::filesystem::remove_all(State());
        std::filesystem::create_directories(src);
        std::filesystem::create_directories(dst);
        for (const auto& [name, content] : oldSrc) WriteFile(src + name, content), SetMtime(src + name, kSourceDate);
        for (const auto& [name, content] : oldDst) WriteFile(dst + name, content), SetMtime(dst + name, kTargetDate);
        for (const auto& [name, text] : newLinks) (void)::symlink(text.c_str(), (src + name).c_str());
        for (const auto& [name, text] : oldLinks) (void)::symlink(text.c_str(), (dst + name).c_str());
        if (!outside.empty()) {
            ::unlink(outside.c_str());
            ASSERT_EQ(::link((dst + "linked.bin").c_str(), outside.c_str()), 0);
        }
    }

    // Files below root by relative path; links as "-> text".
    static Tree Files(const std::string& root) {
        Tree out;
        if (!Exists(root)) return out;
        for (auto& [name, content] : ReadTree(root))
            if (name.empty() || name.back() != '/') out[name] = content;
        return out;
    }
    static std::string LinkText(const std::string& text) { return "-> " + text; }

    // What is wrong right after a kill: a file under its own name that is neither old nor new,
    // or something lost.
    std::string CheckAfterKill() {
        std::string wrong;
        auto side = [&](const std::string& root, const Tree& olds, const Tree& news, const Tree& oldL,
                        const Tree& newL, const char* label) {
            for (const auto& [name, content] : Files(root)) {
                if (IsLeftoverName(name)) continue;
                bool ok = false;
                for (const Tree* t : {&olds, &news}) {
                    auto it = t->find(name);
                    if (it != t->end() && it->second == content) ok = true;
                }
                for (const Tree* t : {&oldL, &newL}) {
                    auto it = t->find(name);
                    if (it != t->end() && LinkText(it->second) == content) ok = true;
                }
                if (!ok) wrong += std::string(" ") + label + name + " is neither old nor new (" +
                                  std::to_string(content.size()) + " bytes);";
            }
        };
        const bool publish = GetParam() == Kind::Publish;
        side(src, oldSrc, newSrc, publish ? newLinks : Tree{}, publish ? newLinks : Tree{}, "src/");
        side(dst, oldDst, newDst, oldLinks, newLinks, "dst/");
        if (!outside.empty() && ReadFile(outside) != outsideContent) wrong += " the other name of linked.bin changed;";

        // Nothing lost. A file that stays in the pair is there under its name (or, for the
        // moment its new copy takes its place, under the name it was set aside as).
        for (const auto& [root, olds, news] : {std::tuple{src, &oldSrc, &newSrc}, std::tuple{dst, &oldDst, &newDst}})
            for (const auto& [name, content] : *olds)
                if (news->count(name) && !Exists(root + name) && ReadFile(root + name + ".Quillmar1") != content)
                    wrong += " " + name + " is gone;";
        // What leaves the pair, moved or removed to the trash, is whole in one place at least.
        if (GetParam() == Kind::Refresh || GetParam() == Kind::MoveAcross) {
            std::multiset<std::string> everywhere;
            for (const std::string& root : {src, dst, Trash() + "files/"})
                for (const auto& [name, content] : Files(root)) everywhere.insert(content);
            for (const Tree* t : {&oldSrc, &oldDst})
                for (const auto& [name, content] : *t)
                    if (!everywhere.count(content)) wrong += " the contents of " + name + " are nowhere;";
        }
        return wrong;
    }

    // Whether a temporary, a set-aside target, an info file of the trash or the notes of them
    // are on the disk (names only, so it costs little).
    bool LeftSomething() const {
        if (Exists(State() + "leftovers")) return true;
        for (const std::string& root : {src, dst, Trash() + "info/"}) {
            if (!Exists(root)) continue;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                if (IsLeftoverName(entry.path().string()) || entry.path().extension() == ".trashinfo") {
                    if (root != Trash() + "info/") return true;
                    std::string item = entry.path().stem().string();
                    if (!Exists(Trash() + "files/" + item)) return true;
                }
        }
        return false;
    }

    // What is wrong once the runs after the kill are over.
    std::string CheckConverged() {
        std::string wrong;
        Tree wantSrc = newSrc, wantDst = newDst;
        for (const auto& [name, text] : newLinks) wantSrc[name] = LinkText(text), wantDst[name] = LinkText(text);
        auto differ = [](const Tree& got, const Tree& want, const std::string& label) {
            std::string out;
            for (const auto& [name, content] : got) {
                auto it = want.find(name);
                if (it == want.end()) out += " " + label + name + " is there;";
                else if (it->second != content) out += " " + label + name + " differs;";
            }
            for (const auto& [name, content] : want)
                if (!got.count(name)) out += " " + label + name + " is missing;";
            return out;
        };
        wrong += differ(Files(src), wantSrc, "src/") + differ(Files(dst), wantDst, "dst/");
        for (const std::string& root : {src, dst})
            for (const auto& [name, content] : ReadTree(root))
                if (IsLeftoverName(name)) wrong += " " + name + " is left;";
        // A copy placed under a second name keeps none of its first one.
        if (GetParam() == Kind::PublishOntoFuse)
            for (const auto& [name, content] : Files(dst)) {
                struct stat st;
                if (::lstat((dst + name).c_str(), &st) == 0 && st.st_nlink != 1)
                    wrong += " " + name + " has " + std::to_string(st.st_nlink) + " names;";
            }
        // No info file without its item in the trash, and no item without its info.
        std::set<std::string> items, infos;
        if (Exists(Trash() + "files"))
            for (const auto& entry : std::filesystem::directory_iterator(Trash() + "files"))
                items.insert(entry.path().filename().string());
        if (Exists(Trash() + "info"))
            for (const auto& entry : std::filesystem::directory_iterator(Trash() + "info")) {
                std::string name = entry.path().filename().string();
                infos.insert(name.substr(0, name.size() - std::string(".trashinfo").size()));
            }
        for (const std::string& i : infos)
            if (!items.count(i)) wrong += " an orphan trash info " + i + ".trashinfo is left;";
        if (Exists(State() + "leftovers")) wrong += " the notes of leftovers are left;";
        if (Exists(State() + "journal") && !ReadTree(State() + "journal").empty()) wrong += " journals are left;";
        return wrong;
    }
};

TEST_P(KillScenarios, KillsAtRandomMomentsLeaveEveryFileOldOrNewAndTheNextRunConverges) {
    // How long a whole run takes (the shorter of two): the kills fall within that time.
    double runMs = 0;
    for (int i = 0; i < 2; ++i) {
        Reset();
        auto started = std::chrono::steady_clock::now();
        ProgramResult full = RunQuillmar(Arguments(), Environment());
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        runMs = i == 0 ? ms : std::min(runMs, ms);
        ASSERT_EQ(full.status, 0) << full.err << ReadFile(State() + "Quillmar.log");
        ASSERT_EQ(CheckConverged(), "");
    }

    // How long the program takes to start and end without a pair: the kills fall after that,
    // into the work itself.
    WriteFile(tmp / "idle/Quillmar/Quillmar.conf", "[MRU]\nCount=0\n");
    auto idle = Environment();
    idle["XDG_CONFIG_HOME"] = tmp / "idle";
    double idleMs = runMs;
    for (int i = 0; i < 2; ++i) {
        auto started = std::chrono::steady_clock::now();
        (void)RunQuillmar({"--runall", "--hide"}, idle);
        idleMs = std::min(idleMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }

    const int kills = KillsPerScenario();
    std::mt19937 random(20261224u + static_cast<unsigned>(GetParam()));
    std::uniform_real_distribution<double> moment(std::min(idleMs, runMs) * 0.8, runMs);
    int survived = 0, leftSomething = 0;
    std::string failures;
    for (int kill = 0; kill < kills; ++kill) {
        Reset();
        const double delayMs = moment(random);
        StartedProgram run = StartQuillmar(Arguments(), Environment());
        ASSERT_GT(run.pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(delayMs * 1000)));
        ::kill(run.pid, SIGKILL);
        (void)FinishProgram(run);

        std::string wrong = CheckAfterKill();
        if (LeftSomething()) ++leftSomething;
        ProgramResult next = RunQuillmar(Arguments(), Environment());
        if (next.status != 0) wrong += " the next run ended with " + std::to_string(next.status) + ";";
        wrong += CheckConverged();
        ProgramResult again = RunQuillmar(Arguments(), Environment());
        const std::string log = ReadFile(State() + "Quillmar.log");
        if (again.status != 0 || log.find("0 bytes written in 0 Files, 0 Files deleted.") == std::string::npos)
            wrong += " the run after it did something:\n" + log;
        wrong += CheckConverged();
        if (wrong.empty())
            ++survived;
        else
            failures += "\n  kill " + std::to_string(kill) + " after " + std::to_string(delayMs) + " ms:" + wrong;
    }
    std::printf("kills survived: %d of %d (%d of them left something for the next run; a whole run takes %.0f ms, "
                "an idle one %.0f ms)\n",
                survived, kills, leftSomething, runMs, idleMs);
    EXPECT_EQ(survived, kills) << failures;
}

INSTANTIATE_TEST_SUITE_P(Runs, KillScenarios,
                         ::testing::Values(Kind::Publish, Kind::Refresh, Kind::MoveAcross, Kind::SyncRestore,
                                           Kind::PublishOntoAMount, Kind::PublishOntoFuse),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             switch (info.param) {
                                 case Kind::Publish: return std::string("Publish");
                                 case Kind::Refresh: return std::string("Refresh");
                                 case Kind::MoveAcross: return std::string("MoveAcross");
                                 case Kind::SyncRestore: return std::string("SyncRestore");
                                 case Kind::PublishOntoAMount: return std::string("PublishOntoAMount");
                                 case Kind::PublishOntoFuse: return std::string("PublishOntoFuse");
                             }
                             return std::string("Other");
                         });

}  // namespace
}  // namespace quillmar::test
