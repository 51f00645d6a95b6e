/*
 * Completes the activation handed over by a second start of the program. An activation token goes
 * into the environment for Qt to use, and a startup id becomes a "remove" message broadcast on the
 * X11 root window. The two are independent: the token needs a window, while the message needs a
 * usable id and an X11 connection.
 */
#include "desktop/activation.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace desktop {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // Waits for the server's reply, which the caller must free. The 0 asks for the atom to be
    // created if the name is new; a failed request gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

// The startup-notification protocol: the message, NUL included, in pieces
// of 20 bytes, the first of type _NET_STARTUP_INFO_BEGIN, the rest
// _NET_STARTUP_INFO, to the root window.
void sendStartupMessage(xcb_connection_t* connection, const std::string& message) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return;
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;
    // A window of our own to send from, as the protocol asks.
    const xcb_window_t from = xcb_generate_id(connection);
    // The window is input-only and never mapped, so nothing appears on the screen.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, from, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::size_t length = message.size() + 1;
    // A 25-character message is 26 bytes with its NUL and goes out as 20 and 6; the zeroed event
    // pads the last piece.
    for (std::size_t at = 0; at < length; at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = from;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, message.c_str() + at, std::min<std::size_t>(20, length - at));
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(connection, from);
    // xcb buffers requests, so without the flush the pieces could stay unsent.
    xcb_flush(connection);
}

} // namespace

std::string startupRemoveMessage(const std::string& startupId) {
    if (startupId.empty()) return "";
    // A quote or backslash would break the quoted ID, so such ids give no message. The unsigned
    // type lets UTF-8 bytes from 0x80 up pass instead of comparing as negative.
    for (unsigned char c : startupId)
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return "";
    return "remove: ID=\"" + startupId + "\"";
}

void activateFromSecondStart(HWND window, const std::string& activationToken,
                             const std::string& startupId) {
    // Qt's Wayland platform takes a token from the environment for the
    // activation it asks for.
    if (window && !activationToken.empty())
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
    const std::string message = startupRemoveMessage(startupId);
    if (message.empty()) return;
    // The interface is null when Qt runs on another platform, such as Wayland, and no message is
    // sent then.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) sendStartupMessage(x11->connection(), message);
}

} // namespace desktop
