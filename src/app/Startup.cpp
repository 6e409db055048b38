#include "Startup.h"

#include <cstdio>

#include "FileQueries.h"
#include "PairStore.h"
#include "Path.h"
#include "SettingsStore.h"
#include "SyncEngine.h"
#include "UndoRun.h"
#include "UiText.h"
#include "Version.h"

namespace quillmar {

namespace {

bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

int SelectFirst(StartupHost& host, int column, const QString& text, bool part) {
    PairModel& pairs = host.pairStore().pairs();
    for (int p = 0; p < pairs.Count(); ++p) {
        const QString entry = pairs.Text(p, column);
        bool hit =
            part ? entry.contains(text, Qt::CaseInsensitive) : entry.compare(text, Qt::CaseInsensitive) == 0;
        if (hit) {
            host.pairWindow().SelectPair(p);
            return p;
        }
    }
    return pairs.Count();
}

// A source that is neither a number nor a folder names a stored pair by its description,
// source or target: exact texts first, then parts of them. Returns the pair made current, or
// -1 when none was found.
int SelectNamedPair(StartupHost& host, const QString& name) {
    const int columns[] = {PairModel::DescriptionColumn, PairModel::SourceColumn, PairModel::TargetColumn};
    int count = host.pairStore().pairs().Count();
    for (int column : columns)
        if (int p = SelectPairByText(host, column, name); p < count) return p;
    for (int column : columns)
        if (int p = SelectPairByPart(host, column, name); p < count) return p;
    return -1;
}

// Shows what the pair texts of the command line name. Returns the stored pair made current,
// or -1 when they name none (the boxes then show the new pair, or the pair loaded at start).
int ApplyPairTexts(StartupHost& host, std::string source, std::string target, const std::string& exclude) {
    FileSystem& fs = host.engine().context().fs;
    PairWindow& window = host.pairWindow();
    if (IsNumber(source)) {
        // Stored pairs count from 1; a number past the last pair changes nothing.
        if (source.size() <= 6) {
            int n = std::stoi(source);
            if (n >= 1 && n <= host.pairStore().pairs().Count()) {
                window.SelectPair(n - 1);
                return n - 1;
            }
        }
        return -1;
    }
    if (!FolderExists(fs, source)) return SelectNamedPair(host, FromBytes(source));
    source = AddBackslash(source);
    if (!target.empty() && FolderExists(fs, target)) target = AddBackslash(target);
    int p = host.pairStore().GetPairIndex(FromBytes(source), FromBytes(target));
    if (p >= 0) {
        window.SelectPair(p);
        return p;
    }
    // A new pair, shown but not stored until it is run or saved.
    window.SetBoxText(PairModel::SourceColumn, FromBytes(source));
    window.SetBoxText(PairModel::TargetColumn, FromBytes(target));
    window.SetBoxText(PairModel::ExcludeColumn, FromBytes(exclude));
    window.SetBoxText(PairModel::DescriptionColumn, host.GetDefaultDescription(FromBytes(source)));
    return -1;
}

void PrintError(const std::string& message) {
    const std::string line = "quillmar: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// How many run records are kept for undo ("UndoRuns", 20; 0 keeps none) and how many megabytes of old
// contents of in-place updates they may keep together ("UndoMegabytes", 1024): beyond either,
// the oldest go first. A value that is no number, or out of range, keeps the default.
void ApplyUndoLimits(StartupHost& host) {
    RunState& state = host.engine().state();
    SettingsStore& settings = host.pairStore().settings();
    bool ok = false;
    const int runs = settings.Get(kSettingsSection, QStringLiteral("UndoRuns"), QStringLiteral("20")).toInt(&ok);
    state.runsKept = ok && runs >= 0 && runs <= 1000 ? static_cast<std::size_t>(runs) : 20;
    const qlonglong megabytes =
        settings.Get(kSettingsSection, QStringLiteral("UndoMegabytes"), QStringLiteral("1024")).toLongLong(&ok);
    state.keptChunkBytes = (ok && megabytes >= 0 && megabytes <= (1ll << 30) ? static_cast<std::uint64_t>(megabytes) : 1024u)
                           << 20;
}

}  // namespace

int SelectPairByText(StartupHost& host, int column, const QString& text) {
    return SelectFirst(host, column, text, false);
}
int SelectPairByPart(StartupHost& host, int column, const QString& text) {
    return SelectFirst(host, column, text, true);
}

StartupEnd Form_Load(StartupHost& host, const CommandLine& line, const std::string& logFile) {
    PairWindow& window = host.pairWindow();
    host.engine().state().logFile = logFile;
    host.SetTitle(QStringLiteral("Quillmar %1.%2").arg(kVersionMajor).arg(kVersionMinor));
    host.pairStore().LoadList();

    int action = line.ActionSwitch();
    if (action >= 0) window.SetSelectedAction(action);

    std::string source, target, exclude;
    ParseCommandLine(line.text, source, target, exclude);
    int named = source.empty() ? -1 : ApplyPairTexts(host, source, target, exclude);

    // The switches set the boxes as the program would; they store no pair's options.
    host.SetCompareAll(line.Has("-compareall"));
    host.engine().state().allowMassRemoval = line.Has("-allow-mass-removal");
    if (line.Has("-newer"))
        window.SetUpdateByDate(1);
    else if (line.Has("-nodatecheck"))
        window.SetUpdateByDate(0);
    if (line.Has("-readonly"))
        window.SetReadOnlyAllowed(1);
    else if (line.Has("-noreadonly"))
        window.SetReadOnlyAllowed(0);

    host.SetCommandSwitches(line.switches);
    ApplyUndoLimits(host);
    if (line.Has("-undo")) {
        // "--undo --preview" lists what the undo would do; "--preview" alone names a pair.
        const bool preview = line.Has("-preview");
        if (!line.Has("-hide")) host.Show();
        std::string problem;
        SyncEngine& engine = host.engine();
        const std::string name = ChooseRunToUndo(engine.rawFs(), engine.state().logFile, line.UndoNumber(), problem);
        if (name.empty()) {
            PrintError(problem);
            return StartupEnd::NothingToUndo;
        }
        // With the window, the question says what the undo will do; --hide is the answer itself.
        if (!preview && !line.Has("-hide") &&
            !engine.context().dialogs.Ask("Undo", DescribeUndo(engine.rawFs(), engine.state().logFile, name))) {
            host.CloseWindow();
            return StartupEnd::BatchDone;
        }
        if (!UndoPastRun(engine, name, preview, problem)) PrintError(problem);
        host.CloseWindow();
        return StartupEnd::BatchDone;
    }
    if (line.IsOnePairRun()) {
        if (named < 0) {
            PrintError("no stored pair is named " + source + " (by number, description, source or target)");
            return StartupEnd::NotStarted;
        }
        if (!line.Has("-hide")) host.Show();
        // The pair runs with its own action and options, as the pairs of a batch do.
        window.SelectPair(named);
        host.RunCurrentPair(line.Has("-preview"));
        host.CloseWindow();
        return StartupEnd::BatchDone;
    }
    if (!line.IsBatch()) {
        host.Show();
        return StartupEnd::Interactive;
    }
    SettingsStore& settings = host.pairStore().settings();
    if (host.pairStore().pairs().Count() == 0) {
        // Most likely a job pointed at the wrong home: say so rather than succeed quietly. A file
        // that cannot be read has been reported already.
        if (settings.readable()) PrintError("no folder pairs are stored in " + settings.filePath().toStdString());
        return StartupEnd::NothingStored;
    }
    if (!line.Has("-hide")) host.Show();
    host.RunCommandLineBatch();
    return StartupEnd::BatchDone;
}

}  // namespace quillmar
