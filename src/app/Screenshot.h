// The picture mode used to make the README's screenshots (tools/screenshot).
#pragma once

namespace quillmar {

class formSync;

/// With QUILLMAR_SCREENSHOT=file.png set: once the main window is up, saves a PNG of a window
/// and closes the program. QUILLMAR_SCREENSHOT_WINDOW picks the window: "main" (the default),
/// "pairs" (the pair manager, opened with the Folder Pairs button) or "preview" (the preview
/// list of the pair shown, opened with the Preview button). A list window is saved once it is
/// the active modal window, then closed without running anything. Does nothing without
/// QUILLMAR_SCREENSHOT; an unknown window name or a picture that cannot be saved is reported
/// on standard error.
void ScheduleScreenshot(formSync& window);

}  // namespace quillmar
