#include "PrintingListWindow.h"

namespace quillmar {

void PrintingListWindow::AddLine(const std::string& text, bool) { m_lines.push_back(text); }

void PrintingListWindow::ExecModal() {
    for (const std::string& line : m_lines) {
        std::fwrite(line.data(), 1, line.size(), m_out);
        std::fputc('\n', m_out);
    }
    m_lines.clear();
    std::fflush(m_out);
}

ListWindowFactory PrintingListWindows(std::FILE* out) {
    return [out](ListWindowHost&) -> std::unique_ptr<ListWindow> { return std::make_unique<PrintingListWindow>(out); };
}

}  // namespace quillmar
