#include "Startup.h"

#include "FileQueries.h"
#include "Path.h"
#include "Version.h"
#include "formSync.h"

namespace quillmar {

namespace {

QString FromBytes(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

int SelectFirst(formSync& window, int column, const QString& text, bool part) {
    PairModel& pairs = window.pairs();
    for (int p = 0; p < pairs.Count(); ++p) {
        const QString entry = pairs.Text(p, column);
        bool hit =
            part ? entry.contains(text, Qt::CaseInsensitive) : entry.compare(text, Qt::CaseInsensitive) == 0;
        if (hit) {
            window.SelectPair(p);
            return p;
        }
    }
    return pairs.Count();
}

// A source that is neither a number nor a folder names a stored pair by its description,
// source or target: exact texts first, then parts of them.
void SelectNamedPair(formSync& window, const QString& name) {
    const int columns[] = {PairModel::DescriptionColumn, PairModel::SourceColumn, PairModel::TargetColumn};
    int count = window.pairs().Count();
    for (int column : columns)
        if (SelectPairByText(window, column, name) < count) return;
    for (int column : columns)
        if (SelectPairByPart(window, column, name) < count) return;
}

void ApplyPairTexts(formSync& window, std::string source, std::string target, const std::string& exclude) {
    FileSystem& fs = window.engine().context().fs;
    if (IsNumber(source)) {
        // Stored pairs count from 1; a number past the last pair changes nothing.
        if (source.size() <= 6) {
            int n = std::stoi(source);
            if (n >= 1 && n <= window.pairs().Count()) window.SelectPair(n - 1);
        }
        return;
    }
    if (!FolderExists(fs, source)) {
        SelectNamedPair(window, FromBytes(source));
        return;
    }
    source = AddBackslash(source);
    if (!target.empty() && FolderExists(fs, target)) target = AddBackslash(target);
    int p = window.pairStore().GetPairIndex(FromBytes(source), FromBytes(target));
    if (p >= 0) {
        window.SelectPair(p);
        return;
    }
    // A new pair, shown but not stored until it is run or saved.
    window.SetBoxText(PairModel::SourceColumn, FromBytes(source));
    window.SetBoxText(PairModel::TargetColumn, FromBytes(target));
    window.SetBoxText(PairModel::ExcludeColumn, FromBytes(exclude));
    window.SetBoxText(PairModel::DescriptionColumn, window.GetDefaultDescription(FromBytes(source)));
}

}  // namespace

int SelectPairByText(formSync& window, int column, const QString& text) {
    return SelectFirst(window, column, text, false);
}
int SelectPairByPart(formSync& window, int column, const QString& text) {
    return SelectFirst(window, column, text, true);
}

StartupEnd Form_Load(formSync& window, const CommandLine& line, const std::string& logFile) {
    window.SetLogFile(logFile);
    window.SetTitle(QStringLiteral("Quillmar %1.%2").arg(kVersionMajor).arg(kVersionMinor));
    window.pairStore().LoadList();

    int action = line.ActionSwitch();
    if (action >= 0) window.SetSelectedAction(action);

    std::string source, target, exclude;
    ParseCommandLine(line.text, source, target, exclude);
    if (!source.empty()) ApplyPairTexts(window, source, target, exclude);

    // The switches set the boxes as the program would; they store no pair's options.
    window.SetCompareAll(line.Has("-compareall"));
    if (line.Has("-newer"))
        window.SetUpdateByDate(1);
    else if (line.Has("-nodatecheck"))
        window.SetUpdateByDate(0);
    if (line.Has("-readonly"))
        window.SetReadOnlyAllowed(1);
    else if (line.Has("-noreadonly"))
        window.SetReadOnlyAllowed(0);

    window.SetCommandSwitches(line.switches);
    if (!line.IsBatch()) {
        window.show();
        return StartupEnd::Interactive;
    }
    if (!line.Has("-hide")) window.show();
    window.RunPairs(0);
    return StartupEnd::BatchDone;
}

}  // namespace quillmar
