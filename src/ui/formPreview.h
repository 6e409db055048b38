// The list window: one list with check boxes in three uses. As pair manager it lists the
// stored pairs (checked = selected for batch runs) and writes them back on close; as preview
// list it holds the lines of a preview run (checked = to be run); as log viewer it shows the
// log's lines in blue with the Run button hidden. Always shown modally over the main window.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <functional>
#include <QPointer>
#include <QStringList>
#include <string>
#include <vector>

#include "FolderPair.h"
#include "ListWindow.h"

class QAction;
class QLabel;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QWidget;

namespace quillmar {

class CheckList;
class ListWindowHost;

class formPreview final : public QDialog, public ListWindow {
    Q_OBJECT
public:
    // The stored pair number of a pair manager item (0 for a line).
    static constexpr int kItemNumberRole = Qt::UserRole;
    // The bytes of a preview or log line exactly as they were logged (the text shown is only
    // their display form, which cannot hold every file name).
    static constexpr int kLineBytesRole = Qt::UserRole + 1;

    explicit formPreview(ListWindowHost& host);
    ~formPreview() override;

    // ListWindow
    void SetPreviewMode(bool preview) override;
    void AddLine(const std::string& text, bool checked) override;
    void SetTitle(const std::string& title) override;
    void FillList() override;
    void ShowLogLines(const QStringList& lines) override;
    void OfferLogFile(const std::string& path) override;
    void OfferPastRuns(const QStringList& rows, std::function<void(int)> open) override;
    void OfferUndo(std::function<void()> undo) override;
    void ExecModal() override;
    void CloseWindow() override;
    void PairsChangedOnDisk() override;

    // False: pair manager; true: preview list or log view.
    bool PreviewMode = false;
    // The pair list was changed after it was filled; decides the write-back on close.
    bool Modified = false;
    // Position in the main window's source list to select when the window closes; -1: none.
    int ReturnPairIndex = -1;

    // True while one of the window's own commands or its modal show is on the stack: the
    // window must then not be deleted at once (see the factory).
    bool IsBusy() const { return m_busy > 0; }
    bool IsUnloaded() const { return m_unloaded; }

    // Event handlers, public so that the popup menu's commands can be driven directly.
    void btnRun_Click();
    void btnClose_Click();
    void lblCredits_Click();
    void lstFiles_Click();
    // Returns true when the key is kept from the list's own handling.
    bool lstFiles_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void lstFiles_DblClick();
    void lstFiles_MouseDown(Qt::MouseButton button, const QPoint& globalPos);
    void mnuOption_Click(int index);
    void mnuSource_Click(int menuIndex);
    void mnuTarget_Click(int menuIndex);
    void mnuAction_Click(int actionIndex);

    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class BusyScope;

    void CreateControls();
    void CreateMenu();
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void WriteBack();
    void EnsureLoaded();

    void lstFiles_ItemCheck(int row);
    void UpdateCheckTooltip();
    void AddItem(const QString& text, const QByteArray& bytes, int number, bool checked);
    void RemoveItem(int row);
    void SwapItems(int a, int b);
    void SetAllChecks(bool checked);
    int CurrentRow() const;
    int ItemNumber(int row) const;
    // The text of an item as bytes: the logged bytes of a line, the UTF-8 of a pair's source.
    std::string ItemBytes(int row) const;
    void SetItemText(int row, const std::string& text);
    bool IsChecked(int row) const;
    // The row of StoredPairs for the current item; nullptr when there is none.
    FolderPair* CurrentStoredPair();
    FolderPair* StoredRow(int number);
    bool RunHidden() const;

    // Commands
    void DeleteCurrent();
    void InvertChecks();
    void MoveCurrent(int step);
    void OpenSource();
    void OpenTarget();
    void ChangeFolder(bool target);
    void SelectFile(bool target);

    void RunSelectedPairs();
    void RunSelectedActions();

    ListWindowHost& m_host;

    // Rows 1..N of the pairs FillList read (index 0 unused); empty outside the pair manager.
    std::vector<FolderPair> StoredPairs;
    // The same rows as FillList read them, untouched by the commands: what a write-back merges
    // against when another process changed the file meanwhile.
    std::vector<FolderPair> m_filledFrom;
    int m_storedCount = 0;
    int m_checkedCount = 0;
    int m_busy = 0;
    bool m_unloaded = false;

    QWidget* shpTitle = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblDescription = nullptr;
    CheckList* lstFiles = nullptr;
    QLabel* lblAction = nullptr;
    QLabel* lblTarget = nullptr;
    QLabel* lblCredits = nullptr;
    QPushButton* btnRun = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnOpenLog = nullptr;  // the log viewer's hand-over to the desktop
    std::string m_logFile;
    QComboBox* cmbRuns = nullptr;       // the log viewer's kept runs
    std::function<void(int)> m_openRun;
    QPushButton* btnUndo = nullptr;     // the log viewer's "Undo Last Run"
    std::function<void()> m_undo;

    QMenu* mnuMain = nullptr;
    QMenu* mnuSource = nullptr;
    QMenu* mnuTarget = nullptr;
    QMenu* mnuAction = nullptr;
    std::vector<QAction*> mnuOption;       // 0..12
    std::vector<QAction*> mnuActionEntry;  // 0..12
};

// Marks the window busy for as long as one of its commands runs.
class formPreview::BusyScope {
public:
    explicit BusyScope(formPreview& form) : m_form(&form) { ++form.m_busy; }
    ~BusyScope() {
        if (m_form) --m_form->m_busy;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QPointer<formPreview> m_form;
};

}  // namespace quillmar
