// Running what is checked in the list window: the checked pairs of the pair manager, or the
// checked lines of a preview, read back as actions.
#include <QCoreApplication>
#include <cmath>
#include <string_view>

#include "CheckList.h"
#include "UiText.h"
#include "Desktop.h"
#include "FileQueries.h"
#include "LogEntries.h"
#include "ListWindowHost.h"
#include "PairStore.h"
#include "PairWindow.h"
#include "Path.h"
#include "RunView.h"
#include "SyncAction.h"
#include "SyncEngine.h"
#include "formPreview.h"

namespace quillmar {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// The path after a line's first words: the line without its first `length` characters and
// without the one blank the log puts after the colon. Other blanks belong to the name, so a
// file whose name begins or ends with a blank is still the file the line names.
std::string PathAfter(std::string_view line, std::size_t length) {
    std::string_view rest = line.substr(std::min(length, line.size()));
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return std::string(rest);
}

// A header line's text as the box held it: the line without "Source: " or "Target: ".
std::string HeaderText(std::string_view line) {
    return std::string(line.substr(std::min<std::size_t>(8, line.size())));
}

QString ToQString(const std::string& bytes) { return FromBytes(bytes); }

// Publish, Update, Sync and Refresh: the actions whose files go through UpdateFile.
bool IsSynchronising(SyncAction action) {
    return action == SyncAction::Publish || action == SyncAction::Update || action == SyncAction::Sync ||
           action == SyncAction::Refresh;
}

// The action an "Update:" or "Copy:" line runs with, given the action in force in the main
// window. Only the four synchronising actions and the two copies write such lines. A Copy-Replace
// line copies as Copy: the old target is replaced only along with its own checked "Delete:" line
// (`replacedBy` below), and an unchecked "Delete:" keeps it (the copy takes a free name). An action
// that cannot have written the line (a move, rename or delete would take the line's source
// away) gives way to the plain update or copy the line names. No action selected: nothing.
std::optional<SyncAction> ActionForCopyLine(std::optional<SyncAction> inForce, bool copyLine) {
    if (!inForce) return std::nullopt;
    switch (*inForce) {
        case SyncAction::CopyReplace:
            return SyncAction::Copy;
        case SyncAction::Move:
        case SyncAction::MoveReplace:
        case SyncAction::Rename:
        case SyncAction::Delete:
            return copyLine ? SyncAction::Copy : SyncAction::Publish;
        default:
            return inForce;
    }
}

// The folders a pair run worked in, worked out from its header texts the way the run did: a
// folder source without a final separator copies into a folder of its own name below the
// target; a target that is an existing folder is that folder even without a final separator.
class HeaderFolders {
public:
    explicit HeaderFolders(FileSystem& fs) : m_fs(fs) {}

    void SetSource(const std::string& text) {
        m_sourceText = text;
        m_singleFile = false;
        m_sourceFolder = IntoFolder(text, "") ? AddBackslash(text) : TrimSpaces(GetPath(text));
    }

    // The header's "Action: " line: Refresh and Sync work in a named target folder not made yet,
    // never in its parent.
    void SetActionLine(const std::string& line) {
        m_mirrors = StartsWithWord(line, "Action: " + ActionName(SyncAction::Refresh)) ||
                    StartsWithWord(line, "Action: " + ActionName(SyncAction::Sync));
    }

    void SetTarget(const std::string& text) {
        m_targetText = text;
        if (IntoFolder(m_sourceText, text)) {
            m_targetFolder = AddBackslash(AddBackslash(text) + GetFileName(m_sourceText));
            return;
        }
        if (!m_sourceText.empty()) m_sourceFolder = TrimSpaces(GetPath(m_sourceText));
        m_singleFile = !m_sourceText.empty() && !EndsWithSeparator(m_sourceText) &&
                       m_sourceText.find('*') == std::string::npos;
        const bool named = !EndsWithSeparator(text) &&
                           (FolderExists(m_fs, text) || (m_mirrors && FolderExists(m_fs, GetPath(text))));
        m_targetFolder = named ? AddBackslash(text) : TrimSpaces(GetPath(text));
    }

    // The lines of a single-file pair name its one source file; any other name was listed below
    // a folder that a file has replaced since.
    bool NamesAnotherFile(const std::string& relativeSource) const {
        return m_singleFile && relativeSource != GetFileName(m_sourceText);
    }
    const std::string& sourceText() const { return m_sourceText; }
    const std::string& targetText() const { return m_targetText; }
    const std::string& sourceFolder() const { return m_sourceFolder; }
    const std::string& targetFolder() const { return m_targetFolder; }

private:
    static bool StartsWithWord(const std::string& line, const std::string& word) {
        return line.compare(0, word.size(), word) == 0 && (line.size() == word.size() || line[word.size()] == ' ');
    }
    // A source named as a folder that is gone since the preview (renamed, removed) still was
    // one: taken for a single file, its lines would name files of its parent folder and write
    // them onto files of the target's own folder. Its lines now find no source and do nothing.
    bool IntoFolder(const std::string& source, const std::string& target) {
        FileInfo info;
        return !source.empty() && !EndsWithSeparator(source) && source.find('*') == std::string::npos &&
               !EndsWithSeparator(target) && (FolderExists(m_fs, source) || !m_fs.Lstat(source, info));
    }

    FileSystem& m_fs;
    std::string m_sourceText, m_targetText, m_sourceFolder, m_targetFolder;
    bool m_mirrors = false;
    bool m_singleFile = false;
};

}  // namespace

bool formPreview::IsChecked(int row) const {
    const QListWidgetItem* item = lstFiles->item(row);
    return item && item->checkState() == Qt::Checked;
}

void formPreview::RunSelectedPairs() {
    SyncEngine& engine = m_host.engine();
    RunState& state = engine.state();
    PairWindow& window = m_host.pairWindow();

    // Ctrl+Run previews the checked pairs instead of running them.
    state.previewMode = m_host.desktop().CtrlHeld();
    engine.frame.InitSyncFiles();
    hide();

    const int items = lstFiles->count();
    int total = 0;
    for (int i = 0; i < items; ++i) total += IsChecked(i) ? 1 : 0;
    int count = 0;
    for (int i = 0; i < items && total > 0; ++i) {
        if (state.stopRequested) break;
        if (!IsChecked(i)) continue;
        const FolderPair* pair = StoredRow(ItemNumber(i));
        if (pair && !pair->ActionText.isEmpty()) {
            // Run with no action of its own, the pair would take the one shown before it.
            engine.log.LogError(entry::NotAnAction(ItemNumber(i), ToBytes(pair->ActionText),
                                                   ToBytes(lstFiles->item(i)->text())));
            continue;
        }
        ++count;
        window.SetBoxText(0, lstFiles->item(i)->text());
        if (pair) {
            window.SetBoxText(1, pair->Target);
            window.SetBoxText(2, pair->Exclude);
            window.SetBoxText(3, pair->Description);
            window.SetSelectedAction(pair->Action);
            window.SetUpdateByDate(pair->UpdateNewer);
            window.SetReadOnlyAllowed(pair->ReadOnly);
        }
        m_host.runView().SetText(Label::Pairs,
                                 "Pair: " + std::to_string(count) + " of " + std::to_string(total));
        engine.pairRun.DoSyncFiles();
    }

    engine.frame.FinishSyncFiles();
    state.previewMode = false;
    // A real run has closed this window through the main window by now. After a preview the
    // hidden pair manager is closed here, with its write-back, so that no edit made in it
    // before the run is lost.
    if (!m_unloaded) CloseWindow();
}

void formPreview::RunSelectedActions() {
    SyncEngine& engine = m_host.engine();
    RunState& state = engine.state();
    PairWindow& window = m_host.pairWindow();
    PairStore& store = m_host.pairStore();
    RunView& view = m_host.runView();

    state.previewMode = false;  // from here on actions change the disk
    engine.frame.InitSyncFiles();
    hide();

    const int lines = lstFiles->count();
    int total = 0;
    for (int i = 0; i < lines; ++i) total += IsChecked(i) ? 1 : 0;

    HeaderFolders folders(engine.context().fs);
    // As in a pair run, nothing below the header's two folders is reached through a link.
    FileSystem& fs = engine.context().fs;
    auto confine = [&] { fs.ConfineBelow({folders.sourceFolder(), folders.targetFolder()}, {GetPath(state.logFile)}); };
    // A Copy-Replace or Move-Replace preview lists the removal of the old target right before
    // the line that puts the source in its place: "Delete: T", then "Copy: T" / "From: S" or
    // "Move: S" / "To: T". With both checked, the two run as that one replacing action, which
    // looks at source and target again: a target the user edited since the preview (now newer)
    // or a source gone meanwhile keeps the target, as a plain run of the pair would, where the
    // Delete on its own would throw the target away on the preview's word. A read-only target
    // that may not be removed is left to the two lines as they are: the Delete says so, and the
    // copy or move takes a free name. T when the lines from `row` on are such a checked line for
    // path, else "".
    auto replacedBy = [&](int row, const std::string& path) -> std::string {
        if (row >= lines || !IsChecked(row)) return {};
        if (engine.context().inputs.ReadOnlyAllowed() == 0 && IsReadOnly(fs, path)) return {};
        const std::string first = ItemBytes(row);
        const std::string second = row + 1 < lines ? ItemBytes(row + 1) : std::string();
        const bool copy = StartsWith(first, "Copy:") && PathAfter(first, 5) == path && StartsWith(second, "From:");
        const bool move = StartsWith(first, "Move:") && StartsWith(second, "To:") && PathAfter(second, 3) == path;
        return copy || move ? path : std::string();
    };
    int count = 0;
    std::string replaced;
    for (int i = 0; i < lines && total > 0; ++i) {
        if (state.stopRequested) break;
        const int boxWidth = view.BarBoxWidth(Bar::Total);
        const int width = static_cast<int>(std::lround(double(i + 1) / lstFiles->count() * boxWidth));
        if (width != view.BarWidth(Bar::Total)) view.SetBarWidth(Bar::Total, width);

        const std::string line = ItemBytes(i);
        const bool checked = IsChecked(i);
        auto nextLine = [&] { return i + 1 < lines ? ItemBytes(i + 1) : std::string(); };
        std::string pending;
        bool copyLine = false;
        // The old target that the "Delete:" line just before this one left to this line.
        const std::string replacing = std::exchange(replaced, std::string());
        if (StartsWith(line, "Update:")) {
            pending = PathAfter(line, 7);
        } else if (StartsWith(line, "Copy:")) {
            pending = PathAfter(line, 5);
            copyLine = true;
        } else if (StartsWith(line, "Move:") || StartsWith(line, "Rename:")) {
            // A Move line moves to a free name, also one from a Move-Replace preview whose
            // "Delete:" line is unchecked; after that line checked it replaces the old target
            // (`replacedBy`). Without its "To:" line the next line would be taken for the
            // destination, whatever it says.
            const bool move = StartsWith(line, "Move:");
            const std::string to = nextLine();
            if (checked && !StartsWith(to, "To:"))
                engine.log.WriteLog(entry::Error(entry::PartnerMissing(line, entry::kTo)), false, true);
            else if (checked) {
                const std::string destination = PathAfter(to, 3);
                SyncAction action = move ? SyncAction::Move : SyncAction::Rename;
                if (move && !replacing.empty() && destination == replacing) action = SyncAction::MoveReplace;
                engine.actions.DoAction(PathAfter(line, move ? 5 : 7), destination, false, action);
            }
        } else if (StartsWith(line, "Delete:") || StartsWith(line, "Remove:")) {
            if (checked) {
                const std::string path = PathAfter(line, 7);
                replaced = replacedBy(i + 1, path);
                if (replaced.empty()) engine.actions.DoAction(path, std::string(), false, SyncAction::Delete);
            }
        } else if (StartsWith(line, "Action:")) {
            folders.SetActionLine(line);
        } else if (StartsWith(line, "Source:")) {
            folders.SetSource(HeaderText(line));
            confine();
            window.SetBoxText(0, ToQString(folders.sourceFolder()));
        } else if (StartsWith(line, "Target:")) {
            folders.SetTarget(HeaderText(line));
            confine();
            // The pair whose header this is: by the texts as it was stored (a source with a file
            // pattern is found too), else by its folders.
            int position =
                store.GetPairIndex(ToQString(folders.sourceText()), ToQString(folders.targetText()));
            if (position < 0)
                position =
                    store.GetPairIndex(ToQString(folders.sourceFolder()), ToQString(folders.targetFolder()));
            if (position >= 0) {
                window.SelectPair(position);
            } else {
                window.SetBoxText(0, ToQString(folders.sourceFolder()));
                window.SetBoxText(1, ToQString(folders.targetFolder()));
            }
        }

        if (!checked) continue;
        ++count;
        view.SetText(Label::TotalFiles, std::to_string(count) + " of " + std::to_string(total) + " Actions");
        QCoreApplication::processEvents();
        if (pending.empty()) continue;

        state.sourceFolder = folders.sourceFolder();
        state.targetFolder = folders.targetFolder();
        std::string source;
        std::string target;
        if (IsAbsolutePath(pending)) {
            target = pending;
            state.targetFolder = GetPath(pending);
        } else {
            source = folders.sourceFolder() + pending;
            target = folders.targetFolder() + pending;
        }
        const std::string from = nextLine();
        if (IsAbsolutePath(pending) && !StartsWith(from, "From:")) {
            // A full target path comes with the source on its "From:" line; without it there is
            // nothing to copy from.
            engine.log.WriteLog(entry::Error(entry::PartnerMissing(line, entry::kFrom)), false, true);
            continue;
        }
        std::string relativeSource = IsAbsolutePath(pending) ? std::string() : pending;
        if (StartsWith(from, "From:")) {
            const std::string named = PathAfter(from, 5);
            relativeSource.clear();
            if (IsAbsolutePath(named)) {
                source = named;
                state.sourceFolder = GetPath(named);
            } else {
                source = folders.sourceFolder() + named;
                relativeSource = named;
            }
        }
        if (!relativeSource.empty() && folders.NamesAnotherFile(relativeSource)) {
            engine.log.WriteLog(entry::Error(entry::SourceNoLongerAFolder(line, folders.sourceText())), false, true);
            continue;
        }
        if (!replacing.empty() && target == replacing) {
            engine.actions.DoAction(source, target, false, SyncAction::CopyReplace);
            continue;
        }
        // The action in force is that of the pair the header selected.
        const std::optional<SyncAction> action = ActionForCopyLine(ActionFromNumber(window.SelectedAction()), copyLine);
        if (!action) continue;
        // A full-path new copy of a synchronising action is a Sync's restore of a file found only
        // in the target. An item put at its name since the preview is no longer restored by a
        // run of the pair, and the update would write the target's old copy over it.
        FileInfo there;
        if (copyLine && IsAbsolutePath(pending) && IsSynchronising(*action) && fs.Lstat(target, there)) {
            engine.log.WriteLog(entry::Error(entry::TakenSinceListed(line, target)), false, true);
            continue;
        }
        engine.actions.DoAction(source, target, false, *action);
    }
    fs.ConfineBelow({}, {});

    engine.frame.FinishSyncFiles();
    state.previewMode = false;
    if (!m_unloaded) CloseWindow();
}

}  // namespace quillmar
