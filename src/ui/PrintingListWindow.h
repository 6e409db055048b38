// The list window of a run without a display: a preview's lines go to standard output when the
// list would be shown, each followed by a line feed. There is nothing to manage or to view.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ListWindow.h"

namespace quillmar {

class PrintingListWindow final : public ListWindow {
public:
    // beforePrint runs before the lines go out (a progress line on the terminal steps aside).
    explicit PrintingListWindow(std::FILE* out = stdout, std::function<void()> beforePrint = {})
        : m_out(out), m_beforePrint(std::move(beforePrint)) {}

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
    std::function<void()> m_beforePrint;
    std::vector<std::string> m_lines;
};

/// Makes PrintingListWindows writing to out.
ListWindowFactory PrintingListWindows(std::FILE* out = stdout, std::function<void()> beforePrint = {});

}  // namespace quillmar
