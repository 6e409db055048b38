// Editing and choosing pairs in the main window: showing a pair, the edits that select or
// unselect pairs, path completion, list search, the default description, the action choice and
// the option boxes.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "ActionDescription.h"
#include "FileQueries.h"
#include "Path.h"
#include "Pattern.h"
#include "SyncAction.h"
#include "UiText.h"
#include "formSync.h"

namespace quillmar {

namespace {

// Keeps a line edit's caret and selection across a change of its text by the program.
class CaretKeeper {
public:
    explicit CaretKeeper(QLineEdit* edit)
        : m_edit(edit),
          m_cursor(edit->cursorPosition()),
          m_selStart(edit->selectionStart()),
          m_selLength(static_cast<int>(edit->selectedText().size())) {}
    ~CaretKeeper() {
        int length = static_cast<int>(m_edit->text().size());
        if (m_selStart >= 0 && m_selStart + m_selLength <= length) {
            // setSelection leaves the caret at the end it moves to; keep the side it was on.
            if (m_cursor == m_selStart)
                m_edit->setSelection(m_selStart + m_selLength, -m_selLength);
            else
                m_edit->setSelection(m_selStart, m_selLength);
        } else {
            m_edit->setCursorPosition(std::min(m_cursor, length));
        }
    }

private:
    QLineEdit* m_edit;
    int m_cursor;
    int m_selStart;
    int m_selLength;
};

bool IsCompletionKey(int key) {
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
}

}  // namespace

// ---------------------------------------------------------------- the boxes and their lists

int formSync::BoxIndex(QObject* object) const {
    if (object == cmbSource || object == cmbSource->lineEdit()) return 0;
    if (object == cmbTarget) return 1;
    if (object == cmbExclude) return 2;
    if (object == cmbDescription || object == cmbDescription->lineEdit()) return 3;
    return -1;
}

QLineEdit* formSync::BoxEdit(int box) const {
    switch (box) {
        case 0:
            return cmbSource->lineEdit();
        case 1:
            return cmbTarget;
        case 2:
            return cmbExclude;
        default:
            return cmbDescription->lineEdit();
    }
}

QString formSync::BoxText(int box) const {
    if (box < 0 || box > 3) return {};
    return BoxEdit(box)->text();
}

void formSync::SetBoxText(int box, const QString& text) {
    if (box < 0 || box > 3) return;
    QLineEdit* edit = BoxEdit(box);
    if (edit->text() == text) return;  // no change, no edit
    edit->setText(text);
    if (!m_store->DontClearLabels) OnBoxEdited(box);
}

// The window keeps each box's selected entry itself (m_listIndex); the combo boxes' own current
// item stays unset, so that no change of the list can put an entry's text over what was typed.
void formSync::ResetComboIndex(QComboBox* combo) {
    if (combo->currentIndex() < 0) return;
    QLineEdit* edit = combo->lineEdit();
    QString text = edit->text();
    CaretKeeper keep(edit);
    combo->setCurrentIndex(-1);
    if (edit->text() != text) edit->setText(text);
}

// A box shows entry `position` of its own list, which becomes its selected entry.
void formSync::ShowBoxEntry(int box, int position) {
    m_listIndex[box] = position;
    QString text = m_pairs.Text(position, box);
    QLineEdit* edit = BoxEdit(box);
    if (edit->text() != text) edit->setText(text);
}

void formSync::ForgetSelections() {
    for (int box = 0; box < 4; ++box) m_listIndex[box] = -1;
}

void formSync::SelectPair(int position) {
    if (position < -1 || position >= m_pairs.Count()) return;
    if (position < 0) {
        m_listIndex[0] = -1;
        return;
    }
    m_listIndex[0] = position;
    QLineEdit* edit = cmbSource->lineEdit();
    QString text = m_pairs.Text(position, PairModel::SourceColumn);
    if (edit->text() != text) {
        CaretKeeper keep(edit);
        edit->setText(text);
    }
    ShowPair();
}

void formSync::PairListReloaded(int position) {
    if (position >= 0) {
        // The same pair again: what a run left on the labels stays.
        m_listIndex[0] = position;
        QLineEdit* edit = cmbSource->lineEdit();
        const QString text = m_pairs.Text(position, PairModel::SourceColumn);
        if (edit->text() != text) {
            CaretKeeper keep(edit);
            edit->setText(text);
        }
        ShowPairFields();
        return;
    }
    // The pair shown is no longer stored (or none was): the boxes keep their texts, which may
    // name a pair another process stored meanwhile.
    ForgetSelections();
    m_currentPair = -1;
    int p = m_store->GetPairIndex(BoxText(0), BoxText(1));
    if (p >= 0) {
        SelectPair(p);
        return;
    }
    if (!BoxText(0).isEmpty() || !BoxText(1).isEmpty()) {
        lblPairs->setText(QStringLiteral("New Pair"));
        lblPairs->setVisible(true);
    }
}

// Up and Down in a box with a list pick the entry above or below the selected one.
bool formSync::StepList(int box, int key) {
    if (m_pairs.Count() == 0) return true;
    int from = m_listIndex[box];
    int to = key == Qt::Key_Up ? std::max(from - 1, 0) : std::min(from + 1, m_pairs.Count() - 1);
    if (from >= 0 && to == from) return true;
    if (box == 3) m_listIndex[3] = to;
    SelectPair(to);
    return true;
}

void formSync::ShowPair() {
    ClearLabels();
    ShowPairFields();
}

void formSync::ShowPairFields() {
    m_currentPair = m_listIndex[0];
    if (m_currentPair < 0 || m_currentPair >= m_pairs.Count()) {
        m_currentPair = -1;
        return;
    }
    m_store->DontClearLabels = true;
    for (int box = 1; box < 4; ++box) ShowBoxEntry(box, m_currentPair);
    m_store->DontClearLabels = false;

    SetSelectedAction(m_pairs.Action(m_currentPair));
    // The options as read with the list, so they are this pair's whatever its number is now.
    const FolderPair& stored = m_store->StoredPairAt(m_currentPair);
    chkUpdateByDate->setChecked(stored.UpdateNewer != 0);
    chkReadOnly->setChecked(stored.ReadOnly != 0);
    lblPairs->setText(QStringLiteral("Pair: %1 of %2").arg(m_currentPair + 1).arg(m_pairs.Count()));
    lblPairs->setVisible(true);
}

// ---------------------------------------------------------------- edits

void formSync::OnBoxEdited(int box) { EditRule(box); }

void formSync::EditRule(int box) {
    if (m_store->DontClearLabels) return;
    if (box == 2 || box == 3) {
        if (m_currentPair < 0 || m_currentPair >= m_pairs.Count()) return;
        QLineEdit* edit = BoxEdit(box);
        CaretKeeper keep(edit);
        QString text = edit->text();
        m_pairs.SetText(m_currentPair, box, text);
        m_listIndex[box] = m_currentPair;
        if (edit->text() != text) edit->setText(text);
        return;
    }
    ClearLabels();
    int p = m_store->GetPairIndex(BoxText(0), BoxText(1));
    if (p < 0) {
        m_currentPair = -1;
        // The texts name no stored pair: the options and the action prompt then act on none.
        ForgetSelections();
        lblPairs->setText(QStringLiteral("New Pair"));
        lblPairs->setVisible(true);
    } else if (p != m_currentPair) {
        SelectPair(p);
        lblPairs->setText(QStringLiteral("Pair: %1 of %2").arg(m_currentPair + 1).arg(m_pairs.Count()));
    }
}

// ---------------------------------------------------------------- completion

std::string formSync::FirstListedName(const std::string& text) {
    // The typed name part: after the last separator, or the whole text when there is none.
    std::string folder = GetPath(text);
    std::string prefix = text.substr(folder.size());
    if (prefix.empty()) return {};
    std::string listed = folder;
    if (!IsAbsolutePath(listed)) listed = AddBackslash(ToBytes(QDir::currentPath())) + listed;
    std::vector<DirEntry> entries;
    if (!m_fs->ListFolder(listed.empty() ? std::string(".") : listed, entries)) return {};
    std::vector<std::string> names;
    for (const DirEntry& e : entries)
        if (e.type != FileType::Other && e.name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(e.name);
    if (names.empty()) return {};
    return *std::min_element(names.begin(), names.end());
}

void formSync::CompletionRule(int box, int key, Qt::KeyboardModifiers modifiers) {
    // Paths only: a description or an exclude is no name to complete. A letter released with
    // Alt or Ctrl held was a shortcut (Alt+P previews), not typing.
    if (!IsCompletionKey(key) || box > 1) return;
    if (modifiers & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return;
    QLineEdit* edit = BoxEdit(box);
    QString typed = edit->text();
    int caret = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    if (caret != typed.size() || typed.size() < 2) return;
    QChar last = typed.back();
    if (last == QLatin1Char(kPathSeparator) || last == QLatin1Char(':') || last == QLatin1Char('*')) return;
    if (typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?'))) return;

    std::string text = ToBytes(typed);
    std::string name = FirstListedName(text);
    if (name.empty()) return;
    std::string found = GetPath(text) + name;
    std::string resolved = IsAbsolutePath(found) ? found : AddBackslash(ToBytes(QDir::currentPath())) + found;
    QString completed = FromBytes(FolderExists(*m_fs, resolved) ? AddBackslash(found) : found);
    if (completed == typed) return;
    SetBoxText(box, completed);
    QLineEdit* now = BoxEdit(box);
    int typedLength = static_cast<int>(typed.size());
    if (now->text().size() >= typedLength)
        now->setSelection(typedLength, static_cast<int>(now->text().size()) - typedLength);
}

// ---------------------------------------------------------------- search, keys, focus

bool formSync::SearchRule(int box, int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) return false;
    std::string pattern = ToBytes(BoxText(box).toLower());
    if (pattern.find('*') == std::string::npos) pattern = "*" + pattern + "*";
    for (int j = 0; j < m_pairs.Count(); ++j) {
        if (j == m_listIndex[box]) continue;
        if (MatchesExclude(ToBytes(m_pairs.Text(j, box).toLower()), pattern)) {
            SelectPair(j);
            return true;
        }
    }
    return false;
}

bool formSync::BoxKeyDown(int box, int key, Qt::KeyboardModifiers modifiers) {
    if (SearchRule(box, key, modifiers)) return true;
    Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // An arrow that found nothing moves through the box's list as usual (Alt+Down opens it).
    if ((box == 0 || box == 3) && (key == Qt::Key_Up || key == Qt::Key_Down) && !(held & Qt::AltModifier))
        return StepList(box, key);
    // The combo boxes' own page keys would jump from their unset current item to the first entry.
    if ((box == 0 || box == 3) && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) return true;
    if (box > 1) return false;
    if (key == Qt::Key_F3) {
        BrowseFolder(box);
    } else if (key == Qt::Key_F6) {
        BrowseFile(box);
    } else if (key == Qt::Key_O && held == Qt::ControlModifier) {
        OpenBoxFolder(box);
    }
    return false;
}

void formSync::FocusRule(int box) {
    if (box == 3 && BoxText(3).isEmpty()) SetBoxText(3, GetDefaultDescription(BoxText(0)));
    BoxEdit(box)->selectAll();
}

QString formSync::GetDefaultDescription(const QString& source) const {
    std::string text = ToBytes(source);
    if (EndsWithSeparator(text)) text.pop_back();
    std::string last = GetFileName(text);
    return (cmbAction->currentText() + QLatin1Char(' ') + FromBytes(last)).trimmed();
}

// ---------------------------------------------------------------- action and options

int formSync::SelectedAction() const { return cmbAction->currentIndex(); }

void formSync::SetSelectedAction(int action) {
    if (!IsValidAction(action)) return;
    cmbAction->setCurrentIndex(action);
}

void formSync::ActionChoiceChanged() {
    int li = m_listIndex[0];
    int a = cmbAction->currentIndex();
    ShowActionDescription(
        FromBytes(GetActionDescription(a)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (li >= 0 && li < m_pairs.Count()) {
        int c = m_pairs.Action(li);
        if (isVisible() && c != a) {
            std::string question =
                std::string("Do you want to update the default action for current pair?\r\n\r\n") +
                "Current Action: " + ActionName(c) + "\r\nNew Action: " + ActionName(a);
            if (m_dialogs->Ask("Quillmar", question)) m_pairs.SetAction(li, a);
        }
    }
    const std::optional<SyncAction> chosen = ActionFromNumber(a);
    chkUpdateByDate->setVisible(chosen != SyncAction::Rename && chosen != SyncAction::Delete);
}

// Both lines of a description stay in view: where the desktop's sans-serif runs wider than
// Tahoma, the text is set a little smaller until it fits the box.
void formSync::ShowActionDescription(const QString& text) {
    lblActionDescription->setText(text);
    QFont font = lblActionDescription->font();
    const QRect room = lblActionDescription->contentsRect();
    for (double size = 8.25; size >= 6.0; size -= 0.25) {
        font.setPointSizeF(size);
        QRect needed =
            QFontMetrics(font).boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        if (needed.height() <= room.height() && needed.width() <= room.width()) break;
    }
    lblActionDescription->setFont(font);
}

int formSync::UpdateByDate() const { return chkUpdateByDate->isChecked() ? 1 : 0; }
void formSync::SetUpdateByDate(int state) { chkUpdateByDate->setChecked(state != 0); }
int formSync::ReadOnlyAllowed() const { return chkReadOnly->isChecked() ? 1 : 0; }
void formSync::SetReadOnlyAllowed(int state) { chkReadOnly->setChecked(state != 0); }

void formSync::OptionClicked() { m_store->SavePairOptions(m_listIndex[0]); }

bool formSync::CompareAll() const { return m_engine->state().compareAll; }

void formSync::SetCompareAll(bool on) {
    m_engine->state().compareAll = on;
    lblAction->setText(on ? QStringLiteral("A&ction: Compare All") : QStringLiteral("A&ction:"));
}

void formSync::CompareAllSwitch() { SetCompareAll(!CompareAll()); }

void formSync::SetAllowMassRemoval(bool on) { m_engine->state().allowMassRemoval = on; }

void formSync::StorePair(const std::string& source, const std::string& target, const std::string& exclude,
                         const std::string& description) {
    // A preview changes nothing on disk, the settings file included, unless the pair is new.
    m_store->StorePair(FromBytes(source), FromBytes(target), FromBytes(exclude), FromBytes(description),
                       !m_engine->state().previewMode);
}

}  // namespace quillmar
