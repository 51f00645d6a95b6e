/*
 * Holds one set of screen steps for playback, all null until the program sets them. Messages go
 * through that set, and song loading gets its own bundle of steps from here.
 */
#include "transport/transport_screen.h"

#include "platform/user/message_box.h"
#include "transport/ports.h"
#include "transport/tempo_position.h"
#include "transport/transport.h"
#include "window_state/controls.h"

namespace {

TransportScreen screenSteps;

void showFileLength(const char* text) {
    SetWindowText(fileLengthText, text);
}

} // namespace

void setTransportScreen(const TransportScreen& screen) {
    // Copies the whole set, so a step left null in `screen` also clears the earlier one.
    screenSteps = screen;
}

const TransportScreen& transportScreen() {
    return screenSteps;
}

int showTransportMessage(HWND owner, const char* text, const char* title, UINT flags) {
    return screenSteps.showMessage ? screenSteps.showMessage(owner, text, title, flags)
                                   : MessageBox(owner, text, title, flags);
}

LoadHandoff playbackHandoff() {
    return {.portTable = &midiPorts,
            .resetPlayState = &ResetPlayState,
            .showTempo = &ShowTempo,
            .showFileLength = &showFileLength};
}
