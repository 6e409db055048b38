// Two windows (two stores, as two processes have) on one settings file, with the other one's
// change or a hand edit between their steps: after each interleaving the file holds every pair
// the user made, each with its own options.
#include <gtest/gtest.h>

#include <functional>

#include "StoreTestSupport.h"

namespace quillmar {
namespace {

using test::QPath;

// What one process holds: its store, its list and its window.
struct Window {
    explicit Window(const std::string& path) : settings(QPath(path)), store(settings, pairs, window) {
        window.store = &store;
        store.SetProblemHandler([this](const QString& message) { told.append(message); });
        store.LoadList();
    }
    // The pair manager: filled from the file as it is now, then closed with these rows.
    std::vector<FolderPair> Fill() {
        std::vector<FolderPair> base(static_cast<std::size_t>(store.StoredCount()) + 1);
        for (int n = 1; n < static_cast<int>(base.size()); ++n)
            base[static_cast<std::size_t>(n)] = store.ReadStoredPair(n);
        return base;
    }
    SettingsStore settings;
    PairModel pairs;
    test::FakePairWindow window = test::UnloadedWindow();
    PairStore store;
    QStringList told;
};

const std::string kFile =
    "[MRU]\nCount=4\n"
    "Source1=/a/\nTarget1=/A/\nDescription1=one\nAction1=0\n"
    "Source2=/b/\nTarget2=/B/\nDescription2=two\nAction2=1\nUpdateNewer2=0\n"
    "Source3=/c/\nTarget3=/C/\nDescription3=clean-up\nAction3=9\nSelect3=False\n"
    "Source4=/d/\nTarget4=/D/\nDescription4=four\nAction4=2\nReadOnly4=1\n";

// The stored pairs in order as "source action select updatenewer readonly exclude".
std::vector<std::string> Stored(const std::string& path) {
    SettingsStore settings(QPath(path));
    PairModel pairs;
    test::FakePairWindow window = test::UnloadedWindow();
    PairStore store(settings, pairs, window);
    std::vector<std::string> rows;
    for (int n = 1; n <= store.StoredCount(); ++n) {
        const FolderPair p = store.ReadStoredPair(n);
        if (p.Source.isEmpty()) continue;
        rows.push_back((p.Source + " " + QString::number(p.Action) + " " + (p.Select ? "on" : "off") + " " +
                        QString::number(p.UpdateNewer) + QString::number(p.ReadOnly) + " " + p.Exclude)
                           .trimmed()
                           .toStdString());
    }
    return rows;
}

QList<ManagedPair> Rows(const std::vector<FolderPair>& base, std::initializer_list<int> numbers) {
    QList<ManagedPair> rows;
    for (int n : numbers) rows.append(ManagedPair{n, base[static_cast<std::size_t>(n)]});
    return rows;
}

struct Interleaving {
    const char* name;
    std::function<void(Window& first, Window& second, const std::string& path)> steps;
    std::vector<std::string> expected;
    int toldSecond = 0;  // messages the second window showed
};

TEST(TwoWindows, EveryInterleavingKeepsEveryPairWithItsOwnOptions) {
    const std::vector<Interleaving> cases = {
        {"a pair removed in one window's manager stays removed when the other saves an edit",
         [](Window& first, Window& second, const std::string&) {
             const auto base = first.Fill();
             ASSERT_TRUE(first.store.RewriteList(base, Rows(base, {1, 3, 4})));
             second.pairs.SetText(3, PairModel::ExcludeColumn, "*.tmp");
             second.store.SavePairs();
         },
         {"/a/ 0 on 10", "/c/ 9 off 10", "/d/ 2 on 11 *.tmp"}},
        {"two windows each store a new pair",
         [](Window& first, Window& second, const std::string&) {
             first.window.boxes[2] = "*.x";
             EXPECT_EQ(first.store.StorePair("/x/", "/X/", "", ""), 4);
             second.window.action = 3;
             second.window.boxes[2] = "";
             EXPECT_EQ(second.store.StorePair("/y/", "/Y/", "", ""), 5) << "after the other's pair";
         },
         {"/a/ 0 on 10", "/b/ 1 on 00", "/c/ 9 off 10", "/d/ 2 on 11", "/x/ 0 on 10 *.x", "/y/ 3 on 10"}},
        {"an exclude typed in one window lands on its pair after the other moved pairs",
         [](Window& first, Window& second, const std::string&) {
             const auto base = first.Fill();
             ASSERT_TRUE(first.store.RewriteList(base, Rows(base, {4, 3, 2, 1})));
             second.window.selected = 0;
             second.window.boxes[2] = "*.bak";
             second.window.boxes[3] = "one";
             second.window.action = 0;
             second.window.updateByDate = 1;
             second.window.readOnly = 0;
             second.store.SavePairOptions(0);
         },
         {"/d/ 2 on 11", "/c/ 9 off 10", "/b/ 1 on 00", "/a/ 0 on 10 *.bak"}},
        {"an option for a pair the other window removed writes nothing over it",
         [](Window& first, Window& second, const std::string&) {
             const auto base = first.Fill();
             ASSERT_TRUE(first.store.RewriteList(base, Rows(base, {1, 3, 4})));
             second.window.boxes[2] = "";
             second.window.boxes[3] = "two";
             second.window.action = 1;
             second.window.updateByDate = 1;
             second.window.readOnly = 1;
             second.store.SavePairOptions(1);
             EXPECT_EQ(second.pairs.Count(), 3) << "the list shows the file as it is now";
         },
         {"/a/ 0 on 10", "/c/ 9 off 10", "/d/ 2 on 11"},
         1},
        {"a manager's close keeps what another window and a hand edit did meanwhile",
         [](Window& first, Window& second, const std::string& path) {
             const auto base = first.Fill();
             second.window.boxes[2] = "";
             second.window.boxes[3] = "";
             EXPECT_EQ(second.store.StorePair("/z/", "/Z/", "", ""), 4);
             // By hand: pair 4 unchecked, in a spelling of its own.
             test::WriteFile(path, test::ReadFile(path) + "select4=False\n");
             // The manager removed pair 2 and checked the clean-up pair: the user's own choice.
             QList<ManagedPair> rows = Rows(base, {1, 3, 4});
             rows[1].pair.Select = true;
             ASSERT_TRUE(first.store.RewriteList(base, rows));
             EXPECT_EQ(test::ReadFile(path).find("Select4="), std::string::npos) << "one spelling";
         },
         {"/a/ 0 on 10", "/c/ 9 on 10", "/d/ 2 off 11", "/z/ 0 on 10"}},
    };
    for (const Interleaving& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        const std::string path = tmp / "Quillmar.conf";
        test::WriteFile(path, kFile);
        Window first(path), second(path);
        c.steps(first, second, path);
        EXPECT_EQ(Stored(path), c.expected);
        EXPECT_EQ(second.told.size(), c.toldSecond) << second.told.join("\n").toStdString();
        EXPECT_TRUE(first.told.isEmpty()) << first.told.join("\n").toStdString();
    }
}

TEST(TwoWindows, AWindowFollowsTheFileUnlessAnEditIsPending) {
    test::TempDir tmp;
    const std::string path = tmp / "Quillmar.conf";
    test::WriteFile(path, kFile);
    Window first(path), second(path);
    second.window.selected = 3;  // shows /d/

    const auto base = first.Fill();
    ASSERT_TRUE(first.store.RewriteList(base, Rows(base, {4, 1})));
    ASSERT_TRUE(second.store.FollowFile());
    EXPECT_EQ(second.pairs.Count(), 2);
    EXPECT_EQ(second.window.selections.back(), 0) << "the same pair, at its new place";
    EXPECT_FALSE(second.store.FollowFile()) << "nothing changed since";

    second.pairs.SetText(1, PairModel::DescriptionColumn, "typed");
    test::WriteFile(path, kFile);
    EXPECT_FALSE(second.store.FollowFile()) << "a pending edit keeps the list";
    EXPECT_EQ(second.pairs.Count(), 2);
    second.store.SavePairs();
    EXPECT_EQ(second.pairs.Count(), 4) << "storing the edit read the file afresh";
    EXPECT_EQ(second.pairs.Text(0, PairModel::DescriptionColumn), "typed");
}

}  // namespace
}  // namespace quillmar
