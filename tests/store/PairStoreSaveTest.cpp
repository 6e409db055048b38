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

TEST_F(PairStoreSave, SavePairsStoresThePendingEditsAndTheBoxes) {
    const std::string before =
        "; typed by hand\n[MRU]\ncount=3\nSelCount=1\nSource1=/a/\nTarget1=/A/\nDescription2=old text\n"
        "Source3=/kept/\nUpdateNewer1=0\nReadOnly2=1\nSelect1=False\n\n[Other]\nKey=kept\n"
        "[Settings]\nAction=4\nUpdateByDate=0\n";
    WriteSettings(before);
    pairStore->LoadList();
    ASSERT_EQ(pairs->Count(), 2);
    // Nothing pending: nothing written, and the file keeps its inode and time.
    test::SetMtime(path, 1'000);
    pairStore->SetKeepLastUsed(false);
    pairStore->SavePairs();
    EXPECT_EQ(test::GetMtime(path), 1'000);
    pairStore->SetKeepLastUsed(true);

    pairs->SetText(0, PairModel::ExcludeColumn, "*.tmp;*.bak");
    pairs->SetText(0, PairModel::DescriptionColumn, "first");
    pairs->SetAction(0, 2);
    window.boxes[0] = "/typed/";
    window.boxes[1] = "";
    window.boxes[2] = " spaced ";
    window.boxes[3] = "d";
    pairStore->SavePairs();
    EXPECT_EQ(window.copyFilesClosed, 2);

    // Only the changed keys are written; the rest of the file, comments and unknown keys
    // included, stays as typed. "Settings" keeps empty values.
    EXPECT_EQ(test::ReadFile(path),
              "; typed by hand\n[MRU]\ncount=3\nSelCount=1\nSource1=/a/\nTarget1=/A/\nDescription2=old text\n"
              "Source3=/kept/\nUpdateNewer1=0\nReadOnly2=1\nSelect1=False\nExclude1=*.tmp;*.bak\n"
              "Description1=first\nAction1=2\n\n[Other]\nKey=kept\n"
              "[Settings]\nAction=4\nUpdateByDate=0\nSource=/typed/\nTarget=\nExclude=\" spaced "
              "\"\nDescription=d\n");
    EXPECT_FALSE(pairStore->HasPendingEdits());

    // Saving the same again leaves the file untouched.
    test::SetMtime(path, 1'000);
    pairStore->SavePairs();
    EXPECT_EQ(test::GetMtime(path), 1'000);
}

TEST_F(PairStoreSave, StorePairOnAStoredPairWritesTheWholePairAtOnce) {
    WriteSettings(
        "[MRU]\nCount=2\nSource1=/Data/\nTarget1=/Backup/\nExclude1=*.old\nDescription1=old\n"
        "Action1=4\nSource2=/mail/\nTarget2=/m/\n");
    pairStore->LoadList();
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

    SettingsStore onDisk(test::QPath(path));
    for (const auto& [key, value] :
         std::vector<std::pair<QString, QString>>{{"Source1", "/Data/"},
                                                  {"Target1", "/Backup/"},
                                                  {"Exclude1", "*.new"},
                                                  {"Description1", "new description"},
                                                  {"Action1", "6"},
                                                  {"UpdateNewer1", "0"},
                                                  {"ReadOnly1", "1"},
                                                  {"Count", "2"}})
        EXPECT_EQ(onDisk.Get(kMruSection, key), value) << key.toStdString();

    // The two boxes get their entries back as program changes, not as edits.
    ASSERT_GE(window.changes.size(), 2);
    EXPECT_EQ(window.changes[0].box, PairModel::ExcludeColumn);
    EXPECT_EQ(window.changes[1].box, PairModel::DescriptionColumn);
    for (const auto& change : window.changes) EXPECT_TRUE(change.dontClearLabels);
    EXPECT_FALSE(pairStore->DontClearLabels);
}

TEST_F(PairStoreSave, StorePairOnANewPairAddsItWithAllItsKeys) {
    // Keys an earlier pair 2 left above the count do not stick to the new pair.
    WriteSettings("[MRU]\nCount=1\nSource1=/a/\nTarget1=/A/\nSelect2=False\n");
    pairStore->LoadList();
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
    SettingsStore onDisk(test::QPath(path));
    EXPECT_EQ(onDisk.Get(kMruSection, "Source2"), "/a/");
    EXPECT_EQ(onDisk.Get(kMruSection, "Target2"), "/other/");
    EXPECT_EQ(onDisk.Get(kMruSection, "Exclude2"), "*.x");
    EXPECT_EQ(onDisk.Get(kMruSection, "Action2"), "2");
    EXPECT_EQ(onDisk.Get(kMruSection, "UpdateNewer2"), "1");
    EXPECT_EQ(onDisk.Get(kMruSection, "ReadOnly2"), "0");
    EXPECT_EQ(onDisk.Get(kMruSection, "Select2", "<missing>"), "<missing>");
    EXPECT_EQ(onDisk.Get(kMruSection, "Count"), "2");
}

TEST_F(PairStoreSave, SavePairOptionsIgnoresPositionsOutsideTheList) {
    AddPair("/a/", "/A/");
    window.changes.clear();
    for (int position : {-1, 1, 40000}) pairStore->SavePairOptions(position);
    EXPECT_TRUE(window.changes.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PairStoreSave, AFullListTakesNoNewPairAndStoresAndLoadsQuickly) {
    std::string text = "[MRU]\nCount=" + std::to_string(kMaxPairs) + "\n";
    for (int i = 0; i < kMaxPairs; ++i) {
        const std::string n = std::to_string(i + 1);
        text += "Source" + n + "=/source/" + std::to_string(i) + "/\nTarget" + n + "=/target/" +
                std::to_string(i) + "/\nAction" + n + "=" + std::to_string(i % 10) + "\n";
    }
    WriteSettings(text);
    QStringList told;
    pairStore->SetProblemHandler([&](const QString& message) { told.append(message); });
    const auto start = std::chrono::steady_clock::now();
    pairStore->LoadList();
    EXPECT_EQ(pairStore->StorePair("/new/", "/pair/", "", ""), -1);
    EXPECT_EQ(told.size(), 1);
    window.boxes[2] = "*.x";
    window.action = 3;
    pairStore->SavePairOptions(kMaxPairs - 1);
    Reopen();
    pairStore->LoadList();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(pairs->Count(), kMaxPairs);
    EXPECT_EQ(pairs->Text(kMaxPairs - 1, PairModel::TargetColumn), QString("/target/%1/").arg(kMaxPairs - 1));
    EXPECT_EQ(pairs->Text(kMaxPairs - 1, PairModel::ExcludeColumn), "*.x");
    EXPECT_EQ(pairs->Action(12345), 5);
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("load, store and load of %d pairs: %.2f s\n", kMaxPairs, seconds);
}

}  // namespace
}  // namespace quillmar
