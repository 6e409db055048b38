#include "PairModel.h"

#include <algorithm>

namespace quillmar {

namespace {
constexpr int kColumns = 4;
}

int PairModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int PairModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant PairModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count() || index.column() >= kColumns) return {};
    const Row& row = m_rows[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole) return row.texts[index.column()];
    if (role == kActionRole && index.column() == SourceColumn) return row.action;
    return {};
}

bool PairModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= Count() || index.column() >= kColumns) return false;
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        SetText(index.row(), index.column(), value.toString());
        return true;
    }
    if (role == kActionRole && index.column() == SourceColumn) {
        SetAction(index.row(), value.toInt());
        return true;
    }
    return false;
}

QString PairModel::Text(int row, int column) const {
    if (row < 0 || row >= Count() || column < 0 || column >= kColumns) return {};
    return m_rows[row].texts[column];
}

void PairModel::SetText(int row, int column, const QString& text) {
    if (row < 0 || row >= Count() || column < 0 || column >= kColumns) return;
    QString& stored = m_rows[row].texts[column];
    if (stored == text) return;
    stored = text;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

int PairModel::Action(int row) const { return row >= 0 && row < Count() ? m_rows[row].action : 0; }

QString PairModel::StoredActionText(int row) const {
    return row >= 0 && row < Count() ? m_rows[row].actionText : QString();
}

void PairModel::SetAction(int row, int action) {
    if (row < 0 || row >= Count()) return;
    m_rows[row].actionText.clear();
    if (m_rows[row].action == action) return;
    m_rows[row].action = action;
    const QModelIndex changed = index(row, SourceColumn);
    emit dataChanged(changed, changed, {kActionRole});
}

int PairModel::Append(const QString& source, const QString& target, const QString& exclude,
                      const QString& description, int action) {
    const int row = Count();
    if (row >= kMaxPairs) return -1;
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(Row{{source, target, exclude, description}, action, QString()});
    endInsertRows();
    return row;
}

void PairModel::SetPairs(const QList<FolderPair>& pairs) {
    beginResetModel();
    m_rows.clear();
    const qsizetype count = std::min<qsizetype>(pairs.size(), kMaxPairs);
    m_rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const FolderPair& pair = pairs[i];
        m_rows.append(
            Row{{pair.Source, pair.Target, pair.Exclude, pair.Description}, pair.Action, pair.ActionText});
    }
    endResetModel();
}

void PairModel::Clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

}  // namespace quillmar
