// The window's module is loaded only from beside the program as /proc names it: where the
// program's own folder cannot be told, a module in the working folder must not be loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

TEST(WindowModule, WithoutProcNoModuleIsLoadedFromTheWorkingFolder) {
    if (std::system("unshare -m --propagation private true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs root and unshare for a mount namespace of its own";
    TempDir tmp;
    // Where the installed program's relative module name and the build tree's plain one lead
    // from a working folder "w".
    MakeTree(tmp.path(), {{"w/quillmar-window.so", "not a module"},
                          {"libexec/quillmar/quillmar-window.so", "not a module"},
                          {"lib/quillmar/quillmar-window.so", "not a module"}});
    const std::vector<std::string> prefix = {
        "unshare", "-m", "--propagation", "private", "sh", "-c",
        "cd '" + tmp / "w" + "' && mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
    ProgramResult r = FinishProgram(StartQuillmar({}, {{"DISPLAY", ":99"}, {"ASAN_OPTIONS", "detect_leaks=0"}}, prefix));

    // 2 from the program; a sanitizer build may end with its own status without /proc.
    EXPECT_NE(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("not a module"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("too short"), std::string::npos) << "a planted module was opened: " << r.err;
    EXPECT_NE(r.err.find("own folder is unknown"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quillmar::test
