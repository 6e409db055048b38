// Running whole pairs through an EngineFixture the way the main window's Run and Preview
// buttons do, and reading back what the run wrote.
#pragma once

#include <string>
#include <vector>

#include "ActionLog.h"
#include "EngineFixture.h"
#include "SyncAction.h"

namespace quillmar::test {

using PreviewLines = std::vector<RecordingPreviewList::Line>;

// One pair in a run frame of its own (InitSyncFiles, DoSyncFiles, FinishSyncFiles); returns the
// preview list's lines, none for a real run.
inline PreviewLines RunPair(EngineFixture& f, SyncAction action, const std::string& source,
                            const std::string& target, bool preview, const std::string& exclude = "") {
    f.inputs.source = source;
    f.inputs.target = target;
    f.inputs.exclude = exclude;
    f.inputs.action = static_cast<int>(action);
    f.state().previewMode = preview;
    std::size_t lists = f.preview.created.size();
    f.engine->frame.InitSyncFiles();
    f.engine->pairRun.DoSyncFiles();
    f.engine->frame.FinishSyncFiles();
    f.state().previewMode = false;
    if (!preview || f.preview.created.size() == lists) return {};
    return f.preview.created.back()->lines;
}

// The checked lines of a preview list, in order.
inline std::vector<std::string> CheckedLines(const PreviewLines& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (line.checked) out.push_back(line.text);
    }
    return out;
}

// The lines of the log, split at CR LF (a name's own LF or CR stays inside its line).
inline std::vector<std::string> LogLines(const EngineFixture& f) { return SplitText(f.Log(), "\r\n"); }

// The log's lines that report a failure ("Error: ", "... Failed: ").
inline std::vector<std::string> FailureLines(const EngineFixture& f) {
    std::vector<std::string> out;
    for (const std::string& line : LogLines(f)) {
        if (line.starts_with("Error: ") || line.find(" Failed: ") != std::string::npos) out.push_back(line);
    }
    return out;
}

}  // namespace quillmar::test
