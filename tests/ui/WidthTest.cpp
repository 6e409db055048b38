// The main window grows in width and remembers it; the list window keeps its buttons clear.
#include "UiFixture.h"
#include "formPreview.h"
#include "formPreviewFactory.h"

namespace quillmar::test {
namespace {

class WidthTest : public WindowTest {};

TEST_F(WidthTest, AWiderWindowWidensTheBoxesAndBarsAndRemembersItsWidth) {
    OpenShown();
    const int designed = window->width();
    EXPECT_EQ(window->minimumWidth(), designed);
    EXPECT_EQ(window->maximumHeight(), window->height());
    auto place = [this](const char* name) { return Find<QWidget>(name)->geometry(); };
    const char* const names[] = {"cmbFile0", "cmbFile1", "cmbFile2", "cmbFile3", "btnBrowse0", "btnRun",
                                 "shpTotalBox", "lblActionDescription", "lblFile0", "cmbAction", "lblProgress"};
    std::map<std::string, QRect> before;
    for (const char* name : names) before[name] = place(name);
    const int bar = window->BarBoxWidth(Bar::Total);

    window->resize(designed + 200, window->height());
    for (const char* grows : {"cmbFile0", "cmbFile1", "cmbFile2", "cmbFile3", "shpTotalBox", "lblActionDescription"}) {
        EXPECT_EQ(place(grows).width(), before[grows].width() + 200) << grows;
        EXPECT_EQ(place(grows).x(), before[grows].x()) << grows;
    }
    for (const char* moves : {"btnBrowse0", "btnRun"}) {
        EXPECT_EQ(place(moves).x(), before[moves].x() + 200) << moves;
        EXPECT_EQ(place(moves).width(), before[moves].width()) << moves;
    }
    for (const char* stays : {"lblFile0", "cmbAction"}) EXPECT_EQ(place(stays), before[stays]) << stays;
    EXPECT_EQ(place("lblProgress").center().x(), before["lblProgress"].center().x() + 100);
    EXPECT_EQ(window->BarBoxWidth(Bar::Total), bar + 200);

    // Back to the design, everything stands where it was.
    window->resize(designed, window->height());
    for (const char* name : names) EXPECT_EQ(place(name), before[name]) << name;

    window->resize(designed + 120, window->height());
    window->FormUnload();
    window.reset();
    Open();
    EXPECT_EQ(window->width(), designed + 120);
    EXPECT_EQ(Find<QWidget>("btnRun")->x(), before["btnRun"].x() + 120);
}

TEST_F(WidthTest, TheListWindowAtItsLeastSizeKeepsItsLabelsClearOfTheButtons) {
    Open();
    std::unique_ptr<ListWindow> handle = MakeFormPreviewFactory()(*window);
    formPreview* form = FormPreviewOf(handle.get());
    ASSERT_NE(form, nullptr);
    form->show();
    form->resize(1, 1);
    EXPECT_EQ(form->size(), form->minimumSize());
    const QRect run = form->findChild<QWidget*>(QStringLiteral("btnRun"))->geometry();
    for (const char* label : {"lblAction", "lblCredits"})
        EXPECT_LE(form->findChild<QWidget*>(QString::fromLatin1(label))->geometry().right(), run.left()) << label;
    EXPECT_GT(form->findChild<QWidget*>(QStringLiteral("lstFiles"))->height(), 50);
    form->CloseWindow();
}

}  // namespace
}  // namespace quillmar::test
