// Message boxes and questions of a run without a display: each becomes a line on standard
// error, a question is answered No, and the pickers pick nothing.
#pragma once

#include "Dialogs.h"

namespace quillmar {

class HeadlessRunView;

class StderrDialogs final : public Dialogs {
public:
    // Writes to fd; when a progress line is given, it is erased before each message.
    explicit StderrDialogs(int fd = 2, HeadlessRunView* progress = nullptr)
        : m_fd(fd), m_progress(progress) {}

    /// "quillmar: TEXT" and a line feed ("quillmar: TITLE: TEXT" for a title other than
    /// "Quillmar"); a text of several lines is written as it is.
    void Message(MessageIcon icon, const std::string& title, const std::string& text) override;
    /// The same with " No" after the text; the answer is No.
    bool Ask(const std::string& title, const std::string& text) override;
    std::string BrowseForFolder(const std::string& title, const std::string& initial) override;
    std::string BrowseForFile(const std::string& filter, const std::string& title,
                              const std::string& initial) override;

private:
    void Print(const std::string& line);

    int m_fd;
    HeadlessRunView* m_progress;
};

}  // namespace quillmar
