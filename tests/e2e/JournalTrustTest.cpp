// The program replays only journals it can trust: its own regular files in its own folders,
// which no one else may write. A journal planted by another user, or one that another user
// could have written, writes nothing, and no replay ever hands out a set-id bit.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "PosixFileSystem.h"
#include "ProgramRun.h"
#include "TempTree.h"
#include "UpdateJournal.h"

namespace quillmar::test {
namespace {

const std::string kOld = "old contents of a root-owned file";
const std::string kPlanted = "PLANTED";

using test::ModeOf;

// A uid that no account has, for files that are "another user's".
uid_t UnusedUid() {
    for (uid_t uid = 54321;; ++uid)
        if (!::getpwuid(uid)) return uid;
}

class JournalTrustTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string state = tmp / "state/Quillmar/";
    std::string journals = state + "journal/";
    std::string target = tmp / "victim.bin";

    JournalTrustTest() {
        // One pair, not active: a batch of the active pairs runs nothing but the replay.
        MakeTree(tmp.path(), {{"config/Quillmar/Quillmar.conf",
                               "[MRU]\nCount=1\nSource1=" + tmp / "data/" + "\nTarget1=" + tmp / "data/" +
                                   "\nSelect1=False\n"},
                              {"data/", ""}});
        WriteFile(target, kOld);
        ::chmod(target.c_str(), 0755);
        ::mkdir((tmp / "state").c_str(), 0700);
        ::mkdir(state.c_str(), 0700);
    }

    ProgramResult Run() {
        return RunQuillmar({"--all", "--hide"}, {{"XDG_CONFIG_HOME", tmp / "config"},
                                                   {"XDG_STATE_HOME", tmp / "state"},
                                                   {"XDG_DATA_HOME", tmp / "data"}});
    }
    std::string Log() const { return ReadFile(state + "Quillmar.log"); }

    // A journal of an update that "died" after its first change: it claims the target held
    // kPlanted, with mode 04777, before that change, so a replay writes kPlanted into the
    // target and gives it that mode.
    std::string PlantJournal() {
        PosixFileSystem fs;
        FileInfo before;
        EXPECT_TRUE(fs.Lstat(target, before));
        before.mode = 04777;
        std::unique_ptr<File> file;
        EXPECT_TRUE(fs.OpenWrite(target, false, false, file));
        UpdateJournal journal(fs, journals);
        EXPECT_TRUE(journal.Begin(target, before, *file));
        EXPECT_TRUE(journal.SaveOld(0, kPlanted.size(), kPlanted.data(), kPlanted.size()));
        EXPECT_TRUE(journal.BeforeChange());
        EXPECT_TRUE(journal.AfterChange());
        std::string path = journal.path();
        journal.Close();
        return path;
    }
};

TEST_F(JournalTrustTest, AnOwnJournalIsReplayedWithoutItsSetIdBits) {
    PlantJournal();
    ProgramResult r = Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(target).substr(0, kPlanted.size()), kPlanted);
    EXPECT_EQ(ModeOf(target), 0777u);
    EXPECT_NE(Log().find("Restored: " + target), std::string::npos);
}

TEST_F(JournalTrustTest, AJournalOthersCouldHaveWrittenWritesNothing) {
    const uid_t other = UnusedUid();
    struct Case {
        const char* name;
        std::function<void(const std::string& journal)> spoil;
        bool setAside;  // the journal goes out of the way; else it stays for its owner to mend
    };
    const Case cases[] = {
        {"the journal is another user's",
         [&](const std::string& j) { ASSERT_EQ(::chown(j.c_str(), other, other), 0); }, true},
        {"others may write the journal", [](const std::string& j) { ::chmod(j.c_str(), 0666); },
         true},
        {"others may write the journal folder",
         [this](const std::string&) { ::chmod(journals.c_str(), 0777); }, false},
        {"the group may write the state folder",
         [this](const std::string&) { ::chmod(state.c_str(), 0770); }, false},
        {"the journal folder is another user's",
         [&](const std::string&) { ASSERT_EQ(::chown(journals.c_str(), other, 0), 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string journal = PlantJournal();
        c.spoil(journal);
        ProgramResult r = Run();
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(ReadFile(target), kOld);
        EXPECT_EQ(ModeOf(target), 0755u);
        EXPECT_EQ(Log().find("Restored: "), std::string::npos);
        EXPECT_NE(Log().find("Error: "), std::string::npos);
        EXPECT_EQ(Exists(journal), !c.setAside);
        // Back to a clean state folder for the next case.
        std::system(("rm -rf '" + journals + "'").c_str());
        ::chmod(state.c_str(), 0700);
    }
}

TEST_F(JournalTrustTest, AJournalThatIsNoRegularFileIsSetAsideOnce) {
    const std::string name = journals + "0123456789abcdef.journal";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }},
        {"a folder", [&] { ASSERT_EQ(::mkdir(name.c_str(), 0700), 0); }},
        {"a link to the target", [&] { ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::mkdir(journals.c_str(), 0700);
        c.make();
        ProgramResult first = Run();
        EXPECT_EQ(first.status, 1) << first.err;
        EXPECT_NE(Log().find("Error: The journal " + name + " is not a regular file of this user"),
                  std::string::npos)
            << Log();
        EXPECT_FALSE(Exists(name));
        ProgramResult second = Run();
        EXPECT_EQ(second.status, 0) << second.err << Log();
        EXPECT_EQ(ReadFile(target), kOld);
        std::system(("rm -rf '" + journals + "'").c_str());
    }
}

}  // namespace
}  // namespace quillmar::test
