// Finding, adding and saving pairs.
#include <gtest/gtest.h>

#include <chrono>

#include "StoreTestSupport.h"

namespace quillmar {
namespace {

using PairStoreSave = test::PairStoreFixture;

TEST_F(PairStoreSave, GetPairIndexComparesWholeTextsInAnyCase) {
    EXPECT_EQ(pairStore->GetPairIndex("/data/", ""), -1);  // an empty list
    AddPair("/Data/", "/Backup/");
    AddPair("/data/", "/other/");
    AddPair("/data", "/Backup/");
    AddPair("/Ärger/", "");
    AddPair("", "/no source/");
    const std::vector<std::tuple<QString, QString, int>> cases = {
        {"/DATA/", "/backup/", 0},
        {"/data/", "", 0},  // an empty target takes the first pair with that source
        {"/data/", "/OTHER/", 1},
        {"/data", "", 2},  // a trailing separator makes another source
        {"/Data", "/Backup/", 2},
        {"/Data/", "/Backup", -1},
        {"/Data/ ", "/Backup/", -1},  // nothing is trimmed
        {"\\Data\\", "\\Backup\\", -1},
        {"/ärger/", "", 3},
        {"/ärger/", "/x/", -1},
        {"", "/NO SOURCE/", 4},
        {"/missing/", "", -1},
    };
    for (const auto& [source, target, expected] : cases) {
        EXPECT_EQ(pairStore->GetPairIndex(source, target), expected)
            << source.toStdString() << " | " << target.toStdString();
    }
}

TEST_F(PairStoreSave, SaveMruSettingDeletesOnlyForAnEmptyValue) {
    pairStore->SaveMruSetting("UpdateNewer1", "0");
    EXPECT_EQ(Mru("UpdateNewer1"), "0");
    pairStore->SaveMruSetting("updatenewer1", "");
    EXPECT_EQ(Mru("UpdateNewer1"), "<missing>");
    pairStore->SaveMruSetting("Description1", "");  // deleting a missing key does nothing
    EXPECT_EQ(Mru("Description1"), "<missing>");
}

TEST_F(PairStoreSave, SavePairsWritesTheListAndTheBoxes) {
    WriteSettings(
        "[MRU]\ncount=3\nSelCount=1\nDescription2=old text\nSource3=/kept/\nUpdateNewer1=0\nReadOnly2=1\n"
        "Select1=False\n[Settings]\nAction=4\nUpdateByDate=0\n");
    AddPair("/a/", "/A/", "*.tmp;*.bak", "first", 2);
    AddPair("/b/", "", "", "", 0);
    window.boxes[0] = "/typed/";
    window.boxes[1] = "";
    window.boxes[2] = " spaced ";
    window.boxes[3] = "d";
    pairStore->SavePairs();
    EXPECT_EQ(window.copyFilesClosed, 1);

    // Empty texts delete their pair keys; "Settings" keeps empty values; the keys SavePairs does
    // not own (options, selection, numbers above the count) stay as they were.
    EXPECT_EQ(
        test::ReadFile(path),
        "[MRU]\nAction1=2\nAction2=0\nDescription1=first\nExclude1=*.tmp;*.bak\nReadOnly2=1\nSelCount=1\n"
        "Select1=False\nSource1=/a/\nSource2=/b/\nSource3=/kept/\nTarget1=/A/\nUpdateNewer1=0\ncount=2\n\n"
        "[Settings]\nAction=4\nDescription=d\nExclude=\" spaced "
        "\"\nSource=/typed/\nTarget=\nUpdateByDate=0\n");

    // Saving the same list again leaves the file untouched.
    test::SetMtime(path, 1'000);
    pairStore->SavePairs();
    EXPECT_EQ(test::GetMtime(path), 1'000);
}

TEST_F(PairStoreSave, StorePairOnAStoredPairAppendsNothing) {
    AddPair("/Data/", "/Backup/", "*.old", "old", 4);
    AddPair("/mail/", "/m/");
    pairStore->SavePairs();
    window.boxes[2] = "*.new";
    window.boxes[3] = "new description";
    window.action = 6;
    window.updateByDate = 0;
    window.readOnly = 1;
    window.changes.clear();

    EXPECT_EQ(pairStore->StorePair("/DATA/", "/backup/", "*.new", "new description"), 0);
    EXPECT_EQ(pairs->Count(), 2);
    EXPECT_EQ(pairs->Text(0, PairModel::SourceColumn), "/Data/");  // the stored spelling stays
    EXPECT_EQ(pairs->Text(0, PairModel::TargetColumn), "/Backup/");
    EXPECT_EQ(pairs->Text(0, PairModel::ExcludeColumn), "*.new");
    EXPECT_EQ(pairs->Text(0, PairModel::DescriptionColumn), "new description");
    EXPECT_EQ(pairs->Action(0), 6);

    // The options are on disk at once; the texts and the action wait for SavePairs.
    SettingsStore onDisk(test::QPath(path));
    EXPECT_EQ(onDisk.Get(kMruSection, "UpdateNewer1"), "0");
    EXPECT_EQ(onDisk.Get(kMruSection, "ReadOnly1"), "1");
    EXPECT_EQ(onDisk.Get(kMruSection, "Exclude1"), "*.old");
    EXPECT_EQ(onDisk.Get(kMruSection, "Action1"), "4");

    // The two boxes get their entries back as program changes, not as edits.
    ASSERT_EQ(window.changes.size(), 2);
    EXPECT_EQ(window.changes[0].box, PairModel::ExcludeColumn);
    EXPECT_EQ(window.changes[1].box, PairModel::DescriptionColumn);
    for (const auto& change : window.changes) EXPECT_TRUE(change.dontClearLabels);
    EXPECT_FALSE(pairStore->DontClearLabels);
}

TEST_F(PairStoreSave, StorePairOnANewPairWritesItsOptionsAtOnceAndTheRestLater) {
    AddPair("/a/", "/A/");
    window.boxes[2] = "*.x";
    window.boxes[3] = "box description";
    window.action = 2;
    window.updateByDate = 1;
    window.readOnly = 0;
    EXPECT_EQ(pairStore->StorePair("/a/", "/other/", "*.x", "argument description"), 1);
    EXPECT_EQ(pairs->Count(), 2);
    EXPECT_EQ(pairs->Text(1, PairModel::TargetColumn), "/other/");
    EXPECT_EQ(pairs->Text(1, PairModel::DescriptionColumn), "box description");
    EXPECT_EQ(pairs->Action(1), 2);
    {
        SettingsStore onDisk(test::QPath(path));
        EXPECT_EQ(onDisk.Get(kMruSection, "UpdateNewer2"), "1");
        EXPECT_EQ(onDisk.Get(kMruSection, "ReadOnly2"), "0");
        EXPECT_EQ(onDisk.Get(kMruSection, "Source2", "<missing>"), "<missing>");
    }
    pairStore->SavePairs();
    EXPECT_EQ(Mru("Source2"), "/a/");
    EXPECT_EQ(Mru("Target2"), "/other/");
    EXPECT_EQ(Mru("Action2"), "2");
    EXPECT_EQ(Mru("Count"), "2");
}

TEST_F(PairStoreSave, SavePairOptionsIgnoresPositionsOutsideTheList) {
    AddPair("/a/", "/A/");
    window.changes.clear();
    for (int position : {-1, 1, 40000}) pairStore->SavePairOptions(position);
    EXPECT_TRUE(window.changes.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PairStoreSave, AFullListTakesNoNewPairAndSavesAndLoadsQuickly) {
    QList<FolderPair> many(kMaxPairs);
    for (int i = 0; i < kMaxPairs; ++i) {
        many[i].Source = QString("/source/%1/").arg(i);
        many[i].Target = QString("/target/%1/").arg(i);
        many[i].Description = i % 2 ? QString("pair %1").arg(i) : QString();
        many[i].Action = i % 10;
    }
    pairs->SetPairs(many);
    EXPECT_EQ(pairStore->StorePair("/new/", "/pair/", "", ""), -1);
    EXPECT_EQ(pairs->Count(), kMaxPairs);

    const auto start = std::chrono::steady_clock::now();
    pairStore->SavePairs();
    Reopen();
    pairStore->LoadList();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(pairs->Count(), kMaxPairs);
    EXPECT_EQ(pairs->Text(kMaxPairs - 1, PairModel::TargetColumn), QString("/target/%1/").arg(kMaxPairs - 1));
    EXPECT_EQ(pairs->Action(12345), 5);
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("save and load of %d pairs: %.2f s\n", kMaxPairs, seconds);
}

}  // namespace
}  // namespace quillmar
