// The settings file under the real program: a full disk, another user's file rewritten by root,
// a file that cannot be read, a batch refused by the run lock, and a hand edit while a batch
// runs. The file is never emptied, reverted or renumbered under another pair's options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ConfigFile.h"
#include "FlockRunLock.h"
#include "ProgramRun.h"
#include "TempTree.h"
#include "TmpfsMount.h"

namespace quillmar::test {
namespace {

class SettingsFileRunTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> Environment() const {
        return {{"XDG_CONFIG_HOME", configHome},
                {"XDG_STATE_HOME", tmp / "state"},
                {"XDG_DATA_HOME", tmp / "data"}};
    }
    std::string Settings() const { return configHome + "/Quillmar/Quillmar.conf"; }
    // Pairs numbered from 1: source folder, target folder and the keys after them.
    std::string PairKeys(int number, const std::string& source, const std::string& target,
                         const std::string& more = "") const {
        const std::string n = std::to_string(number);
        return "Source" + n + "=" + tmp / source + "/\nTarget" + n + "=" + tmp / target + "/\nDescription" +
               n + "=" + source + "\n" + more;
    }
    std::vector<std::string> Names(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir tmp;
    std::string configHome = tmp / "config";
};

struct FileId {
    ino_t inode = 0;
    long long mtimeNs = 0;
    bool operator==(const FileId&) const = default;
};

FileId IdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

TEST_F(SettingsFileRunTest, AFullDiskLeavesTheFileAsItWasSaysSoAndEndsWith1) {
    configHome = tmp / "small";
    ::mkdir(configHome.c_str(), 0755);
    test::TmpfsMount mounted(configHome, "size=64k");
    if (!mounted.ok()) GTEST_SKIP() << "cannot mount a tmpfs here (" << mounted.why() << ")";

    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}});
    // The run stores its pair's options, which this file lacks: the store has to write.
    const std::string before =
        "; my pairs\n[MRU]\nCount=1\n" + PairKeys(1, "src", "dst") + "\n[Other]\nKeep=1\n";
    WriteFile(Settings(), before);
    // Fill the disk to the last byte.
    {
        const int fd = ::open((configHome + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }

    ProgramResult r = RunQuillmar({"--all", "--hide"}, Environment());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("quillmar: Cannot write the settings file " + Settings()), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(Settings()), before);
    EXPECT_EQ(ReadFile(tmp / "dst/a.txt"), "alpha");  // the run itself went ahead
    for (const std::string& name : Names(configHome + "/Quillmar"))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "a temporary was left: " << name;
}

TEST_F(SettingsFileRunTest, RootRewritesAUsersFileWithItsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}});
    WriteFile(Settings(), "[MRU]\nCount=1\n" + PairKeys(1, "src", "dst"));
    ASSERT_EQ(::chown(Settings().c_str(), 12345, 12346), 0);
    ASSERT_EQ(::chmod(Settings().c_str(), 0640), 0);
    // A temporary that an earlier, killed write left behind goes with the next write.
    WriteFile(Settings() + ".tmp-Ab3dE9", "half");

    ProgramResult r = RunQuillmar({"--all", "--hide"}, Environment());
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(Settings().c_str(), &st), 0);
    EXPECT_NE(ReadFile(Settings()).find("UpdateNewer1=1"), std::string::npos) << "the run stored its pair";
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 12346u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(configHome + "/Quillmar"),
              (std::vector<std::string>{"Quillmar.conf", "Quillmar.conf.lock"}));
}

TEST_F(SettingsFileRunTest, AFileThatCannotBeReadIsAnErrorAndStaysAsItIs) {
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}});
    struct UnreadableCase {
        const char* name;
        std::function<bool()> make;  // false: cannot be set up here
        std::vector<std::string> prefix;
    };
    const std::string settings = Settings();
    const std::string pairs = "[MRU]\nCount=1\n" + PairKeys(1, "src", "dst");
    const std::vector<UnreadableCase> cases = {
        {"a folder", [&] { return std::filesystem::create_directories(settings); }, {}},
        {"a FIFO", [&] { return ::mkfifo(settings.c_str(), 0600) == 0; }, {}},
        // Root reads every file; the program runs as nobody, who may not read root's 0600 file.
        {"a file its user may not read",
         [&] {
             WriteFile(settings, pairs);
             ::chmod(settings.c_str(), 0600);
             for (const std::string& folder : {tmp.path(), configHome, configHome + "/Quillmar"})
                 ::chmod(folder.c_str(), 0777);
             return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
         },
         {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}},
    };
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(configHome);
        std::filesystem::remove_all(tmp / "state");
        std::filesystem::create_directories(configHome + "/Quillmar");
        if (!c.make()) {
            std::printf("skipped: %s cannot be made here\n", c.name);
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(settings.c_str(), &before), 0);
        ProgramResult r = FinishProgram(StartQuillmar({"--all", "--hide"}, Environment(), c.prefix));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("quillmar: Cannot read the settings file " + settings), std::string::npos)
            << r.err;
        struct stat after {};
        ASSERT_EQ(::lstat(settings.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(Names(configHome + "/Quillmar"), std::vector<std::string>{"Quillmar.conf"});
    }
}

TEST_F(SettingsFileRunTest, ABatchRefusedByTheRunLockWritesNothing) {
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}});
    const std::string text = "[MRU]\nCount=1\n" + PairKeys(1, "src", "dst") + "Exclude=\n";
    WriteFile(Settings(), text);
    SetMtime(Settings(), 1'500'000'000);
    const FileId before = IdOf(Settings());
    ProgramResult r;
    std::filesystem::create_directories(tmp / "state/Quillmar");
    ::chmod((tmp / "state").c_str(), 0700);
    ::chmod((tmp / "state/Quillmar").c_str(), 0700);
    {
        FlockRunLock other(tmp / "state/Quillmar/Quillmar.lock");
        ASSERT_TRUE(other.TryAcquire());
        r = RunQuillmar({"--all", "--hide"}, Environment());
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(ReadFile(Settings()), text);
    EXPECT_EQ(IdOf(Settings()), before);
    EXPECT_EQ(Names(configHome + "/Quillmar"), std::vector<std::string>{"Quillmar.conf"});
    EXPECT_FALSE(std::filesystem::exists(tmp / "dst/a.txt"));
}

TEST_F(SettingsFileRunTest, AHeadlessPreviewLeavesAHandWrittenFileAlone) {
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}});
    const std::string text = "; my backup\n\n[MRU]\nCount=1\n" + PairKeys(1, "src", "dst") + "Mine=kept\n";
    WriteFile(Settings(), text);
    SetMtime(Settings(), 1'500'000'000);
    const FileId before = IdOf(Settings());
    ProgramResult r = RunQuillmar({"--previewall", "--hide"}, Environment());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Copy: a.txt"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(Settings()), text);
    EXPECT_EQ(IdOf(Settings()), before);
}

// A hand edit while a batch runs: the batch is held at its first store (the test holds the
// settings lock), the file is renumbered and a pair unchecked, then the batch goes on.
TEST_F(SettingsFileRunTest, ABatchFollowsAHandEditMadeWhileItRuns) {
    MakeTree(tmp.path(),
             {{"src1/a.txt", "one"}, {"dst1/", ""}, {"src2/b.txt", "two"}, {"dst2/", ""}, {"new/", ""}});
    WriteFile(Settings(), "[MRU]\nCount=2\n" + PairKeys(1, "src1", "dst1", "Action1=0\n") +
                              PairKeys(2, "src2", "dst2", "Action2=9\nSelect2=True\n"));
    auto lock = std::make_unique<ConfigFileLock>(Settings());
    ASSERT_TRUE(lock->locked());
    StartedProgram batch = StartQuillmar({"--all", "--hide"}, Environment());

    // Held once the first pair has run: its store waits for the lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!std::filesystem::exists(tmp / "dst1/a.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(tmp / "dst1/a.txt"));
    // The hand edit: a new pair first, the others one number down, and the Delete pair unchecked.
    const std::string edited = "; edited by hand\n[MRU]\nCount=3\n" +
                               PairKeys(1, "new", "dst1", "Action1=4\n") +
                               PairKeys(2, "src1", "dst1", "Action2=0\nExclude2=*.bak\n") +
                               PairKeys(3, "src2", "dst2", "Action3=9\nSelect3=False\n");
    WriteFile(Settings(), edited);
    lock.reset();

    ProgramResult r = FinishProgram(batch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(tmp / "src2/b.txt"), "two") << "the unchecked Delete pair did not run";
    const std::string after = ReadFile(Settings());
    EXPECT_EQ(after.rfind("; edited by hand\n", 0), 0u) << after;
    EXPECT_NE(after.find("Count=3\n"), std::string::npos) << after;
    // The batch stored its pair under the pair's new number, with the exclude typed by hand.
    EXPECT_NE(after.find("Exclude2=*.bak\n"), std::string::npos) << after;
    EXPECT_NE(after.find("UpdateNewer2=1\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("UpdateNewer1="), std::string::npos) << after;
    EXPECT_NE(after.find("Select3=False\n"), std::string::npos) << after;
    EXPECT_NE(after.find("Action1=4\n"), std::string::npos) << after;
}

// True once the process catches signalNumber (its handler is installed).
bool Catches(pid_t pid, int signalNumber) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signalNumber - 1)) & 1;
    return false;
}

// A window (on the offscreen platform, as if a display were there) ended by a logout or kill
// stores what it holds, as its own close does, and ends with 128 + the signal.
TEST_F(SettingsFileRunTest, TheWindowStoresOnSigtermAndSighupAndEndsWithTheirStatus) {
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        WriteFile(Settings(), "[MRU]\nCount=2\n" + PairKeys(1, "src1", "dst1") + PairKeys(2, "src2", "dst2"));
        std::map<std::string, std::string> environment = Environment();
        environment["DISPLAY"] = ":97";
        environment["QT_QPA_PLATFORM"] = "offscreen";
        StartedProgram window = StartQuillmar({"2"}, environment);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Catches(window.pid, signalNumber) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(Catches(window.pid, signalNumber));
        ::kill(window.pid, signalNumber);
        ProgramResult r = FinishProgram(window, 30);
        EXPECT_EQ(r.status, 128 + signalNumber) << r.err;
        const std::string stored = ReadFile(Settings());
        EXPECT_NE(stored.find("[Settings]\nAction=0\n"), std::string::npos) << stored;
        EXPECT_NE(stored.find("\nSource=" + tmp / "src2/\n"), std::string::npos) << stored;
    }
}

}  // namespace
}  // namespace quillmar::test
