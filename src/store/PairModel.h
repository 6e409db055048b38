// The main window's pair list: four parallel lists as the four columns of one model, so each
// box of the main window views one column. Column 0 carries the pair's action (Qt::UserRole).
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include "FolderPair.h"

namespace quillmar {

class PairModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { SourceColumn = 0, TargetColumn = 1, ExcludeColumn = 2, DescriptionColumn = 3 };
    static constexpr int kActionRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    int Count() const { return static_cast<int>(m_rows.size()); }
    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    // -1 for a pair whose stored action is not one (see StoredActionText).
    int Action(int row) const;
    // Also forgets a stored value that was not an action.
    void SetAction(int row, int action);
    // The stored "Action" text of a pair whose value is not an action (0 to 9); empty when it
    // is one. Such a pair is not run, and its value is written back unchanged.
    QString StoredActionText(int row) const;
    // Appends a pair and returns its position; -1 when the list already holds kMaxPairs.
    int Append(const QString& source, const QString& target, const QString& exclude,
               const QString& description, int action = 0);
    // Replaces the whole list in one reset (at most kMaxPairs of the pairs are taken).
    void SetPairs(const QList<FolderPair>& pairs);
    void Clear();

private:
    struct Row {
        QString texts[4];
        int action = 0;
        QString actionText;
    };
    QList<Row> m_rows;
};

}  // namespace quillmar
