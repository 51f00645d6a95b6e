/*
 * Builds the menu, dialog templates and pictures and hands each to the window or drawing layer
 * under its name.
 */
#include "resources/quarn_resources.h"

#include "platform/gdi/gdi.h"

#include <cstdio>

void registerQuarnResources() {
    platform::user::RegisterMenuTemplate(quarnMenu());
    platform::user::RegisterDialogTemplate(portsDialog());
    for (const auto& dialog : {delayDialog(), timerDialog(), aboutDialog(), splashDialog(),
                               synthDialog(), exportDialog()})
        platform::user::RegisterDialogTemplate(dialog);
    for (int i = 0; i < kAnimationFrames; ++i) {
        const Picture frame = animationFrame(i);
        char name[16];
        // Gives "t0" to "t3"; 16 bytes would hold any int.
        std::snprintf(name, sizeof name, "t%d", i);
        platform::gdi::RegisterBitmapResource(name, frame.width, frame.height, frame.pixels.data());
    }
    // The bitmap and the icon share the name "Quarn" but are registered as different kinds of
    // resource.
    const Picture picture = quarnPicture();
    platform::gdi::RegisterBitmapResource("Quarn", picture.width, picture.height,
                                          picture.pixels.data());
    const Picture icon = quarnIcon();
    platform::gdi::RegisterIconResource("Quarn", icon.width, icon.height, icon.pixels.data());
}
