#include <gtest/gtest.h>
#include <signal.h>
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

TEST(FlockRunLock, ALockFileThatCannotBeMadeDoesNotStopTheRun) {
    FlockRunLock nowhere("/nonexistent-folder/Quillmar.lock");
    EXPECT_TRUE(nowhere.TryAcquire());
    nowhere.Release();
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
