// The pair manager's side of the list window: filling it from the settings store and writing
// the list back, renumbered in list order, when it closes after a change.
#include "CheckList.h"
#include "ListWindowHost.h"
#include "PairStore.h"
#include "PairWindow.h"
#include "SettingsStore.h"
#include "formPreview.h"

namespace quillmar {

namespace {



}  // namespace

void formPreview::FillList() {
    EnsureLoaded();
    SetPreviewMode(false);
    PairStore& store = m_host.pairStore();

    lstFiles->clear();
    m_checkedCount = 0;
    const int count = store.StoredCount();
    m_storedCount = count;
    StoredPairs.assign(static_cast<std::size_t>(count) + 1, FolderPair{});

    lstFiles->ResetExtent();
    m_filledFrom.assign(static_cast<std::size_t>(count) + 1, FolderPair{});
    for (int r = 1; r <= count; ++r) {
        const FolderPair stored = store.ReadStoredPair(r);
        m_filledFrom[static_cast<std::size_t>(r)] = stored;
        // The row is kept even for a pair without a source; no item refers to it then.
        FolderPair& row = StoredPairs[static_cast<std::size_t>(r)];
        row.Target = stored.Target;
        row.Exclude = stored.Exclude;
        row.Description = stored.Description;
        row.Action = stored.Action;
        row.ActionText = stored.ActionText;
        row.UpdateNewer = stored.UpdateNewer;
        row.ReadOnly = stored.ReadOnly;
        if (stored.Source.isEmpty()) continue;

        // Read as the batches read it.
        const bool selected = stored.Select;
        m_filledFrom[static_cast<std::size_t>(r)].Select = selected;
        AddItem(stored.Source, QByteArray(), r, selected);
        // Measured in the list's own font, so that the widest source can be read to its end.
        lstFiles->WidenFor(stored.Source);
    }

    const QString shownSource = m_host.pairWindow().BoxText(0);
    int current = -1;
    for (int row = 0; row < lstFiles->count(); ++row) {
        if (lstFiles->item(row)->text() == shownSource) {
            current = row;
            break;
        }
    }
    lstFiles->setCurrentRow(current);
    UpdateCheckTooltip();
    // Checking the items above raised check notifications.
    Modified = false;
}

void formPreview::WriteBack() {
    PairStore& store = m_host.pairStore();
    const FolderPair missingRow;
    QList<ManagedPair> rows;
    const int items = lstFiles->count();
    for (int j = 0; j < items; ++j) {
        const QListWidgetItem* item = lstFiles->item(j);
        const int number = item->data(kItemNumberRole).toInt();
        const FolderPair* stored = StoredRow(number);
        ManagedPair row;
        row.baseNumber = stored ? number : 0;
        row.pair = stored ? *stored : missingRow;
        row.pair.Source = item->text();
        row.pair.Select = item->checkState() == Qt::Checked;
        rows.append(row);
    }
    // The rows as filled, with the sources and selections they had then, to merge against.
    std::vector<FolderPair> base = m_filledFrom;
    store.RewriteList(base, rows);

    store.DontClearLabels = true;
    store.LoadList();
    store.DontClearLabels = false;
}

}  // namespace quillmar

namespace quillmar {

void formPreview::PairsChangedOnDisk() {
    // Only the pair manager lists stored pairs, and only one without changes of its own follows.
    if (PreviewMode || StoredPairs.empty() || Modified) return;
    if (!m_host.pairStore().settings().Refresh()) return;
    const int row = CurrentRow();
    const QString current = row >= 0 ? lstFiles->item(row)->text() : QString();
    FillList();
    for (int r = 0; r < lstFiles->count(); ++r)
        if (lstFiles->item(r)->text() == current) {
            lstFiles->setCurrentRow(r);
            break;
        }
}

}  // namespace quillmar
