/*
 * Tries each platform in turn until one can be reached, by connecting to the X server or to the
 * Wayland compositor's socket. An X connection that succeeds is kept until Release or the
 * destructor closes it, while the Wayland one is closed as soon as it has answered.
 */
#include "DisplayServer.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <xcb/xcb.h>

namespace {

// The open connection to the X server, or null where it cannot be reached.
xcb_connection_t* ConnectToXServer()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0)
        return connection;
    // xcb_connect returns an object even on failure, and that too has to be released.
    xcb_disconnect(connection);
    return nullptr;
}

// Where libwayland-client looks: a socket handed over in WAYLAND_SOCKET, or
// WAYLAND_DISPLAY (wayland-0 by default) as a path or under XDG_RUNTIME_DIR.
bool WaylandCompositorReachable()
{
    // The variable's presence alone counts; no connection is tried.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true;
    QByteArray path = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QByteArray("wayland-0")
                                                                       : qgetenv("WAYLAND_DISPLAY");
    if (!path.startsWith('/')) {
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return false;
        path = qgetenv("XDG_RUNTIME_DIR") + '/' + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves at least one byte of the zeroed address after the path as its terminator; a longer
    // path counts as unreachable.
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool reachable = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return reachable;
}

}

DisplayServer::Probe::Probe()
{
    const QList<QByteArray> platforms = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                            ? QList<QByteArray>{"wayland", "xcb"}
                                            : qgetenv("QT_QPA_PLATFORM").split(';');
    for (const QByteArray& platform : platforms) {
        // A platform may carry options after a colon: "xcb:nograb".
        const qsizetype colon = platform.indexOf(':');
        const QByteArray name = (colon < 0 ? platform : platform.first(colon)).trimmed();
        if (name == "xcb") {
            xConnection_ = ConnectToXServer();
            reachable_ = xConnection_ != nullptr;
        } else {
            // The prefix also takes in names such as "wayland-egl".
            reachable_ = !name.startsWith("wayland") || WaylandCompositorReachable();
        }
        // With "wayland;xcb", a compositor that answers means no X connection is opened.
        if (reachable_)
            return;
    }
}

DisplayServer::Probe::~Probe()
{
    Release();
}

void DisplayServer::Probe::Release()
{
    if (xConnection_ != nullptr)
        xcb_disconnect(xConnection_);
    // Makes a second call harmless, such as the destructor's after an explicit Release.
    xConnection_ = nullptr;
}
