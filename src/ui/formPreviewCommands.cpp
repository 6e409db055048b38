// The list window's editing commands: the list's keys, double-click and the popup menu.
// The key combinations shown in the menu are carried out by the list's key handler; the menu
// only shows them.
#include <QAction>
#include <QMenu>

#include "CheckList.h"
#include "UiText.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "ListWindowHost.h"
#include "Path.h"
#include "formPreview.h"

namespace quillmar {

namespace {

const char* const kFolderPrompt = "Select the desired folder:";
const char* const kFileFilter = "All Files (*.*)|*.*";
const char* const kFileTitle = "Open File";

QAction* AddEntry(QMenu* menu, const QString& caption, const QString& objectName) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(objectName);
    return action;
}

QAction* AddSeparator(QMenu* menu, const QString& objectName) {
    QAction* action = menu->addSeparator();
    action->setObjectName(objectName);
    return action;
}

}  // namespace

void formPreview::CreateMenu() {
    mnuMain = new QMenu(this);
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    auto name = [](const char* stem, int i) { return QLatin1String(stem) + QString::number(i); };

    mnuSource = new QMenu(QStringLiteral("&Source"), mnuMain);
    mnuSource->setObjectName(QStringLiteral("mnuSource"));
    mnuTarget = new QMenu(QStringLiteral("&Target"), mnuMain);
    mnuTarget->setObjectName(QStringLiteral("mnuTarget"));
    mnuAction = new QMenu(QStringLiteral("&Change Action"), mnuMain);
    mnuAction->setObjectName(QStringLiteral("mnuAction"));

    mnuOption.assign(13, nullptr);
    mnuOption[0] = AddEntry(mnuMain, QStringLiteral("&Run All"), name("mnuOption", 0));
    mnuOption[1] = AddEntry(mnuMain, QStringLiteral("&Delete\tDel"), name("mnuOption", 1));
    mnuOption[2] = AddSeparator(mnuMain, name("mnuOption", 2));
    mnuOption[3] = mnuMain->addMenu(mnuSource);
    mnuOption[4] = mnuMain->addMenu(mnuTarget);
    mnuOption[5] = mnuMain->addMenu(mnuAction);
    for (int i = 3; i <= 5; ++i) mnuOption[i]->setObjectName(name("mnuOption", i));
    mnuOption[6] = AddSeparator(mnuMain, name("mnuOption", 6));
    mnuOption[7] = AddEntry(mnuMain, QStringLiteral("Select &All\tCtrl+A"), name("mnuOption", 7));
    mnuOption[8] = AddEntry(mnuMain, QStringLiteral("Select &None\tCtrl+N"), name("mnuOption", 8));
    mnuOption[9] = AddEntry(mnuMain, QStringLiteral("&Invert Selection\tCtrl+I"), name("mnuOption", 9));
    mnuOption[10] = AddSeparator(mnuMain, name("mnuOption", 10));
    mnuOption[11] = AddEntry(mnuMain, QStringLiteral("Move &Up\tCtrl+F7"), name("mnuOption", 11));
    mnuOption[12] = AddEntry(mnuMain, QStringLiteral("Move D&own\tCtrl+F8"), name("mnuOption", 12));
    for (int i : {0, 1, 7, 8, 9, 11, 12}) {
        connect(mnuOption[i], &QAction::triggered, this, [this, i] {
            BusyScope busy(*this);
            mnuOption_Click(i);
        });
    }

    struct Side {
        QMenu* menu;
        const char* stem;
        const char* openKey;
        void (formPreview::*handler)(int);
    };
    for (const Side& side : {Side{mnuSource, "mnuSource", "\tCtrl+O", &formPreview::mnuSource_Click},
                             Side{mnuTarget, "mnuTarget", "\tCtrl+T", &formPreview::mnuTarget_Click}}) {
        QAction* entries[4] = {
            AddEntry(side.menu, QStringLiteral("&Open") + QLatin1String(side.openKey), name(side.stem, 0)),
            AddSeparator(side.menu, name(side.stem, 1)),
            AddEntry(side.menu, QStringLiteral("&Change Folder..."), name(side.stem, 2)),
            AddEntry(side.menu, QStringLiteral("&Select File..."), name(side.stem, 3)),
        };
        for (int i : {0, 2, 3}) {
            auto handler = side.handler;
            connect(entries[i], &QAction::triggered, this, [this, i, handler] {
                BusyScope busy(*this);
                (this->*handler)(i);
            });
        }
    }

    // Entries 0 to 9 take the action names when the window loads; 10 is a separator.
    mnuActionEntry.assign(13, nullptr);
    for (int i = 0; i < 13; ++i) {
        if (i == 10) {
            mnuActionEntry[i] = AddSeparator(mnuAction, name("mnuAction", i));
            continue;
        }
        QAction* entry = AddEntry(mnuAction, QString(), name("mnuAction", i));
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, [this, i, entry](bool checked) {
            BusyScope busy(*this);
            // The marks stay those set when the menu opened; the command reads them.
            entry->setChecked(!checked);
            mnuAction_Click(i);
        });
        mnuActionEntry[i] = entry;
    }
    mnuActionEntry[11]->setText(QStringLiteral("Update Newer"));
    mnuActionEntry[12]->setText(QStringLiteral("Update Read-Only"));
}

// --- Keys, mouse ---

bool formPreview::lstFiles_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Delete) {
        DeleteCurrent();
        return false;
    }
    // Keypad arrows carry the keypad flag on some systems; they count as the same keys.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    switch (key) {
        case Qt::Key_A:
            SetAllChecks(true);
            break;
        case Qt::Key_N:
            SetAllChecks(false);
            break;
        case Qt::Key_O:
            OpenSource();
            break;
        case Qt::Key_T:
            OpenTarget();
            break;
        case Qt::Key_I:
            InvertChecks();
            break;
        case Qt::Key_Up:
        case Qt::Key_F7:
            MoveCurrent(-1);
            break;
        case Qt::Key_Down:
        case Qt::Key_F8:
            MoveCurrent(1);
            break;
        default:
            break;
    }
    return true;
}

void formPreview::lstFiles_DblClick() {
    if (m_host.desktop().CtrlHeld())
        OpenTarget();
    else
        OpenSource();
}

void formPreview::lstFiles_MouseDown(Qt::MouseButton button, const QPoint& globalPos) {
    if (button != Qt::RightButton) return;
    if (RunHidden()) return;  // the log view has no menu
    if (PreviewMode) {
        for (int i = 3; i <= 6; ++i) mnuOption[i]->setVisible(false);
    } else if (const FolderPair* pair = CurrentStoredPair()) {
        for (int i = 0; i < 10; ++i) mnuActionEntry[i]->setChecked(false);
        if (pair->Action >= 0 && pair->Action < 10) mnuActionEntry[pair->Action]->setChecked(true);
        mnuActionEntry[11]->setChecked(pair->UpdateNewer != 0);
        mnuActionEntry[12]->setChecked(pair->ReadOnly != 0);
    }
    mnuMain->popup(globalPos);
}

void formPreview::mnuOption_Click(int index) {
    switch (index) {
        case 0:
            btnRun_Click();
            break;
        case 1:
            lstFiles_KeyDown(Qt::Key_Delete, Qt::NoModifier);
            break;
        case 7:
            lstFiles_KeyDown(Qt::Key_A, Qt::ControlModifier);
            break;
        case 8:
            lstFiles_KeyDown(Qt::Key_N, Qt::ControlModifier);
            break;
        case 9:
            lstFiles_KeyDown(Qt::Key_I, Qt::ControlModifier);
            break;
        case 11:
            lstFiles_KeyDown(Qt::Key_F7, Qt::ControlModifier);
            break;
        case 12:
            lstFiles_KeyDown(Qt::Key_F8, Qt::ControlModifier);
            break;
        default:
            break;  // separators and submenus
    }
}

void formPreview::mnuSource_Click(int menuIndex) {
    if (CurrentRow() < 0) return;
    if (menuIndex == 0) OpenSource();
    if (menuIndex == 2) ChangeFolder(false);
    if (menuIndex == 3) SelectFile(false);
    lstFiles_Click();
}

void formPreview::mnuTarget_Click(int menuIndex) {
    if (CurrentRow() < 0) return;
    if (menuIndex == 0) OpenTarget();
    if (menuIndex == 2) ChangeFolder(true);
    if (menuIndex == 3) SelectFile(true);
    lstFiles_Click();
}

void formPreview::mnuAction_Click(int actionIndex) {
    if (CurrentRow() < 0) return;
    if (FolderPair* pair = CurrentStoredPair()) {
        if (actionIndex >= 0 && actionIndex < 10) {
            pair->Action = actionIndex;
            pair->ActionText.clear();
        }
        if (actionIndex == 11) pair->UpdateNewer = mnuActionEntry[11]->isChecked() ? 0 : 1;
        if (actionIndex == 12) pair->ReadOnly = mnuActionEntry[12]->isChecked() ? 0 : 1;
    }
    Modified = true;
    lstFiles_Click();
}

// --- Commands ---

void formPreview::DeleteCurrent() {
    const int row = CurrentRow();
    if (row < 0) return;
    if (!m_host.dialogs().Ask("Quillmar", "Do you want to delete this pair?")) return;
    RemoveItem(row);
    Modified = true;
}

void formPreview::SetAllChecks(bool checked) {
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < lstFiles->count(); ++row) lstFiles->item(row)->setCheckState(state);
    Modified = true;
}

void formPreview::InvertChecks() {
    for (int row = 0; row < lstFiles->count(); ++row) {
        QListWidgetItem* item = lstFiles->item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    Modified = true;
}

void formPreview::MoveCurrent(int step) {
    const int row = CurrentRow();
    const int other = row + step;
    if (row < 0 || other < 0 || other >= lstFiles->count()) return;
    SwapItems(row, other);
    lstFiles->setCurrentRow(-1);
    lstFiles->setCurrentRow(other);
    Modified = true;
}

void formPreview::OpenSource() {
    const int row = CurrentRow();
    if (row >= 0) m_host.desktop().OpenPath(ItemBytes(row));
}

void formPreview::OpenTarget() {
    if (const FolderPair* pair = CurrentStoredPair()) m_host.desktop().OpenPath(ToBytes(pair->Target));
}

void formPreview::ChangeFolder(bool target) {
    const int row = CurrentRow();
    if (row < 0) return;
    FolderPair* pair = CurrentStoredPair();
    if (target && !pair) return;
    const std::string current = target ? ToBytes(pair->Target) : ItemBytes(row);
    const std::string folder = m_host.dialogs().BrowseForFolder(kFolderPrompt, GetPath(current));
    if (folder.empty()) return;
    const std::string chosen = AddBackslash(folder);
    if (target)
        pair->Target = FromBytes(chosen);
    else
        SetItemText(row, chosen);
    Modified = true;
}

void formPreview::SelectFile(bool target) {
    const int row = CurrentRow();
    if (row < 0) return;
    FolderPair* pair = CurrentStoredPair();
    if (target && !pair) return;
    const std::string current = target ? ToBytes(pair->Target) : ItemBytes(row);
    const std::string file = m_host.dialogs().BrowseForFile(kFileFilter, kFileTitle, GetPath(current));
    if (file.empty()) return;
    if (target)
        pair->Target = FromBytes(file);
    else
        SetItemText(row, file);
    Modified = true;
}

void formPreview::SetItemText(int row, const std::string& text) {
    QListWidgetItem* item = lstFiles->item(row);
    if (!item) return;
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    item->setText(FromBytes(text));
    if (item->data(kLineBytesRole).isValid()) item->setData(kLineBytesRole, bytes);
    lstFiles->WidenFor(item->text());
}

}  // namespace quillmar
