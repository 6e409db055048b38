// Where the action log lives: the state folder of the XDG base directories.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Environment.h"
#include "TempTree.h"

namespace quillmar {
namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(Environment, TheLogLivesInTheStateFolderWhichIsCreated) {
    test::TempDir tmp;
    ScopedEnv home("HOME", tmp / "home");
    struct Case {
        std::optional<std::string> stateHome;
        std::string log;
    };
    for (const Case& c : std::vector<Case>{
             {tmp / "state", tmp / "state/Quillmar/Quillmar.log"},
             // Not absolute, or not set: the default below the home folder.
             {std::string("relative/state"), tmp / "home/.local/state/Quillmar/Quillmar.log"},
             {std::string(), tmp / "home/.local/state/Quillmar/Quillmar.log"},
             {std::nullopt, tmp / "home/.local/state/Quillmar/Quillmar.log"},
         }) {
        SCOPED_TRACE(c.stateHome ? "'" + *c.stateHome + "'" : std::string("unset"));
        ScopedEnv state("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(DefaultLogFile(), c.log);
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(c.log).parent_path()));
        EXPECT_FALSE(std::filesystem::exists(c.log)) << "only the first entry creates the log";
    }
}

TEST(Environment, NoFolderOfOursLandsInASharedPlace) {
    const struct passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    const std::string passwdHome = pw->pw_dir;
    struct Case {
        std::optional<std::string> home, value;
        std::string folder;
    };
    const std::string below = ".local/state";
    for (const Case& c : std::vector<Case>{
             // No HOME (a service, env -i): the password database's home, never /tmp or /.
             {std::nullopt, std::nullopt, passwdHome + "/" + below},
             {std::string(), std::nullopt, passwdHome + "/" + below},
             {std::string("relative/home"), std::nullopt, passwdHome + "/" + below},
             {std::string("/h"), std::string("relative"), "/h/" + below},
             {std::string("/h"), std::string("/x/state"), "/x/state"},
         }) {
        SCOPED_TRACE((c.home ? *c.home : std::string("unset")) + " " + (c.value ? *c.value : std::string("unset")));
        ScopedEnv home("HOME", c.home);
        for (const char* variable : {"XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            ScopedEnv value(variable, c.value);
            EXPECT_EQ(XdgFolder(variable, below.c_str()), c.folder) << variable;
        }
    }
}

TEST(Environment, TheStateFoldersAreMadeForTheUserAlone) {
    test::TempDir tmp;
    ScopedEnv state("XDG_STATE_HOME", tmp / "new/state");
    const mode_t oldMask = ::umask(022);
    const std::string log = DefaultLogFile();
    ::umask(oldMask);
    ASSERT_EQ(log, tmp / "new/state/Quillmar/Quillmar.log");
    for (const char* folder : {"new", "new/state", "new/state/Quillmar"}) {
        struct stat st;
        ASSERT_EQ(::stat((tmp / folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

}  // namespace
}  // namespace quillmar
