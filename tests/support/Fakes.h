// Test doubles for the engine's interfaces: an injected clock, a view that records what a run
// shows, scripted dialogs, the main window's inputs, preview lists and a trash folder.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "Dialogs.h"
#include "EventPump.h"
#include "FileSystem.h"
#include "PairInputs.h"
#include "PreviewList.h"
#include "RunView.h"
#include "Trash.h"

namespace quillmar::test {

class FakeClock final : public Clock {
public:
    std::uint64_t tick = 1000;
    std::int64_t now = 1700000000;
    // Added to tick on every TickMs() call, so display refreshes happen in tests.
    std::uint64_t autoAdvanceMs = 0;
    std::uint64_t TickMs() override {
        std::uint64_t t = tick;
        tick += autoAdvanceMs;
        return t;
    }
    std::int64_t Now() override { return now; }
};

class RecordingRunView final : public RunView {
public:
    std::map<Label, std::string> texts;
    std::map<Label, bool> visible;
    std::map<Bar, int> bars;
    int barBoxWidth = 475;
    // Every text ever written to a label, in order.
    std::map<Label, std::vector<std::string>> history;
    std::map<Bar, std::vector<int>> barHistory;
    std::string runCaption = "Run >";
    bool controlsEnabled = true;
    bool copyingLink = false;
    bool timerRunning = false;
    int clearLabelsCalls = 0;
    int focusSourceCalls = 0;

    void SetText(Label label, const std::string& text) override {
        texts[label] = text;
        history[label].push_back(text);
    }
    std::string Text(Label label) override { return texts[label]; }
    void SetVisible(Label label, bool v) override { visible[label] = v; }
    void Repaint(Label) override {}
    int BarWidth(Bar bar) override { return bars[bar]; }
    int BarBoxWidth(Bar) override { return barBoxWidth; }
    void SetBarWidth(Bar bar, int width) override {
        bars[bar] = width;
        barHistory[bar].push_back(width);
    }
    void SetRunCaption(const std::string& caption) override { runCaption = caption; }
    void EnableControls(bool enabled) override { controlsEnabled = enabled; }
    void SetCopyingLink(bool link) override { copyingLink = link; }
    void SetElapsedTimer(bool running) override { timerRunning = running; }
    void ClearLabels() override {
        ++clearLabelsCalls;
        bars[Bar::Total] = bars[Bar::Progress] = 0;
        for (Label l : {Label::TotalFiles, Label::Progress, Label::Status, Label::Copying, Label::TimeRemaining,
                        Label::Pairs, Label::Elapsed})
            texts[l].clear();
        if (controlsEnabled) texts[Label::Skip].clear(), texts[Label::Write].clear();
    }
    void FocusSource() override { ++focusSourceCalls; }
    struct Finished {
        std::string summary;
        long long seconds;
        int errors;
    };
    std::vector<Finished> finished;
    void RunFinished(const std::string& summary, long long seconds, int errors) override {
        finished.push_back({summary, seconds, errors});
    }
};

class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        MessageIcon icon;
        std::string title, text;
    };
    std::vector<Shown> messages;
    std::vector<std::string> questions;
    std::deque<bool> answers;            // next answers to Ask; No when empty
    std::deque<std::string> folderPicks;  // next answers to BrowseForFolder; "" when empty
    std::deque<std::string> filePicks;
    std::vector<std::string> browseInitials;
    // What each picker was asked with: "title" for folders, "filter|title" for files.
    std::vector<std::string> browseRequests;

    void Message(MessageIcon icon, const std::string& title, const std::string& text) override {
        messages.push_back({icon, title, text});
    }
    bool Ask(const std::string&, const std::string& text) override {
        questions.push_back(text);
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string BrowseForFolder(const std::string& title, const std::string& initial) override {
        browseInitials.push_back(initial);
        browseRequests.push_back(title);
        return Pop(folderPicks);
    }
    std::string BrowseForFile(const std::string& filter, const std::string& title,
                              const std::string& initial) override {
        browseInitials.push_back(initial);
        browseRequests.push_back(filter + "|" + title);
        return Pop(filePicks);
    }

private:
    static std::string Pop(std::deque<std::string>& q) {
        if (q.empty()) return {};
        std::string s = q.front();
        q.pop_front();
        return s;
    }
};

class FakePairInputs final : public PairInputs {
public:
    std::string source, target, exclude, description;
    int action = 0;
    int updateByDate = 1;
    int readOnly = 0;
    struct Stored {
        std::string source, target, exclude, description;
    };
    std::vector<Stored> stored;

    std::string SourceText() override { return source; }
    std::string TargetText() override { return target; }
    std::string ExcludeText() override { return exclude; }
    std::string DescriptionText() override { return description; }
    std::optional<SyncAction> SelectedSyncAction() override { return ActionFromNumber(action); }
    int UpdateByDate() override { return updateByDate; }
    int ReadOnlyAllowed() override { return readOnly; }
    void StorePair(const std::string& s, const std::string& t, const std::string& e, const std::string& d) override {
        stored.push_back({s, t, e, d});
    }
};

class RecordingPreviewList final : public PreviewList {
public:
    struct Line {
        std::string text;
        bool checked;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> lines;
    bool previewMode = false;
    std::string title;
    bool closed = false;
    void SetPreviewMode(bool p) override { previewMode = p; }
    void AddLine(const std::string& text, bool checked) override { lines.push_back({text, checked}); }
    void SetTitle(const std::string& t) override { title = t; }
};

class RecordingPreviewHost final : public PreviewHost {
public:
    std::vector<std::unique_ptr<RecordingPreviewList>> created;  // every list ever made
    RecordingPreviewList* current = nullptr;
    int shownModal = 0;
    // Runs while the list is "shown modally" (a nested run started from it, say).
    std::function<void()> onShowModal;

    void CreatePreviewList() override {
        created.push_back(std::make_unique<RecordingPreviewList>());
        current = created.back().get();
    }
    PreviewList* CurrentPreviewList() override { return current; }
    void ShowPreviewListModal() override {
        ++shownModal;
        if (onShowModal) onShowModal();
    }
    void ClosePreviewList() override {
        if (current) current->closed = true;
        current = nullptr;
    }
};

class CountingPump final : public EventPump {
public:
    int pumps = 0;
    std::function<void()> onPump;
    void PumpEvents() override {
        ++pumps;
        if (onPump) onPump();
    }
};

// Moves trashed items into one folder (numbered to keep names apart) and remembers them.
class FolderTrash final : public Trash {
public:
    FolderTrash(FileSystem& fs, std::string folder) : m_fs(fs), m_folder(std::move(folder)) {}
    std::vector<std::string> trashed;  // original paths
    // The outcome every move reports; a test sets DeletedForGood for a mount without a trash.
    TrashOutcome outcome = TrashOutcome::Trashed;
    using Trash::MoveToTrash;
    FsStatus MoveToTrash(const Path& path, const Path& originalPath, TrashOutcome& outcome) override;

    // Set, workers may prepare moves: a preparation only counts itself (prepared, and used or
    // dropped), and a move with one moves as any other.
    bool preparesAhead = false;
    std::atomic<int> prepared{0}, used{0}, dropped{0};
    bool PreparesAhead() const override { return preparesAhead; }
    std::unique_ptr<TrashPreparation> Prepare(const Path& path, const FileInfo& item) override;
    FsStatus MovePrepared(const Path& path, const FileInfo& item,
                          std::unique_ptr<TrashPreparation> preparation, TrashOutcome& outcome) override;

private:
    FileSystem& m_fs;
    std::string m_folder;
};

}  // namespace quillmar::test
