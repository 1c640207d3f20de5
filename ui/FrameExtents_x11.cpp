/*
 * Asks the window manager for the frame of a window that is not mapped yet and reads the answer
 * back. `atom` resolves property names, `supported` checks that the root window lists the request
 * atom, and `readExtents` turns the answer property into margins. `frameExtentsBeforeShow` ties
 * these together: it sends the request as a client message to the root window, then polls the
 * window's property until it appears or 200 ms pass.
 */
#include "ui/FrameExtents.h"

#include <QGuiApplication>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <xcb/xcb.h>

namespace quorbel {

namespace {

// Frees what xcb returns.
struct Freed {
    // xcb replies are malloc'd, so `Reply` frees each one on every return path.
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Freed>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    // A failed intern gives a null reply and thus `XCB_ATOM_NONE`, which the caller takes as not
    // offered.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool supported(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wanted) {
    const xcb_atom_t list = atom(c, "_NET_SUPPORTED");
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, list, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so dividing by 4 counts the atoms: a 64-byte value holds 16.
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < n; ++i)
        if (atoms[i] == wanted)
            return true;
    return false;
}

std::optional<QMargins> readExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // Anything but four 32-bit values (16 bytes) counts as no answer yet; an unset property has
    // length 0.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    // `QMargins` takes left, top, right, bottom, so `v[1]` and `v[2]` trade places.
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // left, right, top, bottom
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

} // namespace

std::optional<QMargins> frameExtentsBeforeShow(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    // `winId()` creates the native window if it does not exist, so the request can name it before
    // the first show.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return std::nullopt;
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        !supported(c, screen->root, request))
        return std::nullopt;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // The message is sent to the root window with the substructure masks, so the window manager
    // receives it there.
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    // The manager answers by setting the property; each look is one round trip. A manager that
    // announces the request but never answers costs the start at most this long.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // The first read comes straight after the flush; each miss sleeps 1 ms before the next round
    // trip.
    do {
        if (auto margins = readExtents(c, id, extents))
            return margins;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < giveUp);
    return std::nullopt;
}

} // namespace quorbel
