#include "StderrDialogs.h"

#include <unistd.h>

#include <cerrno>

#include "HeadlessRunView.h"

namespace quillmar {

namespace {

// One "quillmar: " before every message; a box's title other than the program's own follows it.
std::string Prefix(const std::string& title) {
    return title == "Quillmar" || title.empty() ? "quillmar: " : "quillmar: " + title + ": ";
}

}  // namespace

void StderrDialogs::Message(MessageIcon, const std::string& title, const std::string& text) {
    Print(Prefix(title) + text + "\n");
}

bool StderrDialogs::Ask(const std::string& title, const std::string& text) {
    Print(Prefix(title) + text + " No\n");
    return false;
}

std::string StderrDialogs::BrowseForFolder(const std::string&, const std::string&) { return {}; }

std::string StderrDialogs::BrowseForFile(const std::string&, const std::string&, const std::string&) {
    return {};
}

void StderrDialogs::Print(const std::string& line) {
    if (m_progress) m_progress->EraseLine();
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace quillmar
