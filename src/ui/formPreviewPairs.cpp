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

QString Numbered(const char* stem, int number) { return QLatin1String(stem) + QString::number(number); }

// The eight keys each stored pair has, in the order they are written back.
constexpr const char* kPairKeys[] = {"Select",      "Source", "Target",   "Exclude",
                                     "Description", "Action", "ReadOnly", "UpdateNewer"};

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
    for (int r = 1; r <= count; ++r) {
        const FolderPair stored = store.ReadStoredPair(r);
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

        AddItem(stored.Source, QByteArray(), r, stored.Select);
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
    const int items = lstFiles->count();
    int checked = 0;
    for (int j = 0; j < items; ++j) {
        const QListWidgetItem* item = lstFiles->item(j);
        const int n = j + 1;
        const FolderPair* stored = StoredRow(item->data(kItemNumberRole).toInt());
        const FolderPair& row = stored ? *stored : missingRow;
        const bool isChecked = item->checkState() == Qt::Checked;
        if (isChecked) ++checked;
        store.SaveMruSetting(Numbered("Select", n),
                             isChecked ? QStringLiteral("True") : QStringLiteral("False"));
        store.SaveMruSetting(Numbered("Source", n), item->text());
        store.SaveMruSetting(Numbered("Target", n), row.Target);
        store.SaveMruSetting(Numbered("Exclude", n), row.Exclude);
        store.SaveMruSetting(Numbered("Description", n), row.Description);
        // A stored value that is not an action goes back as it was read.
        store.SaveMruSetting(Numbered("Action", n),
                             row.ActionText.isEmpty() ? QString::number(row.Action) : row.ActionText);
        store.SaveMruSetting(Numbered("ReadOnly", n), QString::number(row.ReadOnly));
        store.SaveMruSetting(Numbered("UpdateNewer", n), QString::number(row.UpdateNewer));
    }
    store.SaveMruSetting(QStringLiteral("Count"), QString::number(items));
    store.SaveMruSetting(QStringLiteral("SelCount"), QString::number(checked));
    for (int n = items + 1; n <= m_storedCount; ++n) {
        for (const char* stem : kPairKeys) store.SaveMruSetting(Numbered(stem, n), QString());
    }
    store.settings().Flush();

    store.DontClearLabels = true;
    store.LoadList();
    store.DontClearLabels = false;
}

}  // namespace quillmar
