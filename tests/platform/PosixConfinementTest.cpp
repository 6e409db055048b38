// A confined POSIX file system: no change below the confining folders passes through a link,
// while the confining folder itself may be one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OpenBeneath.h"
#include "PosixFileSystem.h"
#include "TempTree.h"

namespace quillmar {
namespace {

using Tree = std::map<std::string, std::string>;

struct Change {
    const char* name;
    std::function<FsStatus(FileSystem&, const std::string&)> apply;  // gets the path of "x"
};

const std::vector<Change> kChanges = {
    {"open for writing", [](FileSystem& fs, const std::string& p) {
         std::unique_ptr<File> f;
         return fs.OpenWrite(p, false, false, f);
     }},
    {"create", [](FileSystem& fs, const std::string& p) {
         std::unique_ptr<File> f;
         return fs.OpenWrite(p + "-new", true, true, f);
     }},
    {"append", [](FileSystem& fs, const std::string& p) { return fs.Append(p, "!", 1); }},
    {"rename from", [](FileSystem& fs, const std::string& p) { return fs.Rename(p, p + "-moved"); }},
    {"rename onto", [](FileSystem& fs, const std::string& p) { return fs.Rename(p + "-other", p); }},
    {"unlink", [](FileSystem& fs, const std::string& p) { return fs.Unlink(p); }},
    {"remove folder", [](FileSystem& fs, const std::string& p) { return fs.RemoveFolder(p + "-dir"); }},
    {"make folder", [](FileSystem& fs, const std::string& p) { return fs.MakeFolder(p + "-new"); }},
    {"make link", [](FileSystem& fs, const std::string& p) { return fs.MakeLink("y", p + "-new"); }},
    {"set times", [](FileSystem& fs, const std::string& p) { return fs.SetTimes(p, 1000, 1000); }},
    {"set mode", [](FileSystem& fs, const std::string& p) { return fs.SetMode(p, 0600); }},
    {"set owner", [](FileSystem& fs, const std::string& p) { return fs.SetOwner(p, 0, 0); }},
};

// outside/ holds the files that a link would reach; root/ is the confining folder.
void MakeFixture(const std::string& tmp) {
    test::MakeTree(tmp, {{"outside/x", "data"},
                         {"outside/x-other", "other"},
                         {"outside/x-dir/", ""},
                         {"root/inner/x", "data"},
                         {"root/inner/x-other", "other"},
                         {"root/inner/x-dir/", ""},
                         {"root/through@", "../outside"},
                         {"root/inner/deeper@", "../../outside"},
                         {"root/inner/xlink@", "../../outside/x"},
                         {"rootlink@", "root"}});
    ::chmod((tmp + "outside/x").c_str(), 0644);
}

TEST(PosixConfinement, NoChangeBelowTheFolderPassesThroughALink) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        test::TempDir tmp;
        MakeFixture(tmp.path());
        const Tree outside = test::ReadTree(tmp / "outside");
        PosixFileSystem fs;
        fs.ConfineBelow({tmp / "root/"}, {});
        for (const char* via : {"root/through/x", "root/inner/deeper/x", "root/inner/../../outside/x"}) {
            FsStatus s = change.apply(fs, tmp / via);
            EXPECT_FALSE(s.ok()) << via;
        }
        EXPECT_EQ(test::ReadTree(tmp / "outside"), outside);
        struct stat st;
        ASSERT_EQ(::stat((tmp / "outside/x").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_NE(st.st_mtime, 1000);

        // The same change on a real folder below the confining one, reached through the
        // confining folder's own link, works; so does the unconfined file system.
        PosixFileSystem free;
        for (FileSystem* f : {static_cast<FileSystem*>(&fs), static_cast<FileSystem*>(&free)}) {
            test::TempDir again;
            MakeFixture(again.path());
            fs.ConfineBelow({again / "rootlink"}, {});
            FsStatus s = change.apply(*f, again / "rootlink/inner/x");
            EXPECT_TRUE(s.ok()) << s.Describe();
        }
    }
}

// A run as root over another user's folder: a folder the user swaps for a link between the
// run's look and its open must not let the run copy what lies beyond it (a root-only file).
TEST(PosixConfinement, NoReadBelowTheFolderPassesThroughALink) {
    struct Read {
        const char* name;
        const char* path;  // below the fixture's folder
        std::function<FsStatus(FileSystem&, const std::string&, std::string&)> apply;  // gives what it read
    };
    const std::vector<Read> reads = {
        {"open for reading", "x",
         [](FileSystem& fs, const std::string& p, std::string& got) {
             std::unique_ptr<File> f;
             FsStatus s = fs.OpenRead(p, f);
             if (!s) return s;
             char buffer[16];
             std::size_t n = 0;
             s = f->ReadAt(0, buffer, sizeof buffer, n);
             got.assign(buffer, n);
             return s;
         }},
        {"read a link's text", "x-link",
         [](FileSystem& fs, const std::string& p, std::string& got) { return fs.ReadLink(p, got); }},
    };
    test::TempDir tmp;
    MakeFixture(tmp.path());
    test::MakeTree(tmp.path(), {{"outside/x-link@", "secret"}, {"root/inner/x-link@", "x"}});
    PosixFileSystem fs;
    fs.ConfineBelow({tmp / "root/"}, {});
    for (const Read& read : reads) {
        SCOPED_TRACE(read.name);
        for (const char* via : {"root/through/", "root/inner/deeper/", "root/inner/../../outside/"}) {
            std::string got;
            FsStatus s = read.apply(fs, tmp / (std::string(via) + read.path), got);
            EXPECT_FALSE(s.ok()) << via << " gave " << got;
        }
        // A real folder below the confining one, reached through the confining folder's own
        // link, is read as before.
        fs.ConfineBelow({tmp / "rootlink"}, {});
        std::string got;
        FsStatus s = read.apply(fs, tmp / (std::string("rootlink/inner/") + read.path), got);
        EXPECT_TRUE(s.ok()) << s.Describe();
        EXPECT_EQ(got, read.path == std::string("x") ? "data" : "x");
        fs.ConfineBelow({tmp / "root/"}, {});
    }
}

// The copies of new files run on worker threads: the confinement holds on every one of them,
// from the first call on (the confining folder's handle is opened by whichever thread comes
// first), and the files they make below real folders arrive.
TEST(PosixConfinement, HoldsOnManyThreadsAtOnce) {
    test::TempDir tmp;
    MakeFixture(tmp.path());
    const Tree outside = test::ReadTree(tmp / "outside");
    PosixFileSystem fs;
    ASSERT_TRUE(fs.ThreadSafe());
    fs.ConfineBelow({tmp / "root/"}, {});
    constexpr int kThreads = 8;
    constexpr int kEach = 50;
    std::vector<int> refused(kThreads, 0), made(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                std::unique_ptr<File> f;
                if (!fs.CreateNew(tmp / ("root/through/" + name), 0600, f)) ++refused[t];
                if (fs.CreateNew(tmp / ("root/inner/" + name), 0600, f) && f->Close()) ++made[t];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(refused[t], kEach) << t;
        EXPECT_EQ(made[t], kEach) << t;
    }
    EXPECT_EQ(test::ReadTree(tmp / "outside"), outside);
}

TEST(PosixConfinement, ALinkAtThePathItselfIsNeitherDatedNorChangedInMode) {
    test::TempDir tmp;
    MakeFixture(tmp.path());
    PosixFileSystem fs;
    fs.ConfineBelow({tmp / "root/"}, {});
    EXPECT_EQ(fs.SetMode(tmp / "root/inner/xlink", 0600).error.value(), ELOOP);
    EXPECT_TRUE(fs.SetTimes(tmp / "root/inner/xlink", 1000, 1000).ok());  // the link's own date
    struct stat st;
    ASSERT_EQ(::stat((tmp / "outside/x").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_NE(st.st_mtime, 1000);
    // Lifted, or for a folder left free, the calls work as before.
    fs.ConfineBelow({tmp / "root/"}, {tmp / "root/through/"});
    EXPECT_TRUE(fs.Append(tmp / "root/through/x", "!", 1).ok());
    fs.ConfineBelow({}, {});
    EXPECT_TRUE(fs.Append(tmp / "root/inner/deeper/x", "!", 1).ok());
    EXPECT_EQ(test::ReadFile(tmp / "outside/x"), "data!!");
}

// openat2, and the walk folder by folder that stands in for it on kernels without one.
TEST(PosixConfinement, TheFolderBelowAHandleIsReachedWithoutLinks) {
    test::TempDir tmp;
    MakeFixture(tmp.path());
    const int root = ::open((tmp / "root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    for (bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk" : "openat2");
        struct Case {
            const char* relative;
            int error;  // 0: opened
        };
        for (const Case& c : std::vector<Case>{{"inner", 0},
                                               {"inner/x-dir", 0},
                                               {"./inner//x-dir/", 0},
                                               {"through", ELOOP},
                                               {"inner/deeper", ELOOP},
                                               {"inner/x", ENOTDIR},
                                               {"inner/../..", EXDEV},
                                               {"missing", ENOENT}}) {
            SCOPED_TRACE(c.relative);
            errno = 0;
            const int fd = OpenFolderBeneath(root, c.relative, walk);
            if (c.error == 0) {
                EXPECT_GE(fd, 0) << std::strerror(errno);
            } else {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(errno, c.error) << std::strerror(errno);
            }
            if (fd >= 0) ::close(fd);
        }
    }
    ::close(root);
}

}  // namespace
}  // namespace quillmar
