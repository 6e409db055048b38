#include "PrintingListWindow.h"

namespace quillmar {

void PrintingListWindow::AddLine(const std::string& text, bool) { m_lines.push_back(text); }

void PrintingListWindow::ExecModal() {
    if (m_beforePrint && !m_lines.empty()) m_beforePrint();
    for (const std::string& line : m_lines) {
        std::fwrite(line.data(), 1, line.size(), m_out);
        std::fputc('\n', m_out);
    }
    m_lines.clear();
    std::fflush(m_out);
}

ListWindowFactory PrintingListWindows(std::FILE* out, std::function<void()> beforePrint) {
    return [out, beforePrint](ListWindowHost&) -> std::unique_ptr<ListWindow> {
        return std::make_unique<PrintingListWindow>(out, beforePrint);
    };
}

}  // namespace quillmar
