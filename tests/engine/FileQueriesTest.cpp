#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>

#include "FileQueries.h"
#include "PosixFileSystem.h"
#include "TempTree.h"

namespace quillmar {
namespace {

TEST(FileQueries, FileExistsTable) {
    test::TempDir tmp;
    test::MakeTree(tmp.path(), {{"empty", ""}, {"full", "abc"}, {"dir/", ""}, {"link@", "full"}, {"broken@", "nowhere"}});
    PosixFileSystem fs;
    struct Case {
        std::string name;
        bool exists;
    };
    for (const Case& c : std::vector<Case>{{"empty", true}, {"full", true}, {"link", true}, {"broken", true},
                                           {"dir", false}, {"dir/", false}, {"missing", false}, {"", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(fs, c.name.empty() ? "" : tmp / c.name), c.exists);
    }
    EXPECT_EQ(GetFileSize(fs, tmp / "full"), 3u);
    EXPECT_EQ(GetFileSize(fs, tmp / "missing"), 0u);
}

TEST(FileQueries, SizeBeyondFourGiBDoesNotWrap) {
    test::TempDir tmp;
    std::string big = tmp / "sparse";
    test::WriteFile(big, "");
    ASSERT_EQ(truncate(big.c_str(), 5LL * 1024 * 1024 * 1024), 0);
    PosixFileSystem fs;
    EXPECT_EQ(GetFileSize(fs, big), 5ull * 1024 * 1024 * 1024);
}

TEST(FileQueries, FormatSizeUnderCLocale) {
    std::setlocale(LC_ALL, "C");
    struct Case {
        double bytes;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{{0, "0 bytes"},
                                           {1024, "1,024 bytes"},
                                           {1536, "1.5KB"},
                                           {1048576, "1,024.0KB"},
                                           {1073741824, "1,024.0MB"},
                                           {3221225472.0, "3.00GB"},
                                           {1234567, "1.2MB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatSize(c.bytes), c.text);
    }
}

TEST(FileQueries, SetFileDateRoundTripsToTheSecondAndReadOnlyIsTheOwnerWriteBit) {
    test::TempDir tmp;
    std::string file = tmp / "f";
    test::WriteFile(file, "x");
    PosixFileSystem fs;
    const std::int64_t when = 1700000000;  // 2023-11-14
    SetFileDate(fs, file, when);
    EXPECT_EQ(GetFileDate(fs, file), when);
    EXPECT_EQ(test::GetMtime(file), when);
    struct stat times;
    ASSERT_EQ(stat(file.c_str(), &times), 0);
    EXPECT_EQ(times.st_atim.tv_sec, when);  // the access time too, both in whole seconds
    EXPECT_EQ(times.st_atim.tv_nsec, 0);
    EXPECT_EQ(times.st_mtim.tv_nsec, 0);

    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_TRUE(IsReadOnly(fs, file));
    ClearReadOnly(fs, file);
    EXPECT_FALSE(IsReadOnly(fs, file));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // only the owner's write bit was added
}

// The separators follow LC_NUMERIC. Skipped where no such locale is installed (locales-all).
TEST(FileQueries, FormatSizeUnderLocalesWithOtherSeparators) {
    struct LocaleCase {
        std::vector<const char*> names;
        std::string thousands, point;
    };
    const std::vector<LocaleCase> locales = {
        {{"de_DE.UTF-8", "de_DE.utf8", "de_DE"}, ".", ","},
        {{"fr_FR.UTF-8", "fr_FR.utf8"}, "\u202f", ","},  // a narrow no-break space
    };
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    int tried = 0;
    for (const LocaleCase& l : locales) {
        const char* found = nullptr;
        for (const char* name : l.names) {
            if (std::setlocale(LC_NUMERIC, name)) {
                found = name;
                break;
            }
        }
        // Another version of the locale may group with another blank: nothing to compare then.
        if (!found || std::localeconv()->thousands_sep != l.thousands) continue;
        ++tried;
        SCOPED_TRACE(found);
        const std::string& t = l.thousands;
        const std::string& p = l.point;
        struct Case {
            double bytes;
            std::string text;
        };
        for (const Case& c : std::vector<Case>{{0, "0 bytes"},
                                               {1024, "1" + t + "024 bytes"},
                                               {1536, "1" + p + "5KB"},
                                               {1048576, "1" + t + "024" + p + "0KB"},
                                               {3221225472.0, "3" + p + "00GB"},
                                               {1234567890123.0, "1" + t + "149" + p + "78GB"}}) {
            EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
        }
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (tried == 0) GTEST_SKIP() << "no locale with other separators is installed";
}

}  // namespace
}  // namespace quillmar
