/*
 * Reads a window's frame from the property that an X11 window manager sets on it. Wherever that
 * gives no usable answer (another platform, no atom, a missing or ill-formed property), Qt's own
 * margins stand in. Both come out in Qt's logical pixels.
 */
#include "FrameExtents.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace {

// Frees what libxcb allocated for a reply.
struct ReplyFree {
    void operator()(void* reply) const { std::free(reply); }
};

xcb_atom_t FrameExtentsAtom(xcb_connection_t* connection)
{
    // Asked of the server at the first call only; the answer is kept for the process, a failed one
    // included.
    static const xcb_atom_t atom = [connection] {
        constexpr char name[] = "_NET_FRAME_EXTENTS";
        // The length leaves out the terminating null, which is not part of an atom's name.
        const std::unique_ptr<xcb_intern_atom_reply_t, ReplyFree> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr));
        return reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    return atom;
}

QMargins QtFrameMargins(const QWidget& window)
{
    // Null until the widget has a native window; the margins are then all zero.
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

}

QMargins FrameExtents(QWidget& window)
{
    // The offscreen platform answers for X11 too, with no connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return QtFrameMargins(window);
    const xcb_atom_t atom = FrameExtentsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return QtFrameMargins(window);
    const auto id = static_cast<xcb_window_t>(window.winId());
    const std::unique_ptr<xcb_get_property_reply_t, ReplyFree> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // Left, right, top and bottom; a window not framed yet has none.
    if (reply == nullptr || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4 * 4)
        return QtFrameMargins(window);
    // In the screen's pixels, which Qt may scale.
    const auto* extents = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const qreal ratio = window.devicePixelRatioF();
    const auto logical = [ratio](std::uint32_t pixels) { return qRound(pixels / ratio); };
    // QMargins takes left, top, right, bottom, so the middle two change places: 4, 6, 30, 8 at a
    // ratio of 2 gives 2, 15, 3, 4.
    return {logical(extents[0]), logical(extents[2]), logical(extents[1]), logical(extents[3])};
}
