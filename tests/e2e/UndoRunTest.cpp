// quillmar --undo through the real program: random trees, random runs of every action, then
// the undo; the trees must be as they were before the run (contents, permission bits, whole-
// second dates, link texts), and the trash must hold what it held, but for what the undo put in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "BindfsMount.h"
#include "JournalRecords.h"
#include "MountedDisk.h"
#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

namespace fs = std::filesystem;

const char* const kActions[] = {"Publish", "Update", "Sync", "Refresh", "Copy",
                                "Copy-Replace", "Move", "Move-Replace", "Rename", "Delete"};

// What a tree shows: each item with its kind, permission bits, whole-second date and
// contents (its size and a hash, so that trees of large files stay small to hold and to report)
// or link text. A folder's date moves with every entry made or removed in it, so only its bits
// count.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    if (!Exists(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        const std::string rel = path.substr(root.size());
        const std::string bits = std::to_string(st.st_mode & 07777);
        if (S_ISDIR(st.st_mode)) {
            out[rel + "/"] = "d " + bits;
        } else if (S_ISLNK(st.st_mode)) {
            out[rel] = "l " + fs::read_symlink(path).string();
        } else {
            const std::string contents = ReadFile(path);
            out[rel] = "f " + bits + " " + std::to_string(st.st_mtime) + " " + std::to_string(contents.size()) + " " +
                       std::to_string(std::hash<std::string>{}(contents));
        }
    }
    return out;
}

// The trash's items by their original paths, each with its contents.
std::multiset<std::string> TrashOf(const std::string& data) {
    std::multiset<std::string> out;
    const std::string info = data + "Trash/info/";
    if (!Exists(info)) return out;
    for (const auto& e : fs::directory_iterator(info)) {
        std::string text = ReadFile(e.path().string());
        std::size_t at = text.find("Path=");
        std::string path = at == std::string::npos ? "(no path)" : text.substr(at + 5, text.find('\n', at) - at - 5);
        std::string name = e.path().filename().string();
        name.resize(name.size() - std::string(".trashinfo").size());
        const std::string item = data + "Trash/files/" + name;
        struct stat st {};
        std::string what = " (missing)";
        if (::lstat(item.c_str(), &st) == 0)
            what = S_ISREG(st.st_mode) ? " " + ReadFile(item) : S_ISDIR(st.st_mode) ? " (folder)" : " (link)";
        out.insert(path + what);
    }
    return out;
}

// The items whose state differs, each shortened to its kind, bits and date.
std::string Differences(const std::map<std::string, std::string>& want, const std::map<std::string, std::string>& got) {
    std::string out;
    auto brief = [](const std::map<std::string, std::string>& m, const std::string& key) {
        auto it = m.find(key);
        return it == m.end() ? std::string("(none)") : it->second.substr(0, 64);
    };
    std::set<std::string> keys;
    for (const auto& [k, v] : want) keys.insert(k);
    for (const auto& [k, v] : got) keys.insert(k);
    for (const std::string& k : keys)
        if (brief(want, k) != brief(got, k) || (want.count(k) && got.count(k) && want.at(k) != got.at(k)))
            out += "  " + k + ": want " + brief(want, k) + ", got " + brief(got, k) + "\n";
    return out;
}

class UndoRunTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string state = tmp / "state/Quillmar/";

    void WritePair(int action, bool readOnlyAllowed = false) {
        WriteFile(tmp / "config/Quillmar/Quillmar.conf",
                  "[MRU]\nCount=1\nSource1=" + tmp / "src/" + "\nTarget1=" + tmp / "dst/" +
                      "\nAction1=" + std::to_string(action) + "\nReadOnly1=" + (readOnlyAllowed ? "1" : "0") + "\n");
    }
    std::map<std::string, std::string> Environment() const {
        return {{"XDG_CONFIG_HOME", tmp / "config"}, {"XDG_STATE_HOME", tmp / "state"}, {"XDG_DATA_HOME", tmp / "data"}};
    }
    ProgramResult Run(const std::vector<std::string>& arguments) { return RunQuillmar(arguments, Environment()); }
    // The named folders below tmp, each item under its folder's name.
    std::map<std::string, std::string> Sides(std::initializer_list<const char*> sides) {
        std::map<std::string, std::string> out;
        for (const char* side : sides)
            for (const auto& [k, v] : Snapshot(tmp / side)) out[side + k] = v;
        return out;
    }
    std::map<std::string, std::string> Trees() { return Sides({"src", "dst"}); }

    // A random pair of trees: names that exist on one side or both, equal or not, files of a
    // few bytes to a few chunks, links, folders, some files read-only.
    void RandomTrees(unsigned seed) {
        std::mt19937 random(seed);
        MakeTree(tmp.path(), {{"src/", ""}, {"dst/", ""}, {"data/", ""}});
        const std::vector<std::string> folders = {"", "a/", "a/b/", "c/"};
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        for (int i = 0; i < 24; ++i) {
            const std::string folder = folders[pick(folders.size())];
            const std::string name = folder + "f" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".bin");
            const std::size_t size = pick(4) == 0 ? 120000 + pick(90000) : pick(3000);
            const std::string content = Pattern(size, seed * 100 + static_cast<unsigned>(i));
            const long long date = 1600000000 + static_cast<long long>(pick(1000)) * 60;
            const int where = static_cast<int>(pick(5));  // 0 src, 1 dst, 2 both equal, 3 both differ, 4 dst bigger
            auto put = [&](const std::string& side, const std::string& text, long long when) {
                fs::create_directories(tmp / (side + folder));
                WriteFile(tmp / (side + name), text);
                SetMtime(tmp / (side + name), when);
                if (pick(8) == 0) ::chmod((tmp / (side + name)).c_str(), 0444);
            };
            if (where == 0 || where >= 2) put("src/", content, date);
            if (where == 1 || where == 2) put("dst/", content, date);
            if (where == 3) {
                std::string changed = content;
                for (std::size_t at = 0; at < changed.size(); at += 51200 * (1 + pick(2))) changed[at] ^= 0x5a;
                put("dst/", changed, date - 3600);
            }
            if (where == 4) put("dst/", content + Pattern(1000 + pick(60000), seed + 7), date - 60);
        }
        for (int i = 0; i < 3; ++i) {
            const std::string side = pick(2) ? "src/" : "dst/";
            fs::create_directories(tmp / (side + "c/"));
            ::symlink(("../f" + std::to_string(i)).c_str(), (tmp / (side + "c/link" + std::to_string(i))).c_str());
        }
        fs::create_directories(tmp / "src/empty/");
        fs::create_directories(tmp / "dst/only/deep/");
        WriteFile(tmp / "dst/only/deep/x.txt", "only in the target");
        // Something in the trash already, which the undo must leave where it is.
        fs::create_directories(tmp / "data/Trash/files");
        fs::create_directories(tmp / "data/Trash/info");
        WriteFile(tmp / "data/Trash/files/old.txt", "trashed long ago");
        WriteFile(tmp / "data/Trash/info/old.txt.trashinfo",
                  "[Trash Info]\nPath=/somewhere/old.txt\nDeletionDate=2020-01-01T00:00:00\n");
    }

    // After an undo, the trash holds what it held before the run and none of what the run put
    // there; besides, only what the undo sent there (the run's new items), each with its info.
    void ExpectTrashAsBefore(const std::multiset<std::string>& before, const std::multiset<std::string>& afterRun,
                             const std::string& context) {
        std::multiset<std::string> after = TrashOf(tmp / "data/");
        for (const std::string& item : before) {
            auto it = after.find(item);
            ASSERT_NE(it, after.end()) << context << " lost from the trash: " << item;
            after.erase(it);
        }
        std::multiset<std::string> byRun = afterRun;
        for (const std::string& item : before) byRun.erase(byRun.find(item));
        for (const std::string& item : after) {
            EXPECT_EQ(item.find(" (missing)"), std::string::npos) << context << item;
            EXPECT_EQ(byRun.count(item), 0u) << context << " still in the trash: " << item;
        }
    }
};

TEST_F(UndoRunTest, EveryActionOnRandomTreesIsTakenBack) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        for (int action = 0; action < 10; ++action) {
            const std::string context = std::string(kActions[action]) + " seed " + std::to_string(seed) + ": ";
            fs::remove_all(tmp / "src");
            fs::remove_all(tmp / "dst");
            fs::remove_all(tmp / "data");
            RandomTrees(seed * 10 + static_cast<unsigned>(action));
            WritePair(action, seed % 2 == 0);
            const auto before = Trees();
            const auto trashBefore = TrashOf(tmp / "data/");

            ProgramResult run = Run({"--runall", "--hide"});
            ASSERT_LE(run.status, 1) << context << run.err;
            const auto afterRun = Trees();
            const auto trashAfterRun = TrashOf(tmp / "data/");

            ProgramResult preview = Run({"--undo", "--preview", "--hide"});
            EXPECT_EQ(preview.status, 0) << context << preview.err << preview.out;
            EXPECT_EQ(Differences(afterRun, Trees()), "") << context << "a preview of the undo changed the trees";

            ProgramResult undo = Run({"--undo", "--hide"});
            EXPECT_EQ(undo.status, 0) << context << undo.err << ReadFile(state + "Quillmar.log");
            EXPECT_EQ(Differences(before, Trees()), "") << context << ReadFile(state + "Quillmar.log");
            ExpectTrashAsBefore(trashBefore, trashAfterRun, context);
            if (HasFailure()) return;
        }
    }
}

TEST_F(UndoRunTest, ItemsChangedAfterTheRunAreLeftAloneAndListed) {
    MakeTree(tmp.path(), {{"src/new.txt", "new"},
                          {"src/edited.txt", "new contents"},
                          {"src/chmod.txt", "same"},
                          {"src/kept.txt", Pattern(150000, 3)},
                          {"dst/edited.txt", "old contents"},
                          {"dst/kept.txt", Pattern(150000, 4)},
                          {"dst/gone.txt", "removed by the mirror"},
                          {"data/", ""}});
    SetMtime(tmp / "src/edited.txt", 1700000000);
    WritePair(3);
    const auto before = Trees();
    ASSERT_EQ(Run({"--runall", "--hide"}).status, 0);
    // Someone works on three of the run's results before the undo.
    WriteFile(tmp / "dst/new.txt", "changed by the user");
    ::chmod((tmp / "dst/chmod.txt").c_str(), 0600);
    WriteFile(tmp / "dst/gone.txt", "a new file where the trashed one stood");

    ProgramResult undo = Run({"--undo", "--hide"});
    EXPECT_EQ(undo.status, 1);
    const std::string log = ReadFile(state + "Quillmar.log");
    std::set<std::string> listed;
    for (std::size_t at = log.find("Not Undone: "); at != std::string::npos; at = log.find("Not Undone: ", at + 1))
        listed.insert(log.substr(at + 12, log.find('\r', at) - at - 12).substr(tmp.path().size()));
    EXPECT_EQ(listed, (std::set<std::string>{"dst/new.txt", "dst/chmod.txt", "dst/gone.txt"})) << log;
    // Those stay as the user left them; the rest is as before the run.
    EXPECT_EQ(ReadFile(tmp / "dst/new.txt"), "changed by the user");
    EXPECT_EQ(ReadFile(tmp / "dst/gone.txt"), "a new file where the trashed one stood");
    auto now = Trees();
    auto expected = before;
    for (const char* path : {"dst/new.txt", "dst/chmod.txt", "dst/gone.txt"}) {
        expected.erase(path);
        now.erase(path);
    }
    EXPECT_EQ(now, expected) << log;
    // The trashed file stays in the trash, since another stands in its place.
    EXPECT_EQ(TrashOf(tmp / "data/").count(tmp / "dst/gone.txt removed by the mirror"), 1u);
}

TEST_F(UndoRunTest, UndoOfAnUndoAndThreeRunsInARow) {
    MakeTree(tmp.path(), {{"src/a.txt", "one"}, {"dst/", ""}, {"data/", ""}});
    WritePair(3);
    std::vector<std::map<std::string, std::string>> states{Trees()};
    const std::vector<std::vector<TreeItem>> edits = {
        {{"src/b.txt", Pattern(120000, 1)}, {"src/sub/c.txt", "c"}},
        {{"src/a.txt", "one, longer now"}, {"src/b.txt", Pattern(120000, 2)}},
        {{"src/d@", "a.txt"}}};
    for (std::size_t run = 0; run < 3; ++run) {
        MakeTree(tmp.path(), edits[run]);
        if (run == 2) fs::remove(tmp / "src/sub/c.txt");
        SetMtime(tmp / "src/a.txt", 1700000000 + static_cast<long long>(run));
        states.push_back(Trees());  // the sources changed: the state the run starts from
        ASSERT_EQ(Run({"--runall", "--hide"}).status, 0) << run;
        states.back() = Trees();
    }
    // Take back the last run, then that undo itself: the run's result is back.
    ASSERT_EQ(Run({"--undo", "--hide"}).status, 0);
    const auto undone = Trees();
    ProgramResult redo = Run({"--undo", "1", "--hide"});
    ASSERT_EQ(redo.status, 0) << redo.err << ReadFile(state + "Quillmar.log");
    EXPECT_EQ(Trees(), states[3]) << ReadFile(state + "Quillmar.log");
    // Three undos in a row (the first one takes back the last run again).
    for (int i = 0; i < 3; ++i) {
        ProgramResult r = Run({"--undo", "--hide"});
        ASSERT_EQ(r.status, 0) << i << r.err << ReadFile(state + "Quillmar.log");
        if (i == 0) {
            EXPECT_EQ(Trees(), undone);
        }
    }
    // The targets are as they were before the first run; the sources keep the edits made since.
    auto now = Trees(), first = states[0];
    for (auto* m : {&now, &first})
        for (auto it = m->begin(); it != m->end();) it = it->first.rfind("src", 0) == 0 ? m->erase(it) : std::next(it);
    EXPECT_EQ(now, first) << ReadFile(state + "Quillmar.log");
    ProgramResult none = Run({"--undo", "--hide"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no run can be undone"), std::string::npos) << none.err;
}

// A batch whose two pairs update one target in place, each in another chunk: the undo gives
// back the contents from before the first, and the undo of that undo the second's. Before,
// both took back the second journal, so the first pair's result stayed while the log said
// "Old Contents Back" twice.
TEST_F(UndoRunTest, ATargetUpdatedInPlaceTwiceInOneRunGetsItsFirstContentsBack) {
    const std::string before = Pattern(300000, 1);
    std::string one = before, two = before;
    one.replace(10, 10, 10, 'A');
    two.replace(120000, 10, 10, 'B');
    MakeTree(tmp.path(), {{"one/x", one}, {"two/x", two}, {"dst/x", before}, {"data/", ""}});
    SetMtime(tmp / "dst/x", 1600000000);
    SetMtime(tmp / "one/x", 1600000100);
    SetMtime(tmp / "two/x", 1600000200);
    WriteFile(tmp / "config/Quillmar/Quillmar.conf",
              "[MRU]\nCount=2\nSource1=" + tmp / "one/" + "\nTarget1=" + tmp / "dst/" +
                  "\nAction1=0\nUpdateNewer1=0\nSource2=" + tmp / "two/" + "\nTarget2=" + tmp / "dst/" +
                  "\nAction2=0\nUpdateNewer2=0\n");
    ASSERT_EQ(Run({"--runall", "--hide"}).status, 0);
    ASSERT_EQ(ReadFile(tmp / "dst/x"), two);
    // Both pairs updated it in place, the second after the first.
    const std::string log = ReadFile(state + "Quillmar.log");
    const std::size_t first = log.find("Updated: x\r\n");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(log.find("Updated: x\r\n", first + 1), std::string::npos) << log;
    ASSERT_EQ(Run({"--undo", "--hide"}).status, 0) << ReadFile(state + "Quillmar.log");
    EXPECT_TRUE(ReadFile(tmp / "dst/x") == before) << ReadFile(state + "Quillmar.log");
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "dst/x").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
    ASSERT_EQ(Run({"--undo", "1", "--hide"}).status, 0) << ReadFile(state + "Quillmar.log");
    EXPECT_TRUE(ReadFile(tmp / "dst/x") == two) << ReadFile(state + "Quillmar.log");
}

// Items the user worked on between a run and the next one, which both touch them: after the
// undo of the later run they are as the user left them, and the undo of the first must leave
// them so and list them. Before, the later undo's record passed them off as the first run's
// own results: the new file went to the trash and the first run's old bytes were written over
// the user's edit, dated as before that run, while the undo called itself a success.
TEST_F(UndoRunTest, ItemsChangedBetweenTwoRunsStayAsTheUserLeftThemWhenBothAreUndone) {
    const std::string old = Pattern(300000, 1);
    std::string first = old;
    first.replace(10, 10, 10, 'A');
    MakeTree(tmp.path(), {{"src/x", first}, {"src/y", "made by the first run"}, {"dst/x", old}, {"data/", ""}});
    SetMtime(tmp / "dst/x", 1600000000);
    SetMtime(tmp / "src/x", 1600000100);
    WritePair(0);
    ASSERT_EQ(Run({"--runall", "--hide"}).status, 0);
    // The user's edits: x in place (in the chunk the run rewrote), y rewritten.
    std::string edited = ReadFile(tmp / "dst/x");
    edited.replace(30, 10, 10, 'U');
    WriteFile(tmp / "dst/x", edited);
    WriteFile(tmp / "dst/y", "the user's own text");
    const auto edits = Snapshot(tmp / "dst");
    std::string second = first;
    second.replace(260000, 10, 10, 'B');
    WriteFile(tmp / "src/x", second);
    WriteFile(tmp / "src/y", "the second run's, longer than the user's");
    // Newer than the user's edits, which the second run would keep otherwise.
    SetMtime(tmp / "src/x", 1900000000);
    SetMtime(tmp / "src/y", 1900000000);
    ASSERT_EQ(Run({"--runall", "--hide"}).status, 0);
    ASSERT_TRUE(ReadFile(tmp / "dst/x") == second);
    ASSERT_EQ(Run({"--undo", "--hide"}).status, 0) << ReadFile(state + "Quillmar.log");
    ASSERT_EQ(Differences(edits, Snapshot(tmp / "dst")), "") << ReadFile(state + "Quillmar.log");

    ProgramResult undo = Run({"--undo", "--hide"});
    const std::string log = ReadFile(state + "Quillmar.log");
    EXPECT_EQ(undo.status, 1) << log;
    EXPECT_EQ(Differences(edits, Snapshot(tmp / "dst")), "") << log;
    for (const char* path : {"dst/x", "dst/y"})
        EXPECT_NE(log.find("Not Undone: " + tmp / path + "\r\n"), std::string::npos) << path << "\n" << log;
}

// One pair puts items in a folder of the target (new, updated in place, replaced by a smaller
// copy); the other then sends that folder to the trash or moves it away whole. The undo brings
// the folder back and must take back the first pair's items in it too, and its preview must
// say so. Before, those items were taken for ones changed after the run and stayed, and the
// preview refused contents it would have put back.
TEST_F(UndoRunTest, ItemsInAFolderALaterPairMovedAwayAreTakenBack) {
    struct Case {
        const char* name;
        int secondAction;
        const char* secondSource;
        const char* secondTarget;
    };
    const Case cases[] = {
        {"a mirror sends the folder to the trash", 3, "two/", "dst/"},
        {"a move takes the folder away", 6, "dst/", "two/"},
    };
    for (const Case& c : cases) {
        for (const char* side : {"one", "two", "dst", "state", "data"}) fs::remove_all(tmp / side);
        const std::string old = Pattern(300000, 1);
        std::string updated = old;
        updated.replace(10, 10, 10, 'A');
        MakeTree(tmp.path(), {{"one/d/new", "made by the first pair"},
                              {"one/d/upd", updated},
                              {"one/d/smaller", "shorter now"},
                              {"dst/d/upd", old},
                              {"dst/d/smaller", Pattern(120000, 2)},
                              {"dst/d/kept", "the user's"},
                              {"two/", ""},
                              {"data/", ""}});
        SetMtime(tmp / "dst/d/upd", 1600000000);
        SetMtime(tmp / "one/d/upd", 1600000100);
        WriteFile(tmp / "config/Quillmar/Quillmar.conf",
                  "[MRU]\nCount=2\nSource1=" + tmp / "one/" + "\nTarget1=" + tmp / "dst/" +
                      "\nAction1=0\nUpdateNewer1=0\nSource2=" + tmp / c.secondSource + "\nTarget2=" +
                      tmp / c.secondTarget + "\nAction2=" + std::to_string(c.secondAction) + "\nUpdateNewer2=0\n");
        const std::map<std::string, std::string> before = Sides({"one", "two", "dst"});
        ASSERT_LE(Run({"--runall", "--hide", "--allow-mass-removal"}).status, 0) << c.name;
        ASSERT_FALSE(Exists(tmp / "dst/d/new")) << c.name;

        ProgramResult preview = Run({"--undo", "--preview", "--hide"});
        EXPECT_EQ(preview.status, 0) << c.name << "\n" << preview.out;
        EXPECT_EQ(preview.out.find("Not Undone"), std::string::npos) << c.name << "\n" << preview.out;
        ProgramResult undo = Run({"--undo", "--hide"});
        const std::string log = ReadFile(state + "Quillmar.log");
        EXPECT_EQ(undo.status, 0) << c.name << "\n" << log;
        const std::map<std::string, std::string> after = Sides({"one", "two", "dst"});
        EXPECT_EQ(Differences(before, after), "") << c.name << "\n" << log;
    }
}

// A folder holding the first pair's new file goes to the trash, and then, in later pairs of the
// same batch, a folder made again at its place goes there too, or a folder inside the trashed
// one is trashed from there. The undo must find the file where the first move took it. Before,
// the last move of the folder's place (or only the first step of moves in turn) was followed,
// and the file stayed as one changed after the run.
TEST_F(UndoRunTest, ItemsInAFolderMovedOnceMoreOrMovedInTurnAreTakenBack) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> laterPairs;  // source and target, action
    };
    const std::string trashed = "data/Trash/files/d/";
    const Case cases[] = {
        {"the folder made again goes to the trash again", {{"z/|dst/", 3}, {"two/|dst/", 0}, {"z/|dst/", 3}}},
        {"a folder inside the trashed one is trashed from there", {{"z/|dst/", 3}, {"empty/|" + trashed, 3}}},
    };
    for (const Case& c : cases) {
        for (const char* side : {"one", "two", "z", "empty", "dst", "state", "data"}) fs::remove_all(tmp / side);
        MakeTree(tmp.path(), {{"one/d/e/new", "made by the first pair"},
                              {"two/d/other", "made by the third pair"},
                              {"dst/d/e/kept", "the user's"},
                              {"dst/keep", "the user's"},
                              {"z/keep", "the user's"},
                              {"empty/", ""},
                              {"data/", ""}});
        std::string pairs = "[MRU]\nCount=" + std::to_string(c.laterPairs.size() + 1) + "\nSource1=" + tmp / "one/" +
                            "\nTarget1=" + tmp / "dst/" + "\nAction1=0\n";
        for (std::size_t i = 0; i < c.laterPairs.size(); ++i) {
            const std::string n = std::to_string(i + 2);
            const std::string& both = c.laterPairs[i].first;
            const std::size_t bar = both.find('|');
            pairs += "Source" + n + "=" + tmp / both.substr(0, bar) + "\nTarget" + n + "=" + tmp / both.substr(bar + 1) +
                     "\nAction" + n + "=" + std::to_string(c.laterPairs[i].second) + "\n";
        }
        WriteFile(tmp / "config/Quillmar/Quillmar.conf", pairs);
        const std::map<std::string, std::string> before = Sides({"one", "two", "dst"});
        ASSERT_LE(Run({"--runall", "--hide", "--allow-mass-removal"}).status, 0) << c.name;
        ASSERT_FALSE(Exists(tmp / "dst/d")) << c.name;

        ProgramResult undo = Run({"--undo", "--hide"});
        const std::string log = ReadFile(state + "Quillmar.log");
        EXPECT_EQ(undo.status, 0) << c.name << "\n" << log;
        const std::map<std::string, std::string> after = Sides({"one", "two", "dst"});
        EXPECT_EQ(Differences(before, after), "") << c.name << "\n" << log;
    }
}

// Two names of one file share its change time: taking back the run's move of one name moved the
// change time the other shows, and that one was then left as changed after the run.
TEST_F(UndoRunTest, TwoNamesOfOneFileAreBothTakenBack) {
    struct Case {
        const char* name;
        int action;
        bool namesInTarget;  // the two names stand in the target, which the source replaces
    };
    const Case cases[] = {
        {"a move takes both names", 6, false},
        {"a rename takes both names", 8, false},
        {"a delete sends both names to the trash", 9, false},
        {"a copy-replace sends both names to the trash", 5, true},
    };
    for (const Case& c : cases) {
        for (const char* side : {"src", "dst", "state", "data"}) fs::remove_all(tmp / side);
        const std::string side = c.namesInTarget ? "dst/" : "src/";
        MakeTree(tmp.path(), {{"src/", ""}, {"dst/", ""}, {"data/", ""}, {side + "d/a", "one file"}});
        fs::create_hard_link(tmp / (side + "d/a"), tmp / (side + "b"));
        if (c.namesInTarget) MakeTree(tmp.path(), {{"src/d/a", "other bytes"}, {"src/b", "other bytes too"}});
        WritePair(c.action);
        const auto before = Trees();
        ASSERT_EQ(Run({"--runall", "--hide"}).status, 0) << c.name;
        ASSERT_NE(Differences(before, Trees()), "") << c.name;

        ProgramResult undo = Run({"--undo", "--hide"});
        const std::string log = ReadFile(state + "Quillmar.log");
        EXPECT_EQ(undo.status, 0) << c.name << "\n" << log;
        EXPECT_EQ(Differences(before, Trees()), "") << c.name << "\n" << log;
        struct stat a {}, b {};
        ASSERT_EQ(::lstat((tmp / (side + "d/a")).c_str(), &a), 0) << c.name;
        ASSERT_EQ(::lstat((tmp / (side + "b")).c_str(), &b), 0) << c.name;
        EXPECT_EQ(a.st_ino, b.st_ino) << c.name << ": the two names are one file again";
    }
}

// Kills spread over the whole length of an unkilled run of the same trees: new large and small
// files, new folders, replaced targets of other sizes and a removal, all through the trash.
TEST_F(UndoRunTest, AKilledRunIsTakenBackAfterTheNextStart) {
    auto fresh = [&] {
        for (const char* side : {"src", "dst", "state", "data"}) fs::remove_all(tmp / side);
        std::vector<TreeItem> items = {{"data/", ""}};
        for (int i = 0; i < 6; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            items.push_back({"src/" + name, Pattern(6u << 20, static_cast<unsigned>(i))});
            if (i % 2) items.push_back({"dst/" + name, Pattern((i == 3 ? 8u : 6u) << 20, static_cast<unsigned>(i + 50))});
        }
        for (int i = 0; i < 40; ++i) items.push_back({"src/small/s" + std::to_string(i), "small"});
        items.push_back({"dst/extra.txt", "removed by the mirror"});
        MakeTree(tmp.path(), items);
        WritePair(3);
    };
    fresh();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(Run({"--runall", "--hide"}).status, 0);
    const auto length = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);

    const int kills = 8;
    for (int k = 0; k < kills; ++k) {
        fresh();
        const auto before = Trees();
        StartedProgram started = StartQuillmar({"--runall", "--hide"}, Environment());
        const auto moment = length * (2 * k + 1) / (2 * kills);
        std::this_thread::sleep_for(moment);
        ::kill(started.pid, SIGKILL);
        (void)FinishProgram(started);
        const std::string context = "kill " + std::to_string(k) + " at " + std::to_string(moment.count()) + " ms\n";
        const auto trashAfterKill = TrashOf(tmp / "data/");
        // The undo's own start completes the killed run's record first.
        ProgramResult undo = Run({"--undo", "--hide"});
        EXPECT_LE(undo.status, 1) << context << undo.err;
        if (undo.status == 1) {
            EXPECT_NE(undo.err.find("no run can be undone"), std::string::npos)
                << context << undo.err << ReadFile(state + "Quillmar.log");
        }
        EXPECT_EQ(Differences(before, Trees()), "") << context << ReadFile(state + "Quillmar.log");
        ExpectTrashAsBefore({}, trashAfterKill, context);
        if (HasFailure()) return;
    }
}

bool StraceWorks() {
    static const bool works = std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
    return works;
}

// The program strace started (its only child), or -1.
pid_t TracedChild(pid_t tracer) {
    const std::string children = ReadFile("/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::atol(children.c_str()));
}

// Kills at the narrowest moments, where the program is held by strace at one call (for four
// seconds, in which the kill comes), just after it or, where `before` says so, just before it:
// a new folder made, the trash's info file of a removed file or of a replaced target's old
// version made before the item follows it, a replaced target's rename aside noted but not
// made, an in-place update's journal moved among the record's kept ones before the record
// names it; and kills of the undo of a whole run, where `undo` says so: just after a removed
// file came back from the trash (before its info file goes), and after it took back several
// changes, just after the info file of the replacing copy it sends to the trash. The undo after
// each gives the trees back and says nothing was left undone: after a killed undo, it takes
// back the rest of the run.
TEST_F(UndoRunTest, KillsAtTheNarrowMomentsOfARunOrItsUndoAreTakenBack) {
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
    struct Moment {
        const char* what;
        std::string calls;
        std::string path;  // the call's path; strace also matches it by its last name
        std::string made;  // there once the call is made ("" for none)
        bool before = false;
        bool undo = false;
    };
    const std::string renames = "rename,renameat,renameat2";
    const std::vector<Moment> moments = {
        {"a new folder", "mkdir,mkdirat", tmp / "dst/small", tmp / "dst/small"},
        {"a removed file's trash info", "open,openat", tmp / "data/Trash/info/extra.txt.trashinfo",
         tmp / "data/Trash/info/extra.txt.trashinfo"},
        {"a replaced target's trash info", "open,openat", tmp / "data/Trash/info/big.bin.trashinfo",
         tmp / "data/Trash/info/big.bin.trashinfo"},
        {"a replaced target's rename aside", renames, tmp / "dst/big.bin.Quillmar1", "", true},
        {"an in-place update's journal kept", renames,
         state + "journal/" + journal::Fnv1aHex(tmp / "dst/same.bin") + ".journal", ""},
        {"the undo's return of a removed file", renames, tmp / "data/Trash/files/extra.txt", tmp / "dst/extra.txt",
         false, true},
        {"the undo's trash info of a replacing copy", "open,openat", tmp / "data/Trash/info/big.bin.trashinfo",
         tmp / "data/Trash/info/big.bin.trashinfo", false, true},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        for (const char* side : {"src", "dst", "state", "data"}) fs::remove_all(tmp / side);
        MakeTree(tmp.path(), {{"src/small/s0", "small"},
                              {"src/big.bin", Pattern(300000, 1)},
                              {"dst/big.bin", Pattern(500000, 2)},
                              {"src/same.bin", Pattern(200000, 3)},
                              {"dst/same.bin", Pattern(200000, 4)},
                              {"dst/extra.txt", "removed by the mirror"},
                              {"data/", ""}});
        SetMtime(tmp / "dst/same.bin", 1600000000);
        WritePair(3);
        const auto before = Trees();
        const std::string trace = tmp / "strace.out";
        const std::string hold = m.before ? "delay_enter" : "delay_exit";
        const std::vector<std::string> strace = {"strace", "-f", "-qq", "-o", trace, "-P", m.path, "-P",
                                                 m.path.substr(m.path.rfind('/') + 1), "-e", "trace=" + m.calls,
                                                 "-e", "inject=" + m.calls + ":" + hold + "=4000000:when=1"};
        if (m.undo) {
            ASSERT_EQ(Run({"--runall", "--hide"}).status, 0);
        }
        StartedProgram started =
            StartQuillmar(m.undo ? std::vector<std::string>{"--undo", "--hide"} : std::vector<std::string>{"--runall", "--hide"},
                          Environment(), strace);
        // strace writes the call as the hold begins: its entry before it, the whole call after.
        auto held = [&] {
            const std::string text = Exists(trace) ? ReadFile(trace) : std::string();
            return m.before ? !text.empty() : text.find("(DELAYED)") != std::string::npos;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!held() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const pid_t traced = TracedChild(started.pid);
        ASSERT_TRUE(held() && traced > 0) << "the run did not reach the moment";
        if (!m.made.empty()) {
            ASSERT_TRUE(Exists(m.made));
        }
        ::kill(traced, SIGKILL);
        (void)FinishProgram(started);
        fs::remove(trace);
        const auto trashAfterKill = TrashOf(tmp / "data/");
        if (!m.undo) {
            // A preview of the undo, before any start has completed the killed run's record.
            ProgramResult preview = Run({"--undo", "--preview", "--hide"});
            const std::string listed = ReadFile(state + "Quillmar.log");
            EXPECT_EQ(preview.status, 0) << preview.err << listed;
            EXPECT_EQ(listed.find("Not Undone"), std::string::npos) << listed;
        }

        ProgramResult undo = Run({"--undo", "--hide"});
        const std::string log = ReadFile(state + "Quillmar.log");
        EXPECT_EQ(undo.status, 0) << undo.err << log;
        EXPECT_EQ(log.find("Not Undone"), std::string::npos) << log;
        EXPECT_EQ(Differences(before, Trees()), "") << log;
        ExpectTrashAsBefore({}, trashAfterKill, m.what);
    }
}

// A move to another file system copies, then removes the source: the undo moves each copy
// back, also after a kill just before a source's removal (the copy then goes to the trash),
// and after a kill of the undo just after it removed a copy it moved back.
TEST_F(UndoRunTest, AMoveToAnotherFileSystemIsMovedBack) {
    MountedDisk disk(tmp.path(), "ext4");
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    const std::string src = disk.top() + "src/";
    auto trees = [&] {
        std::map<std::string, std::string> both;
        for (const auto& [k, v] : Snapshot(disk.top() + "src")) both["src" + k] = v;
        for (const auto& [k, v] : Snapshot(tmp / "dst")) both["dst" + k] = v;
        return both;
    };
    for (int action : {6, 7}) {
        for (int kill : {0, 1, 2}) {
            const bool killed = kill == 1, undoKilled = kill == 2;
            if (kill > 0 && (action != 6 || !StraceWorks())) continue;
            SCOPED_TRACE(std::string(kActions[action]) + (killed ? ", killed before a removal" : "") +
                         (undoKilled ? ", its undo killed after a removal" : ""));
            for (const std::string& folder : {src, tmp / "dst", tmp / "state", tmp / "data"}) fs::remove_all(folder);
            MakeTree(disk.top(), {{"src/a.txt", "a"}, {"src/sub/b.bin", Pattern(150000, 1)}, {"src/same.txt", "new"}});
            MakeTree(tmp.path(), {{"dst/same.txt", "old"}, {"data/", ""}});
            WriteFile(tmp / "config/Quillmar/Quillmar.conf", "[MRU]\nCount=1\nSource1=" + src + "\nTarget1=" + tmp / "dst/" +
                                                                 "\nAction1=" + std::to_string(action) + "\n");
            const auto before = trees();
            if (undoKilled) {
                ASSERT_EQ(Run({"--runall", "--hide"}).status, 0);
            }
            if (killed || undoKilled) {
                const std::string trace = tmp / "strace.out";
                const std::string removed = killed ? src + "a.txt" : tmp / "dst/a.txt";
                StartedProgram started = StartQuillmar(
                    {killed ? "--runall" : "--undo", "--hide"}, Environment(),
                    {"strace", "-f", "-qq", "-o", trace, "-P", removed, "-P", "a.txt", "-e", "trace=unlink,unlinkat",
                     "-e", std::string("inject=unlink,unlinkat:") + (killed ? "delay_enter" : "delay_exit") + "=4000000:when=1"});
                const std::string mark = killed ? "(" : "(DELAYED)";
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!(Exists(trace) && ReadFile(trace).find(mark) != std::string::npos) &&
                       std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const pid_t traced = TracedChild(started.pid);
                ASSERT_TRUE(traced > 0 && !ReadFile(trace).empty()) << "the run did not reach the moment";
                ::kill(traced, SIGKILL);
                (void)FinishProgram(started);
                fs::remove(trace);
            } else {
                ProgramResult run = Run({"--runall", "--hide"});
                ASSERT_EQ(run.status, 0) << run.err << ReadFile(state + "Quillmar.log");
                ASSERT_FALSE(Exists(src + "a.txt"));
            }
            ProgramResult undo = Run({"--undo", "--hide"});
            const std::string log = ReadFile(state + "Quillmar.log");
            EXPECT_EQ(undo.status, 0) << undo.err << log;
            EXPECT_EQ(log.find("Not Undone"), std::string::npos) << log;
            EXPECT_EQ(Differences(before, trees()), "") << log;
        }
    }
}

// Onto a FUSE mount without RENAME_NOREPLACE the copies take their final names as second
// names, and copiers remove the first ones: all of that is over before the run notes what it
// left, so the undo finds each file as the run left it.
// A move to another file system onto a folder of the same name fails: no copy of a file takes
// a folder's place. Its first try, a rename refused for the other file system, stayed noted as
// a move that goes on by copying, and the undo then moved the target's folder into the source.
TEST_F(UndoRunTest, AMoveOntoAFolderOfAnotherFileSystemLeavesNothingToUndo) {
    MountedDisk disk(tmp.path(), "ext4");
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    const std::string src = disk.top() + "src/";
    MakeTree(disk.top(), {{"src/f", "the source's"}});
    MakeTree(tmp.path(), {{"dst/f/inside", "the target's"}, {"data/", ""}});
    WriteFile(tmp / "config/Quillmar/Quillmar.conf",
              "[MRU]\nCount=1\nSource1=" + src + "\nTarget1=" + tmp / "dst/" + "\nAction1=7\n");
    ProgramResult run = Run({"--runall", "--hide"});
    EXPECT_EQ(run.status, 1) << ReadFile(state + "Quillmar.log");
    EXPECT_NE(ReadFile(state + "Quillmar.log").find("Move Failed: " + src + "f"), std::string::npos);
    fs::remove(src + "f");  // the source's file goes after the run

    ProgramResult undo = Run({"--undo", "--hide"});
    const std::string log = ReadFile(state + "Quillmar.log");
    EXPECT_EQ(undo.status, 1) << log;
    EXPECT_EQ(log.find("Moved Back: "), std::string::npos) << log;
    EXPECT_EQ(ReadFile(tmp / "dst/f/inside"), "the target's") << log;
    EXPECT_FALSE(Exists(src + "f")) << log;
}

TEST_F(UndoRunTest, APublishOntoAMountThatLinksIsTakenBack) {
    auto mount = std::make_unique<BindfsMount>(tmp / "lower/", tmp / "bound/");
    if (!mount->ok()) GTEST_SKIP() << mount->why();
    const std::string top = mount->top(), dst = top + "dst/";
    std::vector<TreeItem> items = {{"data/", ""}};
    for (int i = 0; i < 300; ++i)
        items.push_back({"src/f" + std::to_string(i % 7) + "/" + std::to_string(i) + ".txt", Pattern(100 + 37 * i, i)});
    MakeTree(tmp.path(), items);
    MakeTree(top, {{"dst/kept.txt", "kept"}});
    WriteFile(tmp / "config/Quillmar/Quillmar.conf",
              "[MRU]\nCount=1\nSource1=" + tmp / "src/" + "\nTarget1=" + dst + "\nAction1=0\n");
    const auto before = Snapshot(dst);
    ProgramResult run = Run({"--runall", "--hide"});
    ASSERT_EQ(run.status, 0) << run.err << ReadFile(state + "Quillmar.log");
    // Mounted again, so that nothing the kernel kept of the items answers the undo's looks.
    mount.reset();
    mount = std::make_unique<BindfsMount>(tmp / "lower/", tmp / "bound/");
    ASSERT_TRUE(mount->ok()) << mount->why();
    ASSERT_EQ(Snapshot(dst).size(), before.size() + 300 + 7);
    ProgramResult undo = Run({"--undo", "--hide"});
    const std::string log = ReadFile(state + "Quillmar.log");
    EXPECT_EQ(undo.status, 0) << undo.err << log;
    EXPECT_EQ(log.find("Not Undone"), std::string::npos) << log;
    EXPECT_EQ(Differences(before, Snapshot(dst)), "") << log;
}

TEST_F(UndoRunTest, RecordsAndKeptContentsArePrunedAndTheUndoSaysWhy) {
    MakeTree(tmp.path(), {{"src/a.bin", Pattern(200000, 1)}, {"dst/a.bin", Pattern(200000, 2)}, {"data/", ""}});
    SetMtime(tmp / "src/a.bin", 1700000000);
    SetMtime(tmp / "dst/a.bin", 1600000000);
    WritePair(0);
    // Two records at most, and no room for old contents: the in-place update keeps none.
    std::string config = ReadFile(tmp / "config/Quillmar/Quillmar.conf");
    WriteFile(tmp / "config/Quillmar/Quillmar.conf", "[Settings]\nUndoRuns=2\nUndoMegabytes=0\n" + config);
    const std::string old = ReadFile(tmp / "dst/a.bin");
    for (int run = 0; run < 3; ++run) {
        MakeTree(tmp.path(), {{"src/n" + std::to_string(run) + ".txt", "new"}});
        ASSERT_EQ(Run({"--runall", "--hide"}).status, 0);
    }
    std::size_t records = 0;
    for (const auto& e : fs::directory_iterator(state + "runs"))
        records += e.path().extension() == ".record";
    EXPECT_EQ(records, 2u);
    ProgramResult tooOld = Run({"--undo", "3", "--hide"});
    EXPECT_EQ(tooOld.status, 1);
    EXPECT_NE(tooOld.err.find("older ones are pruned"), std::string::npos) << tooOld.err;

    // The first run (with the in-place update) is gone; with room again, an update of the
    // second kind shows the reason when its old contents were dropped.
    WriteFile(tmp / "src/a.bin", Pattern(200000, 3));
    SetMtime(tmp / "src/a.bin", 1700000100);
    ASSERT_EQ(Run({"--runall", "--hide"}).status, 0);
    ProgramResult undo = Run({"--undo", "--hide"});
    EXPECT_EQ(undo.status, 1);
    const std::string log = ReadFile(state + "Quillmar.log");
    EXPECT_NE(log.find("Not Undone: " + tmp / "dst/a.bin\r\nIts old contents are no longer kept"), std::string::npos)
        << log;
    EXPECT_EQ(ReadFile(tmp / "dst/a.bin"), Pattern(200000, 3));
    EXPECT_NE(ReadFile(tmp / "dst/a.bin"), old);
}

}  // namespace
}  // namespace quillmar::test
