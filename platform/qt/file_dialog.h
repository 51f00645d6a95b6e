// The file dialogs and dropped files of the Qt presenter.
#pragma once

#include "platform/user/user.h"

class QMimeData;
class QPoint;

namespace platform::qt::detail {

// Qt's file dialog (its own widgets, not the desktop's, so that it behaves
// the same everywhere and tests can drive it) answers GetOpenFileName and
// GetSaveFileName.
void InstallFileDialogs();

// A drag over the top-level window `hwnd` may drop when the window accepts
// files and the data are local files only.
bool DropAcceptable(HWND hwnd, const QMimeData* data);
// The drop: WM_DROPFILES to the window, `where` in its client pixels.
// False when it was refused.
bool DeliverDrop(HWND hwnd, const QMimeData* data, const QPoint& where);

} // namespace platform::qt::detail
