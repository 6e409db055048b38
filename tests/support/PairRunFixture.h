// An engine over a temporary folder that runs one pair at a time inside a run frame, as the
// Run and Preview buttons do, with helpers that spell out the log a run should leave.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "SyncAction.h"

namespace quillmar::test {

// FakeClock's Now() under TZ=UTC and LC_ALL=C (set by the test runner).
inline const std::string kFakeNow = "11/14/23 22:13:20";

struct PairRunFixture : EngineFixture {
    PairRunFixture() = default;
    explicit PairRunFixture(const std::string& parent) : EngineFixture(parent) {}
    const std::string root = tmp.path();  // ends with "/"

    // Boxes as typed; the action by its number.
    void SetPair(SyncAction action, const std::string& source, const std::string& target,
                 const std::string& exclude = "", const std::string& description = "") {
        inputs.action = static_cast<int>(action);
        inputs.source = source;
        inputs.target = target;
        inputs.exclude = exclude;
        inputs.description = description;
    }
    // InitSyncFiles, DoSyncFiles, FinishSyncFiles, with PreviewMode set around them.
    void Run(bool preview = false) {
        state().previewMode = preview;
        engine->frame.InitSyncFiles();
        engine->pairRun.DoSyncFiles();
        engine->frame.FinishSyncFiles();
        state().previewMode = false;
    }
    void Run(SyncAction action, const std::string& source, const std::string& target, bool preview = false,
             const std::string& exclude = "") {
        SetPair(action, source, target, exclude);
        Run(preview);
    }
    // The whole test folder without the log's folder.
    std::map<std::string, std::string> TreeWithoutLog() const {
        std::map<std::string, std::string> tree = ReadTree(root);
        std::erase_if(tree, [](const auto& item) { return item.first.rfind("state/", 0) == 0; });
        return tree;
    }
    // True when the label ever showed the text during the run.
    bool Showed(Label label, const std::string& text) {
        const std::vector<std::string>& shown = view.history[label];
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }
    // The lines of the run's preview list that are checked.
    std::vector<std::string> CheckedLines() const {
        std::vector<std::string> out;
        if (preview.created.empty()) return out;
        for (const auto& line : preview.created.back()->lines)
            if (line.checked) out.push_back(line.text);
        return out;
    }
};

// The whole log of a one-pair run: the start line, the pair header, the entries (each one
// followed by CR LF), and the closing line whose middle part is `done` ("0 bytes written in 0
// Files, 0 Files deleted.").
inline std::string RunLog(SyncAction action, const std::string& source, const std::string& target,
                          const std::vector<std::string>& entries, const std::string& done,
                          const std::string& exclude = "", const std::string& description = "") {
    std::string log = "Quillmar 0.1 - Started at " + kFakeNow + "\r\n\r\n";
    log += "\r\nAction: " + ActionName(static_cast<int>(action)) + " " + description +
           "\r\nSource: " + source + "\r\n";
    if (!target.empty()) log += "Target: " + target + "\r\n";
    if (!exclude.empty()) log += "Exclude: " + exclude + "\r\n";
    log += "\r\n";
    for (const std::string& e : entries) log += e + "\r\n";
    log += "\r\nDone.  " + done + " " + kFakeNow + "\r\n\r\n";
    return log;
}

// "first\r\nsecond"
inline std::string Two(const std::string& first, const std::string& second) {
    return first + "\r\n" + second;
}

using Tree = std::map<std::string, std::string>;

}  // namespace quillmar::test
