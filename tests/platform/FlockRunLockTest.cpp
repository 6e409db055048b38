#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "FlockRunLock.h"
#include "TempTree.h"

namespace quillmar {
namespace {

TEST(FlockRunLock, OneHolderAtATimeAndAgainOnceReleased) {
    test::TempDir tmp;
    FlockRunLock first(tmp / "Quillmar.lock");
    FlockRunLock second(tmp / "Quillmar.lock");
    EXPECT_TRUE(first.TryAcquire());
    EXPECT_TRUE(first.TryAcquire()) << "held already";
    EXPECT_FALSE(second.TryAcquire());
    first.Release();
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
    EXPECT_FALSE(first.TryAcquire());
}

TEST(FlockRunLock, AKilledHolderNeverBlocksTheNextRun) {
    test::TempDir tmp;
    std::string path = tmp / "Quillmar.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FlockRunLock held(path);
        char c = held.TryAcquire() ? 'y' : 'n';
        (void)::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    FlockRunLock mine(path);
    EXPECT_FALSE(mine.TryAcquire()) << "the other process holds it";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.TryAcquire());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(FlockRunLock, ALockThatCannotBeTakenRefusesTheRunAndSaysWhy) {
    test::TempDir tmp;
    test::MakeTree(tmp.path(), {{"folder.lock/", ""}, {"link.lock@", tmp / "elsewhere"}});
    ASSERT_EQ(::mkfifo((tmp / "fifo.lock").c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"/nonexistent-folder/Quillmar.lock", "No such file or directory"},
        {tmp / "folder.lock", "Is a directory"},
        {tmp / "fifo.lock", "Invalid argument"},
        {tmp / "link.lock", "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FlockRunLock lock(c.path);
        EXPECT_FALSE(lock.TryAcquire());
        EXPECT_NE(lock.Problem().find(c.path), std::string::npos) << lock.Problem();
        EXPECT_NE(lock.Problem().find(c.reason), std::string::npos) << lock.Problem();
        lock.Release();
    }
    EXPECT_FALSE(test::Exists(tmp / "elsewhere")) << "nothing is made through a link";
    FlockRunLock busy(tmp / "ok.lock"), other(tmp / "ok.lock");
    ASSERT_TRUE(busy.TryAcquire());
    EXPECT_FALSE(other.TryAcquire());
    EXPECT_EQ(other.Problem(), "") << "held by another: no problem of its own";
}

TEST(FlockRunLock, TheLockLivesBesideTheLogWhateverTheSession) {
    test::TempDir tmp;
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const char* oldState = std::getenv("XDG_STATE_HOME");
    std::string keepRuntime = oldRuntime ? oldRuntime : "";
    std::string keepState = oldState ? oldState : "";

    ::setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    std::string fromCron = DefaultRunLockFile();
    ::setenv("XDG_RUNTIME_DIR", (tmp / "run").c_str(), 1);
    EXPECT_EQ(DefaultRunLockFile(), fromCron) << "a desktop session and cron share the lock";
    EXPECT_EQ(fromCron, tmp / "state/Quillmar/Quillmar.lock");

    if (oldRuntime)
        ::setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    if (oldState)
        ::setenv("XDG_STATE_HOME", keepState.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace quillmar
