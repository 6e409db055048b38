// Runs arbitrary preview lists through the list window's Run command, the way a user runs the
// checked lines of a preview: the real window and the real engine, over a file system held in
// memory, so no line can reach the disk. Input: the list's lines separated by CR LF (as the log
// splits entries); a line beginning with "!" is unchecked (without the "!"), every other line is
// checked. Before the run the memory tree holds two stored pairs' folders with a few files.
#include <QApplication>
#include <QListWidget>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Desktop.h"
#include "Fakes.h"
#include "ListWindowHost.h"
#include "MemoryFileSystem.h"
#include "PairModel.h"
#include "PairStore.h"
#include "PairWindow.h"
#include "SettingsStore.h"
#include "SyncAction.h"
#include "SyncEngine.h"
#include "formPreview.h"

namespace quillmar::fuzz {
namespace {

class NoDesktop final : public Desktop {
public:
    void OpenPath(const std::string&) override {}
    void OpenUrl(const QString&) override {}
    bool CtrlHeld() override { return false; }
};

// The main window's boxes and choices, for the pair store and for the engine alike.
class Window final : public PairWindow, public PairInputs {
public:
    PairModel* pairs = nullptr;
    QString boxes[4];
    int action = 0, updateByDate = 1, readOnly = 0, selected = -1;

    QString BoxText(int box) const override { return boxes[box]; }
    void SetBoxText(int box, const QString& text) override { boxes[box] = text; }
    int SelectedAction() const override { return action; }
    void SetSelectedAction(int value) override {
        if (IsValidAction(value)) action = value;
    }
    int UpdateByDate() const override { return updateByDate; }
    void SetUpdateByDate(int state) override { updateByDate = state; }
    int ReadOnlyAllowed() const override { return readOnly; }
    void SetReadOnlyAllowed(int state) override { readOnly = state; }
    int SelectedPair() const override { return selected; }
    void SelectPair(int position) override {
        selected = position >= 0 && position < pairs->Count() ? position : -1;
        if (selected < 0) return;
        for (int box = 0; box < 4; ++box) boxes[box] = pairs->Text(selected, box);
        SetSelectedAction(pairs->Action(selected));
    }

    std::string SourceText() override { return boxes[0].toStdString(); }
    std::string TargetText() override { return boxes[1].toStdString(); }
    std::string ExcludeText() override { return boxes[2].toStdString(); }
    std::string DescriptionText() override { return boxes[3].toStdString(); }
    std::optional<SyncAction> SelectedSyncAction() override { return ActionFromNumber(action); }
    int UpdateByDate() override { return updateByDate; }
    int ReadOnlyAllowed() override { return readOnly; }
    void StorePair(const std::string&, const std::string&, const std::string&, const std::string&) override {}
};

class NoPreviewHost final : public PreviewHost {
public:
    void CreatePreviewList() override {}
    PreviewList* CurrentPreviewList() override { return nullptr; }
    void ShowPreviewListModal() override {}
    void ClosePreviewList() override {}
};

struct World {
    SettingsStore settings;
    PairModel pairs;
    Window window;
    PairStore store{settings, pairs, window};
    World(const QString& settingsFile) : settings(settingsFile) {
        window.pairs = &pairs;
        pairs.Append("/s/", "/t/", "", "Publish s", static_cast<int>(SyncAction::Publish));
        pairs.Append("/s/sub/", "/t/sub/", "", "Move sub", static_cast<int>(SyncAction::MoveReplace));
        pairs.Append("/s/a", "/t/b", "", "Copy one", static_cast<int>(SyncAction::CopyReplace));
        pairs.Append("/t/", "", "", "Delete t", static_cast<int>(SyncAction::Delete));
    }
};

World* g_world = nullptr;

class Host final : public ListWindowHost {
public:
    explicit Host(SyncEngine& engine) : m_engine(engine) {}
    PairWindow& pairWindow() override { return g_world->window; }
    PairStore& pairStore() override { return g_world->store; }
    SyncEngine& engine() override { return m_engine; }
    Dialogs& dialogs() override { return m_dialogs; }
    RunView& runView() override { return m_view; }
    Desktop& desktop() override { return m_desktop; }
    QStringList actionNames() const override {
        QStringList names;
        for (const char* name : kActionNames) names << QString::fromLatin1(name);
        return names;
    }
    QWidget* ownerWidget() override { return nullptr; }
    QString creditsAddress() const override { return {}; }

private:
    SyncEngine& m_engine;
    test::ScriptedDialogs m_dialogs;
    test::RecordingRunView m_view;
    NoDesktop m_desktop;
};

void FillTree(MemoryFileSystem& fs) {
    fs.AddFolder("/s");
    fs.AddFolder("/s/sub");
    fs.AddFolder("/t");
    fs.AddFolder("/t/sub");
    fs.AddFolder("/state");
    fs.AddFile("/s/a", "alpha", 1700000100);
    fs.AddFile("/s/b", std::string(120000, 'b'), 1700000100);
    fs.AddFile("/s/sub/c", "gamma");
    fs.AddFile("/s/sub/-x\n\xff", "odd name");
    fs.AddLink("/s/l", "a");
    fs.AddFile("/t/a", "alphA", 1700000200);
    fs.AddFile("/t/b", std::string(51200, 'b') + "tail", 1700000000);
    fs.AddFile("/t/sub/c", "gamma");
    fs.AddFile("/t/only", "target only");
}

}  // namespace
}  // namespace quillmar::fuzz

using namespace quillmar;
using namespace quillmar::fuzz;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char folder[] = "/tmp/quillmar-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    setenv("XDG_RUNTIME_DIR", folder, 1);
    static QApplication app(*argc, *argv);
    g_world = new World(QString::fromUtf8(folder) + "/Quillmar.conf");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (std::count(input.begin(), input.end(), '\n') > 200) return -1;  // long lists add nothing

    MemoryFileSystem fs;
    FillTree(fs);
    MemoryTrash trash(fs);
    test::FakeClock clock;
    clock.autoAdvanceMs = 7;
    test::RecordingRunView view;
    test::ScriptedDialogs dialogs;
    test::CountingPump pump;
    NoPreviewHost previewHost;
    g_world->window.action = 0;
    g_world->window.selected = -1;
    SyncEngine engine(SyncContext{fs, trash, clock, view, dialogs, pump, g_world->window, previewHost});
    engine.state().logFile = "/state/Quillmar.log";
    engine.state().title = "Quillmar 0.1";

    Host host(engine);
    {
        formPreview form(host);
        form.SetPreviewMode(true);
        std::size_t at = 0;
        for (;;) {
            std::size_t end = input.find("\r\n", at);
            std::string_view line =
                input.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            bool checked = !(line.size() && line[0] == '!');
            if (!checked) line.remove_prefix(1);
            form.AddLine(std::string(line), checked);
            if (end == std::string_view::npos) break;
            at = end + 2;
        }
        form.btnRun_Click();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // QUILLMAR_FUZZ_VERBOSE=1 shows what a run did: its log and what went to the trash.
    if (std::getenv("QUILLMAR_FUZZ_VERBOSE")) {
        if (MemoryFileSystem::Node* log = fs.Find("/state/Quillmar.log"))
            std::fprintf(stderr, "%s", log->data.c_str());
        for (const std::string& path : trash.trashed) std::fprintf(stderr, "trashed %s\n", path.c_str());
    }
    return 0;
}
