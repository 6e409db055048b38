// Loading the pair list: defaults, the last-used pair, hand-written and damaged files, gaps in
// the numbering and counts that are not numbers.
#include <gtest/gtest.h>

#include <chrono>

#include "StoreTestSupport.h"

namespace quillmar {
namespace {

using PairStoreLoad = test::PairStoreFixture;

struct LoadCase {
    const char* name;
    std::string file;  // empty: no file at all
    QStringList boxes;
    int action, updateByDate, readOnly;
    QList<int> selections;
};

TEST_F(PairStoreLoad, WhatTheWindowShowsAfterLoading) {
    const std::vector<LoadCase> cases = {
        {"no file", "", {"", "", "", ""}, 0, 1, 0, {}},
        {"empty file", "\n", {"", "", "", ""}, 0, 1, 0, {}},
        {"last-used texts",
         "[Settings]\nSource=/s/\nTarget=/t/"
         "\nExclude=*.tmp\nDescription=d\nAction=3\nUpdateByDate=0\nReadOnly=1\n",
         {"/s/", "/t/", "*.tmp", "d"},
         3,
         0,
         1,
         {}},
        // An action outside the choice is not shown: the one before stays.
        {"action out of range",
         "[Settings]\nAction=12\nUpdateByDate=abc\nReadOnly=2\n",
         {"", "", "", ""},
         7,
         1,
         1,
         {}},
        {"last-used pair",
         "[MRU]\nCount=1\nSource1=/s/\nTarget1=/t/\n[Settings]\nSource=/S/\nTarget=/T/\nAction=5\n",
         {"", "", "", ""},
         7,
         0,
         1,
         {0}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        if (c.file.empty())
            Reopen();
        else
            WriteSettings(c.file);
        pairStore->LoadList();
        EXPECT_EQ(QStringList(std::begin(window.boxes), std::end(window.boxes)), c.boxes);
        EXPECT_EQ(window.action, c.action);
        EXPECT_EQ(window.updateByDate, c.updateByDate);
        EXPECT_EQ(window.readOnly, c.readOnly);
        EXPECT_EQ(window.selections, c.selections);
        // The boxes are emptied first; every change the load makes counts as an edit.
        ASSERT_GE(window.changes.size(), 4);
        for (int box = 0; box < 4; ++box) EXPECT_EQ(window.changes[box].text, "");
        for (const auto& change : window.changes) EXPECT_FALSE(change.dontClearLabels);
        if (c.file.empty()) {
            EXPECT_EQ(pairs->Count(), 0);
            EXPECT_FALSE(std::filesystem::exists(path));  // loading writes nothing
        }
    }
}

TEST_F(PairStoreLoad, TheLastMatchingPairIsShownWhileLookupFindsTheFirst) {
    WriteSettings(
        "[MRU]\nCount=5\n"
        "Source1=/a/\nTarget1=/b/\n"
        "Source2=/Data/\nTarget2=/Backup/\n"
        "Source3=/c/\nTarget3=/d/\n"
        "Source4=/data/\nTarget4=/elsewhere/\n"
        "Source5=/DATA/\nTarget5=/BACKUP/\n"
        "[Settings]\nSource=/data/\nTarget=/backup/\n");
    pairStore->LoadList();
    EXPECT_EQ(pairs->Count(), 5);
    EXPECT_EQ(window.selections, QList<int>{4});
    EXPECT_EQ(pairStore->GetPairIndex("/data/", "/backup/"), 1);
}

TEST_F(PairStoreLoad, AHandWrittenFileLoadsAsTyped) {
    WriteSettings(
        "[MRU]\n"
        "Count=2\n"
        "SelCount=1\n"
        "Source1=/home/u/Data/\n"
        "Target1=/media/backup/Data/\n"
        "Exclude1=*.tmp;*.bak\n"
        "Description1=Data, \"daily\" # 1\n"
        "Action1=2\n"
        "ReadOnly1=1\n"
        "source2=/home/u/Mail/*.mbox\n"
        "TARGET2=/media/backup/Mail/\n"
        "Action2=7\n"
        "UpdateNewer2=0\n"
        "select2=False\n"
        "[Settings]\n"
        "Source=/home/u/Mail/*.mbox\n"
        "Target=/media/backup/Mail/\n");
    pairStore->LoadList();
    ASSERT_EQ(pairs->Count(), 2);
    EXPECT_EQ(pairs->Text(0, PairModel::SourceColumn), "/home/u/Data/");
    EXPECT_EQ(pairs->Text(0, PairModel::TargetColumn), "/media/backup/Data/");
    EXPECT_EQ(pairs->Text(0, PairModel::ExcludeColumn), "*.tmp;*.bak");
    EXPECT_EQ(pairs->Text(0, PairModel::DescriptionColumn), "Data, \"daily\" # 1");
    EXPECT_EQ(pairs->Action(0), 2);
    EXPECT_EQ(pairs->Text(1, PairModel::SourceColumn), "/home/u/Mail/*.mbox");
    EXPECT_EQ(pairs->Text(1, PairModel::ExcludeColumn), "");
    EXPECT_EQ(pairs->Action(1), 7);
    EXPECT_EQ(window.selections, QList<int>{1});

    const FolderPair first = pairStore->ReadStoredPair(1);
    EXPECT_EQ(first.UpdateNewer, 1);  // missing: checked
    EXPECT_EQ(first.ReadOnly, 1);
    EXPECT_TRUE(first.Select);  // missing: selected
    const FolderPair second = pairStore->ReadStoredPair(2);
    EXPECT_EQ(second.Target, "/media/backup/Mail/");
    EXPECT_EQ(second.UpdateNewer, 0);
    EXPECT_EQ(second.ReadOnly, 0);
    EXPECT_FALSE(second.Select);
    EXPECT_EQ(Mru("selcount"), "1");
}

TEST_F(PairStoreLoad, StoredPairFieldsAndTheirDefaults) {
    struct FieldCase {
        std::string keys;
        int action, updateNewer, readOnly;
        bool select;
        QString actionText = QString();  // a stored action that is none: kept as it stands
    };
    const std::vector<FieldCase> cases = {
        {"", 0, 1, 0, true},
        {"Action1=9\nUpdateNewer1=0\nReadOnly1=1\nSelect1=False\n", 9, 0, 1, false},
        {"Action1=42\nSelect1=0\n", -1, 1, 0, false, "42"},
        {"Action1=99999\nUpdateNewer1=5\nReadOnly1=-1\nSelect1=1\n", -1, 1, 1, true, "99999"},
        {"Action1=x\nUpdateNewer1=x\nReadOnly1=x\nSelect1=x\n", -1, 1, 0, false, "x"},
        {"Action1=-1\nSelect1=yes\n", -1, 1, 0, false, "-1"},
        {"Action1=07\nSelect1=+2\n", 7, 1, 0, true},
        {"ACTION1=3\nupdatenewer1=0\nSELECT1=true\n", 3, 0, 0, true},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.keys);
        WriteSettings("[MRU]\nCount=1\nSource1=/s/\n" + c.keys);
        const FolderPair pair = pairStore->ReadStoredPair(1);
        EXPECT_EQ(pair.Source, "/s/");
        EXPECT_EQ(pair.Action, c.action);
        EXPECT_EQ(pair.ActionText, c.actionText);
        EXPECT_EQ(pairStore->IsSelected(1), c.select);
        EXPECT_EQ(pair.UpdateNewer, c.updateNewer);
        EXPECT_EQ(pair.ReadOnly, c.readOnly);
        EXPECT_EQ(pair.Select, c.select);
    }
}

TEST_F(PairStoreLoad, ADamagedFileGivesWhatCanBeRead) {
    static const char text[] =
        "[MRU]\nCount=3\ngarbage\nSource1=/a/\nTarget1\n\xff\xfe\x00\x01\n"
        "Source2=/b/\nAction2=abc\n[Settings\nSource=/b/\n";
    WriteSettings(std::string(text, sizeof text - 1));
    pairStore->LoadList();
    ASSERT_EQ(pairs->Count(), 2);
    EXPECT_EQ(pairs->Text(0, PairModel::TargetColumn), "");
    EXPECT_EQ(pairs->Action(1), -1);  // no action: the pair is not run
    EXPECT_EQ(pairs->StoredActionText(1), "abc");
    pairStore->SavePairs();
    EXPECT_EQ(Mru("Action2"), "abc");  // and the value goes back as it was
    EXPECT_EQ(window.selections, QList<int>{1});  // the header without "]" still names its section
}

TEST_F(PairStoreLoad, AGapIsKeptAndEveryPairKeepsItsOwnKeys) {
    // Pair 2 was stored without a source (Ctrl+S on an empty box), pair 4 without one too.
    const std::string text =
        "[MRU]\nCount=5\nSelCount=3\n"
        "Source1=/a/\nTarget1=/A/\nAction1=1\n"
        "Target2=/orphan/\nExclude2=*.old\nDescription2=stale\nUpdateNewer2=0\nSelect2=False\n"
        "Source3=/c/\nTarget3=/C/\nDescription3=third\nAction3=3\nUpdateNewer3=1\nReadOnly3=1\nSelect3=True\n"
        "Target4=/orphan4/\nReadOnly4=1\n"
        "Source5=/e/\nTarget5=/E/\nExclude5=*.e\nAction5=5\nSelect5=False\nUpdateNewer5=0\n"
        "[Settings]\nSource=/E/\nTarget=/e/\n";
    WriteSettings(text);
    pairStore->LoadList();

    ASSERT_EQ(pairs->Count(), 3);
    EXPECT_EQ(window.selections, QList<int>{2});
    // Each listed pair is read with its own number's options, not those of position + 1.
    const std::vector<std::tuple<int, int, int, bool>> expected = {
        {1, 1, 0, true}, {3, 1, 1, true}, {5, 0, 0, false}};
    for (int position = 0; position < 3; ++position) {
        const auto& [number, updateNewer, readOnly, select] = expected[static_cast<std::size_t>(position)];
        SCOPED_TRACE(position);
        EXPECT_EQ(pairStore->StoredNumberAt(position), number);
        EXPECT_EQ(pairStore->StoredPairAt(position).UpdateNewer, updateNewer);
        EXPECT_EQ(pairStore->StoredPairAt(position).ReadOnly, readOnly);
        EXPECT_EQ(pairStore->StoredPairAt(position).Select, select);
    }
    // Loading writes nothing.
    EXPECT_EQ(test::ReadFile(path), text);

    // A change to the third listed pair lands on number 5.
    window.boxes[2] = "*.new";
    window.boxes[3] = "";
    window.action = 5;
    window.updateByDate = 1;
    window.readOnly = 0;
    pairStore->SavePairOptions(2);
    SettingsStore onDisk(test::QPath(path));
    EXPECT_EQ(onDisk.Get(kMruSection, "Exclude5"), "*.new");
    EXPECT_EQ(onDisk.Get(kMruSection, "UpdateNewer5"), "1");
    EXPECT_EQ(onDisk.Get(kMruSection, "Exclude3", "<missing>"), "<missing>");
    EXPECT_EQ(onDisk.Get(kMruSection, "Select5"), "False");
}

TEST_F(PairStoreLoad, CountsThatAreNotPlainNumbers) {
    // Two pairs stored; a Count that is no number is not taken for 0: the sources are counted.
    const std::vector<std::pair<std::string, int>> cases = {
        {"3", 3},         {"12abc", 2},     {"abc", 2},
        {"", 2},          {"-5", 2},        {" 2", 2},   {"0", 0},
        {"32767", 32767}, {"32768", 32767}, {"99999999999999999999999999", 32767},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        WriteSettings("[MRU]\nCount=" + text + "\nSource1=/a/\nSource2=/b/\n");
        EXPECT_EQ(pairStore->StoredCount(), expected);
    }

    // Loading and saving such a store finds both pairs and leaves the file as it was.
    const std::string unreadable = "[MRU]\nCount=two\nSource1=/a/\nAction1=0\nSource2=/b/\nAction2=3\n";
    WriteSettings(unreadable);
    pairStore->LoadList();
    EXPECT_EQ(pairs->Count(), 2);
    EXPECT_EQ(pairs->Action(1), 3);
    pairStore->SavePairs();
    EXPECT_EQ(Mru("Count"), "two");

    // A huge count with few pairs: only the stored numbers are looked at, and nothing is written.
    const std::string text = "[MRU]\nCOUNT=99999999999\nSource1=/a/\nSource3=/c/\nSource40000=/far/\n";
    WriteSettings(text);
    const auto start = std::chrono::steady_clock::now();
    pairStore->LoadList();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(pairs->Count(), 3);
    EXPECT_EQ(pairStore->StoredNumberAt(2), 40000);
    EXPECT_EQ(test::ReadFile(path), text);
    RecordProperty("seconds", std::to_string(seconds));
}

// More stored pairs than the list can hold: the rest are reported and stay in the file, also
// when the list is changed.
TEST_F(PairStoreLoad, PairsBeyondTheLimitAreReportedAndNeverRewrittenAway) {
    std::string text = "[MRU]\nCount=" + std::to_string(kMaxPairs + 3) + "\n";
    for (int n = 1; n <= kMaxPairs + 3; ++n)
        text += "Source" + std::to_string(n) + "=/s/" + std::to_string(n) + "/\nTarget" + std::to_string(n) +
                "=/t/\n";
    WriteSettings(text);
    QStringList told;
    pairStore->SetProblemHandler([&](const QString& message) { told.append(message); });
    pairStore->LoadList();
    EXPECT_EQ(pairs->Count(), kMaxPairs);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Error: ")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("holds 32770 pairs")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("other 3 are not shown")) << told[0].toStdString();

    window.boxes[2] = "*.x";
    pairStore->SavePairOptions(0);
    EXPECT_EQ(pairStore->StorePair("/new/", "/pair/", "", ""), -1);  // the list is full
    const std::string after = test::ReadFile(path);
    EXPECT_NE(after.find("Exclude1=*.x\n"), std::string::npos);
    EXPECT_NE(after.find("Source" + std::to_string(kMaxPairs + 3) + "=/s/"), std::string::npos);
    EXPECT_NE(after.find("Count=" + std::to_string(kMaxPairs + 3) + "\n"), std::string::npos);
    EXPECT_EQ(after.find("/new/"), std::string::npos);
}

}  // namespace
}  // namespace quillmar
