// The text layout of the settings file: what is saved reads back exactly, and what a person
// types in the documented layout reads as typed.
#include <gtest/gtest.h>

#include <functional>

#include "SettingsStore.h"
#include "StoreTestSupport.h"

namespace quillmar {
namespace {

using test::QPath;

TEST(SettingsFile, EveryValueReadsBackAsSaved) {
    const QList<QString> values = {
        "a,b",
        "a, b",
        ",",
        "a;b",
        "*.tmp;*.bak",
        "a=b",
        "=",
        "#hash",
        ";semi",
        "[x]",
        "x # y",
        "\"q\"",
        "\"",
        "\"q",
        "q\"",
        "a\"b",
        "\"\"",
        "back\\slash",
        "C:\\Data\\",
        "\\",
        "\\x41",
        "\\n",
        "\\\"",
        " lead",
        "trail ",
        "  ",
        "\tlead tab",
        "in  side",
        "x\ny",
        "cr\r",
        "\r\n",
        "tab\there",
        QString(QChar(0)) + "nul",
        "\x01\x1f\x7f",
        "@Invalid()",
        "@Variant(abc)",
        "%41",
        "ümlaut 日本",
        "emoji \U0001F600",
        // A lone surrogate in the range that stands for a byte of another encoding.
        QString(QChar(0xDCE9)),
        "",
    };
    test::TempDir tmp;
    const QString path = QPath(tmp / "Quillmar.conf");
    {
        SettingsStore store(path);
        for (int i = 0; i < values.size(); ++i) store.Save("MRU", QString("Value%1").arg(i), values[i]);
        store.Flush();
    }
    SettingsStore store(path);
    for (int i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].toStdString());
        EXPECT_EQ(store.Get("MRU", QString("Value%1").arg(i), "<missing>"), values[i]);
    }
}

TEST(SettingsFile, WritesTheDocumentedLayout) {
    test::TempDir tmp;
    {
        SettingsStore store(QPath(tmp / "Quillmar.conf"));
        store.Save("Settings", "Source", "/home/u/Data/");
        store.Save("Settings", "Exclude", "");
        store.Save("MRU", "Count", "1");
        store.Save("MRU", "Exclude1", "*.tmp;*.bak");
        store.Save("MRU", "Description1", " padded ");
        store.Flush();
    }
    // Sections and keys in the order they were first written, sections apart by a blank line.
    EXPECT_EQ(test::ReadFile(tmp / "Quillmar.conf"),
              "[Settings]\nSource=/home/u/Data/\nExclude=\n\n"
              "[MRU]\nCount=1\nExclude1=*.tmp;*.bak\nDescription1=\" padded \"\n");
}

struct TypedValue {
    const char* section;
    const char* key;
    QString expected;  // "<missing>" when the line must not give a value
};

void ExpectValues(const std::string& fileText, const std::vector<TypedValue>& expected) {
    test::TempDir tmp;
    test::WriteFile(tmp / "Quillmar.conf", fileText);
    SettingsStore store(QPath(tmp / "Quillmar.conf"));
    for (const TypedValue& value : expected) {
        SCOPED_TRACE(std::string(value.section) + "/" + value.key);
        EXPECT_EQ(store.Get(value.section, value.key, "<missing>"), value.expected);
    }
}

TEST(SettingsFile, HandWrittenValuesReadAsTyped) {
    const std::string text =
        "; pairs typed by hand\n"
        "# another comment\n"
        "[MRU]\n"
        "Count=2\n"
        "Source1=/home/u/Data/\n"
        "Exclude1=*.tmp;*.bak\n"
        "Exclude2=*.tmp, *.bak\n"
        "Description1=My \"docs\" # 2\n"
        "Description2=\"quoted, text\"\n"
        "Target1=C:\\Data\\sub\n"
        "Target2 = /spaced/path \t\n"
        "Source2=\"C:\\Data\\\"\n"
        "Action1=@Invalid()\n"
        "Select1=\n"
        "\n"
        "  [ Settings ]  \n"
        "Source=/home/u/Data/\n"
        "Target==x=y\n";
    ExpectValues(text, {
                           {"MRU", "Count", "2"},
                           {"MRU", "Source1", "/home/u/Data/"},
                           {"MRU", "Exclude1", "*.tmp;*.bak"},
                           {"MRU", "Exclude2", "*.tmp, *.bak"},
                           {"MRU", "Description1", "My \"docs\" # 2"},
                           {"MRU", "Description2", "quoted, text"},
                           {"MRU", "Target1", "C:\\Data\\sub"},
                           {"MRU", "Target2", "/spaced/path"},
                           // Inside quotes a backslash that escapes nothing stays.
                           {"MRU", "Source2", "C:\\Data\\"},
                           {"MRU", "Action1", "@Invalid()"},
                           {"MRU", "Select1", ""},
                           {"Settings", "Source", "/home/u/Data/"},
                           {"Settings", "Target", "=x=y"},
                       });
}

TEST(SettingsFile, LineEndsAndByteOrderMark) {
    ExpectValues("\xEF\xBB\xBF[MRU]\r\nCount=3\r\nSource1=/a/\r\n",
                 {{"MRU", "Count", "3"}, {"MRU", "Source1", "/a/"}});
}

TEST(SettingsFile, MalformedLinesAreSkippedAndTheRestIsRead) {
    const std::string text = std::string(
                                 "garbage without equals\n"
                                 "=no key\n"
                                 "Loose=before any section\n"
                                 "[MRU\n"
                                 "Count=2\n"
                                 "\x01\x02\xff\xfe binary\n"
                                 "Source1=/caf\xe9/\n"  // Latin-1, not UTF-8
                                 "Target1=/t/\n"
                                 "[]\n"
                                 "Root=x\n"
                                 "[Settings]\n"
                                 "Source=/s/") +
                             std::string("\0\0\0", 3) + "\nTarget=/t/\n";
    ExpectValues(text, {
                           {"", "Loose", "before any section"},
                           {"MRU", "Count", "2"},
                           {"MRU", "Source1", QString("/caf") + QChar(0xDCE9) + "/"},
                           {"MRU", "Target1", "/t/"},
                           {"", "Root", "x"},
                           {"Settings", "Source", QString("/s/") + QString(3, QChar(0))},
                           {"Settings", "Target", "/t/"},
                           {"MRU", "garbage without equals", "<missing>"},
                       });
}

TEST(SettingsFile, RewritingChangesOnlyTheLinesOfChangedKeys) {
    struct RewriteCase {
        const char* name;
        std::string before;
        std::function<void(SettingsStore&)> change;
        std::string after;
    };
    const std::vector<RewriteCase> cases = {
        {"comments, blank lines, unknown keys and other bytes stay",
         "; mine\n[Other]\nKey=kept; as typed\n\n[MRU]\nCount=1\nSource1=/caf\xe9/\nTarget1=/dst/\njunk "
         "line\n"
         "[Settings]\nAction=4\n",
         [](SettingsStore& s) { s.Save("MRU", "Count", "2"); },
         "; mine\n[Other]\nKey=kept; as typed\n\n[MRU]\nCount=2\nSource1=/caf\xe9/\nTarget1=/dst/\njunk "
         "line\n"
         "[Settings]\nAction=4\n"},
        {"a new key goes after the last key of its section",
         "[MRU]\nCount=1\n; note\n\n[Settings]\nAction=4\n",
         [](SettingsStore& s) { s.Save("mru", "Source1", "/a/"); },
         "[MRU]\nCount=1\nSource1=/a/\n; note\n\n[Settings]\nAction=4\n"},
        {"a deleted key takes only its line", "[MRU]\n# c\nCount=1\nDescription1=x\nSource1=/a/\n",
         [](SettingsStore& s) { s.Delete("MRU", "description1"); }, "[MRU]\n# c\nCount=1\nSource1=/a/\n"},
        {"line ends, byte order mark and a last line without a line feed stay",
         "\xEF\xBB\xBF[MRU]\r\nCount=1\r\nSource1=/a/", [](SettingsStore& s) { s.Save("MRU", "Count", "3"); },
         "\xEF\xBB\xBF[MRU]\r\nCount=3\r\nSource1=/a/"},
        {"a key that stands twice becomes one when it is written", "[MRU]\nCount=2\nSource1=/a/\ncount=3\n",
         [](SettingsStore& s) { s.Save("MRU", "COUNT", "4"); }, "[MRU]\nSource1=/a/\ncount=4\n"},
        {"a missing section is added at the end", "[MRU]\nCount=0",
         [](SettingsStore& s) { s.Save("Settings", "Source", "/s/"); },
         "[MRU]\nCount=0\n\n[Settings]\nSource=/s/\n"},
        // A last line cut short inside a pair's path keeps ending the file without a line end:
        // ended, "/b/" (left of "/b/d1/", say) would pass for the whole value.
        {"a new key goes before a last line cut short", "[MRU]\nCount=1\nSource1=/a/\nTarget1=/b/",
         [](SettingsStore& s) {
             s.Save("MRU", "UpdateNewer1", "1");
             s.Save("MRU", "ReadOnly1", "0");
         },
         "[MRU]\nCount=1\nSource1=/a/\nUpdateNewer1=1\nReadOnly1=0\nTarget1=/b/"},
        {"a missing section goes before the block of a last line cut short", "[Other]\nKey=x\n[MRU]\nSource1=/a",
         [](SettingsStore& s) { s.Save("Settings", "Source", "/s/"); },
         "[Other]\nKey=x\n\n[Settings]\nSource=/s/\n[MRU]\nSource1=/a"},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        const std::string path = tmp / "Quillmar.conf";
        test::WriteFile(path, c.before);
        {
            SettingsStore store(QPath(path));
            c.change(store);
            EXPECT_TRUE(store.Flush());
        }
        EXPECT_EQ(test::ReadFile(path), c.after);
    }
}

}  // namespace
}  // namespace quillmar
