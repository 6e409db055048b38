// Where the action log lives: the state folder of the XDG base directories.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillmar
