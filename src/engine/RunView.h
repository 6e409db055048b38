// The main window as a run sees it: labels and bars by role, and the few window-wide switches
// of the run frame. The Qt main window, the headless command-line view and the tests' recording
// view implement it.
#pragma once

#include <string>

namespace quillmar {

enum class Label {
    Copying,        // lblCopying: "Retrieving file list...", the current file, the run's summary
    Status,         // lblStatus: pass status, "Size: ..." while copying
    Progress,       // lblProgress: percentage of one file copy
    TimeRemaining,  // lblTimeRemaining
    Write,          // lblWrite: FormatSize(WrittenBytes)
    Skip,           // lblSkip: FormatSize(SkippedBytes)
    TotalFiles,     // lblTotalFiles: "i of n Files"
    Pairs,          // lblPairs: "Pair: n of total"
    Elapsed,        // lblElapsed
};

enum class Bar {
    Total,     // shpTotal inside shpTotalBox
    Progress,  // shpProgress inside shpProgressBox
};

class RunView {
public:
    virtual ~RunView() = default;

    virtual void SetText(Label label, const std::string& text) = 0;
    virtual std::string Text(Label label) = 0;
    virtual void SetVisible(Label label, bool visible) = 0;
    // Draws the label at once, without waiting for the next event pump.
    virtual void Repaint(Label label) = 0;

    virtual int BarWidth(Bar bar) = 0;
    virtual int BarBoxWidth(Bar bar) = 0;
    virtual void SetBarWidth(Bar bar, int width) = 0;

    // Run frame switches.
    virtual void SetRunCaption(const std::string& caption) = 0;  // "Stop" / "Run >"
    // Switches the inputs on or off; the Run button stays enabled. Also underlines lblCopying
    // and makes Run the default button when enabling, shows the busy pointer when disabling.
    virtual void EnableControls(bool enabled) = 0;
    // lblCopying as a link (blue, hand pointer) or as plain text.
    virtual void SetCopyingLink(bool link) = 0;
    // Starts or stops the 1000 ms elapsed-time tick.
    virtual void SetElapsedTimer(bool running) = 0;
    // Empties the progress labels and bars (and the counters when the window is idle).
    virtual void ClearLabels() = 0;
    virtual void FocusSource() = 0;

    // For a view that shows a share of bytes and a rate: the bytes of the pair's listed source
    // files, and how many of them the run has dealt with (written or found equal) so far. The
    // run adds the sizes up only when the view asks for them.
    virtual bool WantsByteTotals() { return false; }
    virtual void SetByteTotals(double done, double total) {
        (void)done;
        (void)total;
    }
    // The run's closing line, as the log has it ("Done.  1.5KB written in 1 File, ...").
    virtual void RunSummary(const std::string& text) { (void)text; }
    // A real run has ended: its summary, how many seconds it took, how many errors it logged.
    // The window may tell the desktop, when nobody was watching it.
    virtual void RunFinished(const std::string& /*summary*/, long long /*seconds*/, int /*errors*/) {}
};

}  // namespace quillmar
