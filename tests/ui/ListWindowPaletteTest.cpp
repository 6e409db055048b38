// The list window's texts under a light and a dark palette, as pair manager and as log viewer.
#include "Contrast.h"
#include "ListWindowTestHost.h"

namespace quillmar::test {
namespace {

TEST(ListWindowPalette, EveryTextIsReadableUnderALightAndADarkPalette) {
    EnsureApplication();
    for (const auto& [name, palette] : {std::pair{"light", LightPalette()}, std::pair{"dark", DarkPalette()}}) {
        PaletteScope scope(palette);
        {
            ListWindowTestHost host;
            host.AddPair("/data/docs/", "/backup/docs/", SyncAction::Publish, "Publish docs");
            host.window.boxes[0] = QStringLiteral("/data/docs/");
            formPreview& form = host.OpenPairManager();
            ASSERT_EQ(form.findChild<QLabel*>(QStringLiteral("lblDescription"))->text(), "Publish docs");
            ExpectReadable(form, name);
            form.CloseWindow();
        }
        {
            ListWindowTestHost host;
            formPreview& form = host.NewPreviewList();
            form.ShowLogLines({QStringLiteral("Quillmar 0.1 - Started"), QStringLiteral("Copied: a.txt")});
            form.show();
            ExpectReadable(form, name);
            form.CloseWindow();
        }
    }
}

}  // namespace
}  // namespace quillmar::test
