// Owners and set-id bits of what a run writes as root: a copy has the source's owner and
// group, as cp -a and rsync -a give them as root, and a set-user-id or set-group-id bit only
// ever comes with that owner, so no run makes a root-owned set-id program.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

constexpr long long kDate = 1600000000;

struct Owned {
    unsigned uid = 0, gid = 0, mode = 0;
    bool operator==(const Owned&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Owned& o) {
    return out << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}

Owned Of(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

uid_t UnusedUid() {
    for (uid_t uid = 54321;; ++uid)
        if (!::getpwuid(uid)) return uid;
}

void Make(const std::string& path, const std::string& content, unsigned uid, unsigned mode) {
    WriteFile(path, content);
    ASSERT_EQ(::chown(path.c_str(), uid, uid), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    SetMtime(path, kDate);
}

TEST(Owners, ACopyAsRootHasTheSourcesOwnerAndSetIdBitsOnlyWithIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    TempDir tmp;
    const unsigned other = UnusedUid();
    MakeTree(tmp.path(), {{"src/", ""}, {"dst/", ""}, {"state/", ""}, {"data/", ""}});
    Make(tmp / "src/setuid", "program", other, 04755);
    Make(tmp / "src/setgid", "program", other, 02755);
    Make(tmp / "src/plain", "data", other, 0640);
    // An existing root-owned target updated in place keeps its owner, so not the set-id bit.
    Make(tmp / "src/updated", "new program", other, 04755);
    Make(tmp / "dst/updated", "old program", 0, 0755);
    SetMtime(tmp / "dst/updated", kDate - 100);
    // Sync restores a file only the (user's) target has into the source, as its owner's.
    Make(tmp / "dst/users-own", "mine", other, 0600);
    WriteFile(tmp / "config/Quillmar/Quillmar.conf", "[MRU]\nCount=1\nSource1=" + tmp / "src/" +
                                                         "\nTarget1=" + tmp / "dst/" + "\nAction1=2\n");

    ProgramResult r = RunQuillmar({"--runall", "--hide"}, {{"XDG_CONFIG_HOME", tmp / "config"},
                                                           {"XDG_STATE_HOME", tmp / "state"},
                                                           {"XDG_DATA_HOME", tmp / "data"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Of(tmp / "dst/setuid"), (Owned{other, other, 04755}));
    EXPECT_EQ(Of(tmp / "dst/setgid"), (Owned{other, other, 02755}));
    EXPECT_EQ(Of(tmp / "dst/plain"), (Owned{other, other, 0640}));
    EXPECT_EQ(ReadFile(tmp / "dst/updated"), "new program");
    EXPECT_EQ(Of(tmp / "dst/updated"), (Owned{0, 0, 0755}));
    EXPECT_EQ(Of(tmp / "src/users-own"), (Owned{other, other, 0600}));
}

}  // namespace
}  // namespace quillmar::test
