#include "formPreviewFactory.h"

#include <QPointer>

#include "formPreview.h"

namespace quillmar {

namespace {

class FormPreviewHandle final : public ListWindow {
public:
    explicit FormPreviewHandle(ListWindowHost& host) : m_form(new formPreview(host)) {}

    ~FormPreviewHandle() override {
        formPreview* form = m_form.data();
        if (!form) return;
        // A window whose command or modal show is still running is deleted once control is
        // back in the event loop; any other at once.
        if (form->IsBusy())
            form->deleteLater();
        else
            delete form;
    }

    void SetPreviewMode(bool preview) override {
        if (m_form) m_form->SetPreviewMode(preview);
    }
    void AddLine(const std::string& text, bool checked) override {
        if (m_form) m_form->AddLine(text, checked);
    }
    void SetTitle(const std::string& title) override {
        if (m_form) m_form->SetTitle(title);
    }
    void FillList() override {
        if (m_form) m_form->FillList();
    }
    void ShowLogLines(const QStringList& lines) override {
        if (m_form) m_form->ShowLogLines(lines);
    }
    void OfferLogFile(const std::string& path) override {
        if (m_form) m_form->OfferLogFile(path);
    }
    void OfferPastRuns(const QStringList& rows, std::function<void(int)> open) override {
        if (m_form) m_form->OfferPastRuns(rows, std::move(open));
    }
    void OfferUndo(std::function<void()> undo) override {
        if (m_form) m_form->OfferUndo(std::move(undo));
    }
    void ExecModal() override {
        // This handle may be dropped while the window is shown; nothing of it is touched after.
        QPointer<formPreview> form = m_form;
        if (form) form->ExecModal();
    }
    void CloseWindow() override {
        if (m_form) m_form->CloseWindow();
    }

    formPreview* form() const { return m_form.data(); }

private:
    QPointer<formPreview> m_form;
};

}  // namespace

ListWindowFactory MakeFormPreviewFactory() {
    return [](ListWindowHost& host) -> std::unique_ptr<ListWindow> {
        return std::make_unique<FormPreviewHandle>(host);
    };
}

formPreview* FormPreviewOf(ListWindow* window) {
    auto* handle = dynamic_cast<FormPreviewHandle*>(window);
    return handle ? handle->form() : nullptr;
}

}  // namespace quillmar
