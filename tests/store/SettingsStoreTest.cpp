// The settings store: keys without regard to case, defaults, atomic and sparing writes, and
// files that cannot be read or written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QSettings>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "SettingsStore.h"
#include "StoreTestSupport.h"

namespace quillmar {
namespace {

using test::QPath;

ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// One store over a file as it stands (or none): what it reads, and the file after its changes.
struct StoreStep {
    enum Kind { Get, Save, Delete, Flush } kind;
    const char* section;
    const char* key;
    const char* value = "";     // Save: the value; Get: the default
    const char* expected = "";  // Get: what it reads
};
struct StoreCase {
    const char* name;
    const char* file;                  // below the temporary folder
    std::optional<std::string> before;  // the file's text; none: no file
    std::vector<StoreStep> steps;
    std::optional<std::string> after;  // the file once the store is flushed; none: still no file
    friend void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsStoreCases : public ::testing::TestWithParam<StoreCase> {};

TEST_P(SettingsStoreCases, ReadsAndWritesTheFile) {
    const StoreCase& c = GetParam();
    test::TempDir tmp;
    const std::string path = tmp / c.file;
    if (c.before) test::WriteFile(path, *c.before);
    {
        SettingsStore store(QPath(path));
        EXPECT_TRUE(store.readable());
        for (const StoreStep& step : c.steps) {
            switch (step.kind) {
                case StoreStep::Get:
                    EXPECT_EQ(store.Get(step.section, step.key, step.value), step.expected)
                        << step.section << " " << step.key;
                    break;
                case StoreStep::Save:
                    store.Save(step.section, step.key, step.value);
                    break;
                case StoreStep::Delete:
                    store.Delete(step.section, step.key);
                    break;
                case StoreStep::Flush:
                    store.Flush();
                    break;
            }
        }
        store.Flush();
    }
    if (c.after)
        EXPECT_EQ(test::ReadFile(path), *c.after);
    else
        EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsStoreCases,
    ::testing::Values(
        // A write keeps the stored spelling of key and section; a new key joins the stored section.
        StoreCase{"KeysAndSectionsMatchInAnyCase",
                  "Quillmar.conf",
                  "[mru]\nCOUNT=4\nSelCount=2\n[Settings]\nSource=/a/\n",
                  {{StoreStep::Get, "MRU", "Count", "", "4"},
                   {StoreStep::Get, "MRU", "count", "", "4"},
                   {StoreStep::Get, "MRU", "COUNT", "", "4"},
                   {StoreStep::Get, "MRU", "cOuNt", "", "4"},
                   {StoreStep::Get, "mru", "selcount", "", "2"},
                   {StoreStep::Get, "SETTINGS", "source", "", "/a/"},
                   {StoreStep::Save, "MRU", "count", "5"},
                   {StoreStep::Save, "MRU", "Source1", "/b/"}},
                  "[mru]\nCOUNT=5\nSelCount=2\nSource1=/b/\n[Settings]\nSource=/a/\n"},
        // The later line wins.
        StoreCase{"ASpellingTwiceInTheFileReadsItsLastValue",
                  "Quillmar.conf",
                  "[MRU]\nCount=2\nSource1=/a/\ncount=3\n",
                  {{StoreStep::Get, "MRU", "Count", "", "3"}},
                  "[MRU]\nCount=2\nSource1=/a/\ncount=3\n"},
        StoreCase{"DeleteFindsTheKeyInAnyCase",
                  "Quillmar.conf",
                  "[MRU]\nDESCRIPTION1=x\nSource1=/a/\n",
                  {{StoreStep::Delete, "MRU", "description1"},
                   {StoreStep::Delete, "MRU", "Description9"},
                   {StoreStep::Get, "MRU", "Description1", "gone", "gone"}},
                  "[MRU]\nSource1=/a/\n"},
        // Reads give the defaults, and a delete is no change.
        StoreCase{"AMissingFileGivesDefaultsAndIsNotCreatedByReads",
                  "sub/dir/Quillmar.conf",
                  std::nullopt,
                  {{StoreStep::Get, "MRU", "Count", "0", "0"},
                   {StoreStep::Get, "Settings", "Source", "", ""},
                   {StoreStep::Delete, "MRU", "Count"}},
                  std::nullopt},
        // The same, then a change: an empty value is a value.
        StoreCase{"AMissingFileIsCreatedByAChange",
                  "sub/dir/Quillmar.conf",
                  std::nullopt,
                  {{StoreStep::Get, "MRU", "Count", "0", "0"},
                   {StoreStep::Get, "Settings", "Source", "", ""},
                   {StoreStep::Delete, "MRU", "Count"},
                   {StoreStep::Flush, "", ""},
                   {StoreStep::Save, "Settings", "Source", ""},
                   {StoreStep::Get, "Settings", "Source", "default", ""}},
                  "[Settings]\nSource=\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStore, FlushReplacesTheFileAtOnceAndOnlyWhenSomethingChanged) {
    test::TempDir tmp;
    const std::string path = tmp / "Quillmar.conf";
    test::WriteFile(path, "[MRU]\nCount=1\n");
    SettingsStore store(QPath(path));
    const ino_t original = Inode(path);

    store.Save("MRU", "COUNT", "1");  // the same value
    store.Flush();
    EXPECT_EQ(Inode(path), original);

    store.Save("MRU", "Count", "2");
    EXPECT_EQ(test::ReadFile(path), "[MRU]\nCount=1\n");  // nothing written before Flush
    store.Flush();
    // A new file renamed over the old one: a crash leaves one or the other, never half of one.
    EXPECT_NE(Inode(path), original);
    EXPECT_EQ(test::ReadFile(path), "[MRU]\nCount=2\n");
    // Beside it only the lock file; no temporary is left.
    EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"Quillmar.conf", "Quillmar.conf.lock"}));
}

TEST(SettingsStore, TwoStoresOnOneFileKeepEachOthersChanges) {
    test::TempDir tmp;
    const QString path = QPath(tmp / "Quillmar.conf");
    SettingsStore first(path);
    SettingsStore second(path);
    first.Save("MRU", "Source1", "/a/");
    second.Save("Settings", "Action", "3");
    first.Flush();
    second.Flush();
    SettingsStore reader(path);
    EXPECT_EQ(reader.Get("MRU", "Source1"), "/a/");
    EXPECT_EQ(reader.Get("Settings", "Action"), "3");
}

TEST(SettingsStore, AFileThatCannotBeReadIsNeverOverwritten) {
    test::TempDir tmp;
    for (const char* kind : {"folder", "fifo"}) {
        SCOPED_TRACE(kind);
        const std::string path = tmp / (std::string(kind) + ".conf");
        if (std::string(kind) == "folder")
            std::filesystem::create_directory(path);
        else
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);  // opening it to read would block

        testing::internal::CaptureStderr();
        {
            SettingsStore store(QPath(path));
            EXPECT_FALSE(store.readable());
            EXPECT_EQ(store.Get("MRU", "Count", "0"), "0");
            store.Save("MRU", "Count", "2");
            EXPECT_EQ(store.Get("MRU", "count"), "2");  // kept for this session
            store.Flush();
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(path), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(std::string(kind) == "folder" ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode));
    }
}

// A file that ends without a line end inside a pair's source, target, exclude or action was most
// likely cut short: the store names that pair, until the line is written anew. Any other line
// may end a file without its line end.
TEST(SettingsStore, ALastLineCutShortInsideAPairsPathOrActionNamesItsPair) {
    struct Case {
        std::string text;
        int pair;  // 0: none
    };
    const std::vector<Case> cases = {
        {"[MRU]\nCount=1\nSource1=/a/\nTarget1=/b/", 1},
        {"[MRU]\nCount=1\nSource1=/a/\nTarget1=/b/\n", 0},
        {"[MRU]\nSource1=/a/\nTarget1=/b/\nExclude1=*.tm", 1},
        {"[mru]\r\nCount=1\r\nsource12=/a", 12},
        {"\xEF\xBB\xBF[MRU]\nTarget3=/b/\nSource3=/a/\nAction3=", 3},
        // an action is one digit: a whole one lost nothing (a file written by hand without a
        // final line end)
        {"[MRU]\nSource1=/a/\nTarget1=/b/\nAction1=3", 0},
        {"[MRU]\r\nSource1=/a/\r\nTarget1=/b/\r\nAction1=0\r", 0},
        {"[MRU]\nSource1=/a/\nTarget1=/b/\nDescription1=Docs", 0},
        {"[MRU]\nSource1=/a/\nTarget1=/b/\nReadOnly1=0", 0},
        {"[MRU]\nSource1=/a/\nTarget1=/b/\nCount=1", 0},
        {"[Settings]\nSource=/a/\nTarget=/b", 0},
        {"[MRU]\nSource1=/a/\n[Settings]\nTarget1=/b", 0},
        {"Source1=/a", 0},
    };
    test::TempDir tmp;
    const std::string path = tmp / "Quillmar.conf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::WriteFile(path, c.text);
        SettingsStore store(QPath(path));
        EXPECT_EQ(store.CutShortPairNumber(), c.pair);
        EXPECT_EQ(store.CutShortLine().isEmpty(), c.pair == 0);
        if (c.pair == 0) continue;
        // A change of another key keeps it so; writing the line itself ends it.
        store.Save("MRU", "Count", "7");
        EXPECT_TRUE(store.Flush());
        EXPECT_EQ(store.CutShortPairNumber(), c.pair);
        store.Save("MRU", store.CutShortLine().section(u'=', 0, 0), "/x/");
        EXPECT_TRUE(store.Flush());
        EXPECT_EQ(store.CutShortPairNumber(), 0);
    }
}

// Permissions do not stop root, so as root the store is opened by a child process that runs
// as "nobody".
TEST(SettingsStore, AFileItsUserMayNotReadGivesDefaultsAndIsLeftAlone) {
    test::TempDir tmp;
    const std::string path = tmp / "Quillmar.conf";
    const std::string errorsPath = tmp / "errors.txt";
    const std::string text = "[MRU]\nCount=3\nSource1=/a/\n";
    test::WriteFile(path, text);
    test::WriteFile(errorsPath, "");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    ASSERT_EQ(::chmod(errorsPath.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);

    // 0 when the store behaved, else the number of the check that failed.
    auto openStore = [&]() -> int {
        SettingsStore store(QPath(path));
        if (store.readable()) return 1;
        if (store.Get("MRU", "Count", "0") != "0") return 2;
        store.Save("MRU", "Count", "5");
        if (store.Get("MRU", "count") != "5") return 3;  // kept for this session
        store.Flush();
        return 0;
    };
    if (::geteuid() != 0) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(openStore(), 0);
        test::WriteFile(errorsPath, testing::internal::GetCapturedStderr());
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int errors = ::open(errorsPath.c_str(), O_WRONLY);
            if (errors < 0 || ::dup2(errors, 2) < 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(100);
            ::_exit(openStore());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot run a process as nobody here";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const std::string errors = test::ReadFile(errorsPath);
    EXPECT_NE(errors.find(path), std::string::npos) << errors;
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(test::ReadFile(path), text);
}

TEST(SettingsStore, AFailedWriteIsReportedOnceAndKeepsTheValues) {
    test::TempDir tmp;
    test::WriteFile(tmp / "blocker", "a file where the folder should be");
    testing::internal::CaptureStderr();
    SettingsStore store(QPath(tmp / "blocker/Quillmar.conf"));
    store.Save("MRU", "Count", "1");
    store.Flush();
    store.Save("MRU", "Count", "2");
    store.Flush();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("blocker/Quillmar.conf"), std::string::npos) << errors;
    EXPECT_EQ(store.Get("MRU", "Count"), "2");
    EXPECT_EQ(test::ReadFile(tmp / "blocker"), "a file where the folder should be");
}

TEST(SettingsStore, DefaultPathIsWhereTheNativeUserSettingsLive) {
    test::TempDir tmp;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(tmp / "config"));
    const QString expected = QPath(tmp / "config/Quillmar/Quillmar.conf");
    EXPECT_EQ(SettingsStore::DefaultPath(), expected);
    EXPECT_EQ(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quillmar", "Quillmar").fileName(),
              expected);
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST(StoredValues, Integers) {
    const std::vector<std::pair<QString, long long>> cases = {
        {"0", 0},
        {"7", 7},
        {"12", 12},
        {"12abc", 12},
        {"abc", -1},
        {"", -1},
        {" 4", 4},
        {"\t4 ", 4},
        {"+3", 3},
        {"-5", -5},
        {"-", -1},
        {"0x10", 0},
        {"1e3", 1},
        {"007", 7},
        {"99999999999999999999999", 9223372036854775807LL},
        {"-99999999999999999999999", -9223372036854775807LL},
        {QString::fromUtf8("\xef\xbc\x91\xef\xbc\x92"), -1},  // full-width digits are not decimal text
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(StoredInteger(text, -1), expected) << text.toStdString();
    }
    EXPECT_EQ(StoredInteger("abc"), 0);
}

TEST(StoredValues, Booleans) {
    const std::vector<std::tuple<QString, bool, bool>> cases = {
        // text, fallback, expected
        {"True", false, true},   {"False", true, false}, {"true", false, true}, {"FALSE", true, false},
        {" True ", false, true}, {"0", true, false},     {"1", false, true},    {"-1", false, true},
        {"2", false, true},      {"12abc", false, true}, {"", true, true},      {"", false, false},
        {"yes", false, false},   {"yes", true, true},
    };
    for (const auto& [text, fallback, expected] : cases) {
        EXPECT_EQ(StoredBoolean(text, fallback), expected) << text.toStdString() << " fallback " << fallback;
    }
}

}  // namespace
}  // namespace quillmar
