// The main window's texts under a light and a dark palette: every one readable.
#include "Contrast.h"
#include "UiFixture.h"

namespace quillmar::test {
namespace {

class PaletteTest : public WindowTest {};

TEST_F(PaletteTest, EveryTextOfTheMainWindowIsReadableUnderALightAndADarkPalette) {
    for (const auto& [name, palette] : {std::pair{"light", LightPalette()}, std::pair{"dark", DarkPalette()}}) {
        PaletteScope scope(palette);
        OpenShown(MruSection({{"/data/docs/", "/backup/docs/", "*.tmp", "Publish docs"}}));
        window->SelectPair(0);
        // What a run leaves on the window: counters, bars' captions, the summary link.
        window->SetText(Label::TotalFiles, "3 of 10 Files");
        window->SetText(Label::Progress, "50%");
        window->SetText(Label::Elapsed, "2 Secs");
        window->SetText(Label::Copying, "3 Files Copied");
        window->SetVisible(Label::Copying, true);
        window->SetCopyingLink(true);
        ASSERT_EQ(PairsLabel(), "Pair: 1 of 1");
        ExpectReadable(*window, name);
        window.reset();
    }
}

}  // namespace
}  // namespace quillmar::test
