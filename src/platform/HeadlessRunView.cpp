#include "HeadlessRunView.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "FileActions.h"
#include "FileQueries.h"

namespace quillmar {
namespace {

constexpr std::uint64_t kDrawIntervalMs = 100;
constexpr int kBoxWidth = 1000;
constexpr int kDefaultColumns = 80;

// The line must stay one terminal line: control bytes (a newline in a file name) become "?",
// and it is cut at `columns` characters, counting UTF-8 sequences as one.
std::string FitLine(const std::string& text, int columns) {
    std::string out;
    int shown = 0;
    for (unsigned char c : text) {
        bool continuation = (c & 0xC0) == 0x80;
        if (!continuation) {
            if (shown >= columns) break;
            ++shown;
        }
        out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
    return out;
}

// Visible characters of a UTF-8 text.
int Columns(const std::string& text) {
    int n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// The first `count` visible characters of a UTF-8 text, and the last ones.
std::string Head(const std::string& text, int count) {
    std::size_t at = 0;
    for (int seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (seen++ == count) break;
    }
    return text.substr(0, at);
}
std::string Tail(const std::string& text, int count) {
    std::size_t at = text.size();
    for (int seen = 0; at > 0 && seen < count;) {
        --at;
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++seen;
    }
    return text.substr(at);
}

int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

}  // namespace

// A terminal that cannot move the cursor back ("dumb") gets no self-rewriting line.
HeadlessRunView::HeadlessRunView(Clock& clock)
    : HeadlessRunView(clock, STDERR_FILENO,
                      ::isatty(STDERR_FILENO) == 1 && std::string_view(std::getenv("TERM") ? std::getenv("TERM") : "") != "dumb",
                      0, ::isatty(STDERR_FILENO) == 1) {}

HeadlessRunView::HeadlessRunView(Clock& clock, int fd, bool terminal, int columns, bool summary)
    : m_clock(clock), m_fd(fd), m_terminal(terminal), m_columns(columns), m_summary(summary) {}

HeadlessRunView::~HeadlessRunView() { EraseLine(); }

void HeadlessRunView::SetText(Label label, const std::string& text) {
    m_texts[label] = text;
    if (label == Label::Copying && m_runEnded) {
        // The window's summary comes last; the plain line left behind is the run's closing line.
        m_runEnded = false;
        const std::string& summary = m_summaryText.empty() ? text : m_summaryText;
        if (m_summary && !summary.empty()) Write(FitLine(summary, 1 << 20) + "\n");
        m_summaryText.clear();
    }
    if (label != Label::Elapsed && label != Label::Progress && label != Label::TimeRemaining) Changed();
}

std::string HeadlessRunView::Text(Label label) {
    auto it = m_texts.find(label);
    return it == m_texts.end() ? std::string() : it->second;
}

void HeadlessRunView::SetVisible(Label label, bool visible) {
    m_visible[label] = visible;
    if (label == Label::Copying) Changed();
}

bool HeadlessRunView::Visible(Label label) const {
    auto it = m_visible.find(label);
    return it != m_visible.end() && it->second;
}

void HeadlessRunView::Repaint(Label) { Changed(true); }

int HeadlessRunView::BarWidth(Bar bar) {
    auto it = m_bars.find(bar);
    return it == m_bars.end() ? 0 : it->second;
}

int HeadlessRunView::BarBoxWidth(Bar) { return kBoxWidth; }

void HeadlessRunView::SetBarWidth(Bar bar, int width) {
    m_bars[bar] = width;
    Changed();
}

void HeadlessRunView::SetByteTotals(double done, double total) {
    // A new pair (another total) or a count that went back starts the rate afresh.
    if (total != m_bytesTotal || done < m_bytesDone) {
        m_rateFromBytes = done;
        m_rateFromMs = m_clock.TickMs();
    }
    m_bytesDone = done;
    m_bytesTotal = total;
    Changed();
}

void HeadlessRunView::RunSummary(const std::string& text) { m_summaryText = text; }

void HeadlessRunView::SetRunCaption(const std::string& caption) { m_runCaption = caption; }

void HeadlessRunView::EnableControls(bool enabled) {
    m_runEnded = enabled && !m_controlsEnabled;
    m_controlsEnabled = enabled;
    // The run is over: what follows (the summary, messages) starts on a clean line.
    if (enabled) EraseLine();
}

void HeadlessRunView::SetCopyingLink(bool) {}

void HeadlessRunView::SetElapsedTimer(bool) {}

void HeadlessRunView::ClearLabels() {
    m_bars[Bar::Total] = m_bars[Bar::Progress] = 0;
    for (Label l : {Label::TotalFiles, Label::Progress, Label::Status, Label::Copying, Label::TimeRemaining,
                    Label::Pairs, Label::Elapsed})
        m_texts[l].clear();
    m_bytesDone = m_bytesTotal = 0;
    // Between the pairs of a batch the byte totals stay.
    if (m_controlsEnabled) m_texts[Label::Skip].clear(), m_texts[Label::Write].clear();
}

std::string HeadlessRunView::ProgressLine() const {
    auto text = [this](Label l) {
        auto it = m_texts.find(l);
        return it == m_texts.end() ? std::string() : it->second;
    };
    std::string line;
    auto add = [&line](const std::string& part) {
        if (part.empty()) return;
        if (!line.empty()) line += "  ";
        line += part;
    };
    add(text(Label::Pairs));
    // The share of the pair's bytes dealt with; before the run gives them, the share of its
    // files done, as the main window's overall bar shows it.
    auto total = m_bars.find(Bar::Total);
    if (m_bytesTotal > 0)
        add(std::to_string(static_cast<int>(std::min(100.0, m_bytesDone * 100 / m_bytesTotal))) + "%");
    else if (total != m_bars.end() && total->second > 0)
        add(std::to_string(total->second * 100 / kBoxWidth) + "%");
    add(text(Label::TotalFiles));
    double rate = 0;
    const double seconds = static_cast<double>(m_clock.TickMs() - m_rateFromMs) / 1000;
    if (m_bytesTotal > 0 && seconds >= 1) rate = (m_bytesDone - m_rateFromBytes) / seconds;
    if (rate > 0) add(FormatSize(rate) + "/s");
    std::string written = text(Label::Write);
    std::string skipped = text(Label::Skip);
    add("Written: " + (written.empty() ? FormatSize(0) : written));
    add("Skipped: " + (skipped.empty() ? FormatSize(0) : skipped));
    if (rate > 0 && m_bytesDone < m_bytesTotal)
        add(TimeRemainingText((m_bytesTotal - m_bytesDone) / rate));
    else
        add(text(Label::TimeRemaining));
    if (Visible(Label::Copying)) add(text(Label::Copying));
    return line;
}

void HeadlessRunView::Changed(bool force) {
    if (!m_terminal || m_controlsEnabled) return;  // draws only while a run is on
    std::uint64_t now = m_clock.TickMs();
    if (!force && m_everDrawn && now - m_lastDraw < kDrawIntervalMs) return;
    m_everDrawn = true;
    m_lastDraw = now;
    Draw();
}

void HeadlessRunView::Draw() {
    int columns = m_columns > 0 ? m_columns : TerminalColumns(m_fd);
    // One column short of the width, so the cursor never wraps to a new line. A line too long
    // loses the middle of its last part, the file's name, whose end says the most.
    std::string line = FitLine(ProgressLine(), 1 << 20);
    const int room = columns - 1;
    if (Columns(line) > room && Visible(Label::Copying)) {
        const std::string copying = FitLine(Text(Label::Copying), 1 << 20);
        const std::string head = line.substr(0, line.size() - copying.size());
        const int left = room - Columns(head) - 3;
        if (left >= 8) line = head + Head(copying, left / 2) + "..." + Tail(copying, left - left / 2);
    }
    Write("\r" + FitLine(line, room) + "\x1b[K");
    m_drawn = true;
}

void HeadlessRunView::EraseLine() {
    if (!m_drawn) return;
    Write("\r\x1b[K");
    m_drawn = false;
}

void HeadlessRunView::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a closed terminal loses the line, nothing more
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace quillmar
