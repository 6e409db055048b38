#include "HeadlessRunView.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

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

int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

}  // namespace

HeadlessRunView::HeadlessRunView(Clock& clock)
    : HeadlessRunView(clock, STDERR_FILENO, ::isatty(STDERR_FILENO) == 1) {}

HeadlessRunView::HeadlessRunView(Clock& clock, int fd, bool terminal, int columns)
    : m_clock(clock), m_fd(fd), m_terminal(terminal), m_columns(columns) {}

HeadlessRunView::~HeadlessRunView() { EraseLine(); }

void HeadlessRunView::SetText(Label label, const std::string& text) {
    m_texts[label] = text;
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

void HeadlessRunView::SetRunCaption(const std::string& caption) { m_runCaption = caption; }

void HeadlessRunView::EnableControls(bool enabled) {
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
    add(text(Label::TotalFiles));
    std::string written = text(Label::Write);
    std::string skipped = text(Label::Skip);
    add("Written: " + (written.empty() ? FormatSize(0) : written));
    add("Skipped: " + (skipped.empty() ? FormatSize(0) : skipped));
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
    // One column short of the width, so the cursor never wraps to a new line.
    Write("\r" + FitLine(ProgressLine(), columns - 1) + "\x1b[K");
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
