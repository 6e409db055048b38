#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Fakes.h"
#include "HeadlessRunView.h"
#include "StderrDialogs.h"

namespace quillmar {
namespace {

// The write end stands in for standard error; Take() returns what was written so far.
class Pipe {
public:
    Pipe() {
        EXPECT_EQ(::pipe(m_fds), 0);
        ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    int fd() const { return m_fds[1]; }
    std::string Take() {
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }

private:
    int m_fds[2];
};

TEST(HeadlessRunView, DrawsOneSelfRewritingLineOnATerminalAtMostEvery100Ms) {
    test::FakeClock clock;
    Pipe err;
    HeadlessRunView view(clock, err.fd(), true, 60);

    view.SetText(Label::TotalFiles, "1 of 3 Files");  // no run yet: nothing drawn
    EXPECT_EQ(err.Take(), "");

    view.EnableControls(false);
    view.SetText(Label::TotalFiles, "1 of 3 Files");
    EXPECT_EQ(err.Take(), "\r1 of 3 Files  Written: 0 bytes  Skipped: 0 bytes\x1b[K");

    clock.tick += 99;
    view.SetText(Label::Write, "1.5KB");
    EXPECT_EQ(err.Take(), "");
    EXPECT_EQ(view.Text(Label::Write), "1.5KB");

    view.SetVisible(Label::Copying, true);
    clock.tick += 1;
    view.SetText(Label::Copying, "Copying: a\nb.txt");
    // The newline of the name shows as "?", and the line fits in one short of 60 columns by
    // losing the middle of the name.
    EXPECT_EQ(err.Take(), "\r1 of 3 Files  Written: 1.5KB  Skipped: 0 bytes  Copy....txt\x1b[K");
    // With room, the share of the files done and the time remaining show too.
    view.SetVisible(Label::Copying, false);
    view.SetText(Label::TimeRemaining, "1:05");
    view.SetBarWidth(Bar::Total, view.BarBoxWidth(Bar::Total) / 4);
    clock.tick += 100;
    view.Repaint(Label::Copying);
    EXPECT_EQ(err.Take(), "\r25%  1 of 3 Files  Written: 1.5KB  Skipped: 0 bytes  1:05\x1b[K");
    view.SetText(Label::TimeRemaining, "");
    view.SetBarWidth(Bar::Total, 0);
    view.SetVisible(Label::Copying, true);

    // "Retrieving file list..." is drawn at once.
    view.Repaint(Label::Copying);
    EXPECT_NE(err.Take(), "");

    view.EnableControls(true);
    EXPECT_EQ(err.Take(), "\r\x1b[K");
    EXPECT_EQ(view.ProgressLine(), "1 of 3 Files  Written: 1.5KB  Skipped: 0 bytes  Copying: a\nb.txt");
}

// The summary stays as one plain line, also where no progress line is drawn (TERM=dumb).
TEST(HeadlessRunView, LeavesTheRunsSummaryAsOnePlainLine) {
    for (bool terminal : {true, false}) {
        test::FakeClock clock;
        Pipe err;
        HeadlessRunView view(clock, err.fd(), terminal, 60, true);
        view.EnableControls(false);
        view.SetText(Label::TotalFiles, "1 of 1 File");
        (void)err.Take();
        view.EnableControls(true);
        view.SetText(Label::Copying, "1 File Copied");
        view.SetText(Label::Copying, "later text");
        EXPECT_EQ(err.Take(), terminal ? "\r\x1b[K1 File Copied\n" : "1 File Copied\n");
    }
}

// On a terminal the line shows the share of the pair's bytes, the rate and the time left, as
// file-copying tools do; what stays at the end is the run's closing line.
TEST(HeadlessRunView, ShowsTheShareOfBytesTheRateAndTheTimeLeft) {
    test::FakeClock clock;
    Pipe err;
    HeadlessRunView view(clock, err.fd(), true, 200, true);
    EXPECT_TRUE(view.WantsByteTotals());
    view.EnableControls(false);
    view.SetText(Label::TotalFiles, "2 of 4 Files");
    view.SetByteTotals(0, 4000000);
    EXPECT_EQ(view.ProgressLine(), "0%  2 of 4 Files  Written: 0 bytes  Skipped: 0 bytes") << "no rate in the first second";
    clock.tick += 2000;
    view.SetByteTotals(1000000, 4000000);
    EXPECT_EQ(view.ProgressLine(), "25%  2 of 4 Files  488.3KB/s  Written: 0 bytes  Skipped: 0 bytes  6 Secs Remaining");
    (void)err.Take();
    view.EnableControls(true);
    view.RunSummary("Done.  976.6KB written in 2 Files, 0 Files deleted. 11/14/23 22:13:20");
    view.SetText(Label::Copying, "2 Files Copied");
    EXPECT_EQ(err.Take(), "\r\x1b[KDone.  976.6KB written in 2 Files, 0 Files deleted. 11/14/23 22:13:20\n");

    HeadlessRunView pipe(clock, err.fd(), false);
    EXPECT_FALSE(pipe.WantsByteTotals()) << "without a terminal the run adds no sizes up";
}

TEST(HeadlessRunView, KeepsTextsAndBarsAndDrawsNothingWithoutATerminal) {
    test::FakeClock clock;
    Pipe err;
    HeadlessRunView view(clock, err.fd(), false);
    view.EnableControls(false);
    view.SetText(Label::Copying, "Retrieving file list...");
    view.Repaint(Label::Copying);
    view.SetBarWidth(Bar::Total, view.BarBoxWidth(Bar::Total) / 2);
    EXPECT_EQ(view.Text(Label::Copying), "Retrieving file list...");
    EXPECT_EQ(view.BarWidth(Bar::Total), view.BarBoxWidth(Bar::Total) / 2);
    EXPECT_EQ(view.BarWidth(Bar::Progress), 0);
    view.SetRunCaption("Stop");
    EXPECT_EQ(view.RunCaption(), "Stop");
    view.EnableControls(true);
    EXPECT_EQ(err.Take(), "");
}

TEST(StderrDialogs, MessagesAndQuestionsBecomeLinesAndQuestionsAreAnsweredNo) {
    Pipe err;
    StderrDialogs dialogs(err.fd());
    dialogs.Message(MessageIcon::Warning, "Quillmar", "/t/ does not exist.");
    dialogs.Message(MessageIcon::Information, "Help", "one\ntwo");
    EXPECT_FALSE(dialogs.Ask("Quillmar", "Do you want to update the default action for current pair?"));
    EXPECT_EQ(dialogs.BrowseForFolder("Pick", "/home"), "");
    EXPECT_EQ(dialogs.BrowseForFile("All Files (*)", "Pick", "/home"), "");
    EXPECT_EQ(err.Take(),
              "quillmar: /t/ does not exist.\nquillmar: Help: one\ntwo\n"
              "quillmar: Do you want to update the default action for current pair? No\n");
}

TEST(StderrDialogs, ErasesTheProgressLineBeforeAMessage) {
    test::FakeClock clock;
    Pipe err;
    HeadlessRunView view(clock, err.fd(), true, 80);
    StderrDialogs dialogs(err.fd(), &view);
    view.EnableControls(false);
    view.SetText(Label::TotalFiles, "1 File");
    (void)err.Take();
    dialogs.Message(MessageIcon::Warning, "Quillmar", "x");
    EXPECT_EQ(err.Take(), "\r\x1b[Kquillmar: x\n");
}

}  // namespace
}  // namespace quillmar
