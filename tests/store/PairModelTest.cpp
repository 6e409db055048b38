// The pair list as a table model: one column per box, the action on column 0, and the signals
// the boxes viewing it rely on.
#include <gtest/gtest.h>

#include "PairModel.h"
#include "StoreTestSupport.h"

namespace quillmar {
namespace {

// Records the model's signals as short texts: "inserted 0-0", "changed 1,2 roles 0,2", "reset".
struct SignalLog {
    explicit SignalLog(PairModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             entries.append(QString("inserted %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             QStringList names;
                             for (int role : roles) names << QString::number(role);
                             EXPECT_EQ(from, to);
                             entries.append(QString("changed %1,%2 roles %3")
                                                .arg(from.row())
                                                .arg(from.column())
                                                .arg(names.join(',')));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { entries.append("reset"); });
    }
    QStringList entries;
};

TEST(PairModel, ColumnsAndActionRole) {
    PairModel model;
    EXPECT_EQ(model.Append("/s/", "/t/", "*.tmp", "docs", 3), 0);
    EXPECT_EQ(model.Append("/s2/", "/t2/", "", "", 0), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);  // a flat table

    const QStringList expected = {"/s/", "/t/", "*.tmp", "docs"};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(model.data(model.index(0, column)).toString(), expected[column]);
        EXPECT_EQ(model.data(model.index(0, column), Qt::EditRole).toString(), expected[column]);
        EXPECT_EQ(model.Text(0, column), expected[column]);
    }
    EXPECT_EQ(model.data(model.index(0, PairModel::SourceColumn), PairModel::kActionRole).toInt(), 3);
    EXPECT_FALSE(model.data(model.index(0, PairModel::TargetColumn), PairModel::kActionRole).isValid());
    EXPECT_EQ(model.Action(0), 3);

    // Out of range reads give nothing and writes do nothing.
    EXPECT_EQ(model.Text(2, 0), "");
    EXPECT_EQ(model.Text(0, 4), "");
    EXPECT_EQ(model.Action(-1), 0);
    model.SetText(5, 0, "x");
    model.SetAction(5, 1);
    EXPECT_FALSE(model.setData(model.index(5, 0), "x"));
    EXPECT_EQ(model.Count(), 2);
}

TEST(PairModel, SignalsForEveryChange) {
    PairModel model;
    SignalLog log(model);
    model.Append("/s/", "/t/", "", "");
    model.SetText(0, PairModel::DescriptionColumn, "docs");
    model.SetText(0, PairModel::DescriptionColumn, "docs");  // unchanged: no signal
    model.SetAction(0, 4);
    model.SetAction(0, 4);
    EXPECT_TRUE(model.setData(model.index(0, PairModel::TargetColumn), "/u/"));
    EXPECT_TRUE(model.setData(model.index(0, PairModel::SourceColumn), 6, PairModel::kActionRole));
    EXPECT_FALSE(model.setData(model.index(0, PairModel::TargetColumn), 6, PairModel::kActionRole));
    FolderPair pair;
    pair.Source = "/a/";
    pair.Action = 2;
    model.SetPairs({pair, pair});
    model.Clear();

    const QString edit = QString("%1,%2").arg(int(Qt::DisplayRole)).arg(int(Qt::EditRole));
    const QString action = QString::number(PairModel::kActionRole);
    EXPECT_EQ(log.entries,
              QStringList({"inserted 0-0", "changed 0,3 roles " + edit, "changed 0,0 roles " + action,
                           "changed 0,1 roles " + edit, "changed 0,0 roles " + action, "reset", "reset"}));
    EXPECT_EQ(model.Count(), 0);
}

TEST(PairModel, SetPairsTakesTheFieldsOfEachPair) {
    PairModel model;
    FolderPair first{"/a/", "/b/", "*.bak", "one", 5};
    FolderPair second{"/c/", "/d/", "", "two", 9};
    model.SetPairs({first, second});
    ASSERT_EQ(model.Count(), 2);
    EXPECT_EQ(model.Text(1, PairModel::SourceColumn), "/c/");
    EXPECT_EQ(model.Text(0, PairModel::ExcludeColumn), "*.bak");
    EXPECT_EQ(model.Text(1, PairModel::DescriptionColumn), "two");
    EXPECT_EQ(model.Action(0), 5);
    EXPECT_EQ(model.Action(1), 9);
}

TEST(PairModel, HoldsNoMoreThanTheLargestPosition) {
    PairModel model;
    model.SetPairs(QList<FolderPair>(kMaxPairs + 5));
    EXPECT_EQ(model.Count(), kMaxPairs);
    EXPECT_EQ(model.Append("/x/", "/y/", "", ""), -1);
    EXPECT_EQ(model.Count(), kMaxPairs);
}

}  // namespace
}  // namespace quillmar
