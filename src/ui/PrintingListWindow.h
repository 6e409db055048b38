// The list window of a run without a display: a preview's lines go to standard output when the
// list would be shown, each followed by a line feed. There is nothing to manage or to view.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ListWindow.h"

namespace quillmar {

class PrintingListWindow final : public ListWindow {
public:
    explicit PrintingListWindow(std::FILE* out = stdout) : m_out(out) {}

    void SetPreviewMode(bool) override {}
    void AddLine(const std::string& text, bool checked) override;
    void SetTitle(const std::string&) override {}
    void FillList() override {}
    void ShowLogLines(const QStringList&) override {}
    // Prints the lines gathered so far; a window shown twice prints what came since.
    void ExecModal() override;
    void CloseWindow() override {}

private:
    std::FILE* m_out;
    std::vector<std::string> m_lines;
};

/// Makes PrintingListWindows writing to out.
ListWindowFactory PrintingListWindows(std::FILE* out = stdout);

}  // namespace quillmar
