// The run display of a run without a window: keeps what the run shows, and on a terminal draws
// one progress line on standard error that rewrites itself.
#pragma once

#include <map>
#include <string>

#include "Clock.h"
#include "RunView.h"

namespace quillmar {

class HeadlessRunView final : public RunView {
public:
    // Draws on standard error when it is a terminal (isatty), else draws nothing.
    explicit HeadlessRunView(Clock& clock);
    // Draws on fd when `terminal` is set; `columns` limits the line (0: ask the terminal, else 80).
    // With `summary`, the run's summary stays behind as one plain line when the run ends (also
    // on a terminal that gets no progress line).
    HeadlessRunView(Clock& clock, int fd, bool terminal, int columns = 0, bool summary = false);
    ~HeadlessRunView() override;

    HeadlessRunView(const HeadlessRunView&) = delete;
    HeadlessRunView& operator=(const HeadlessRunView&) = delete;

    void SetText(Label label, const std::string& text) override;
    std::string Text(Label label) override;
    void SetVisible(Label label, bool visible) override;
    void Repaint(Label label) override;
    int BarWidth(Bar bar) override;
    int BarBoxWidth(Bar bar) override;
    void SetBarWidth(Bar bar, int width) override;
    void SetRunCaption(const std::string& caption) override;
    void EnableControls(bool enabled) override;
    void SetCopyingLink(bool link) override;
    void SetElapsedTimer(bool running) override;
    void ClearLabels() override;
    void FocusSource() override {}
    bool WantsByteTotals() override { return m_terminal; }
    void SetByteTotals(double done, double total) override;
    void RunSummary(const std::string& text) override;

    bool Visible(Label label) const;
    bool ControlsEnabled() const { return m_controlsEnabled; }
    const std::string& RunCaption() const { return m_runCaption; }

    /// "Pair: 1 of 2  42%  3 of 10 Files  12.5MB/s  Written: 1.5KB  Skipped: 0 bytes  1 Mins 1 Secs
    /// Remaining  Copying: a.txt": the line as it would be drawn now, before it is cut to the
    /// terminal's width. The share is of the pair's bytes once the run gives them (else of its
    /// files); the rate and the time remaining are the pair's, from its second second on.
    std::string ProgressLine() const;
    /// Removes the drawn line, so that other output starts at the beginning of a line.
    void EraseLine();

private:
    void Changed(bool force = false);
    void Draw();
    void Write(const std::string& bytes);

    Clock& m_clock;
    int m_fd;
    bool m_terminal;
    int m_columns;
    bool m_drawn = false;      // a progress line stands on the terminal
    bool m_everDrawn = false;  // the first change draws at once
    bool m_summary = false;
    bool m_runEnded = false;  // a run ended and its summary is still to come
    std::uint64_t m_lastDraw = 0;
    std::string m_summaryText;  // the run's closing line
    double m_bytesDone = 0;
    double m_bytesTotal = 0;
    double m_rateFromBytes = 0;      // done bytes when the pair's clock started
    std::uint64_t m_rateFromMs = 0;  // when it started

    std::map<Label, std::string> m_texts;
    std::map<Label, bool> m_visible;
    std::map<Bar, int> m_bars;
    std::string m_runCaption = "Run >";
    bool m_controlsEnabled = true;
};

}  // namespace quillmar
