#include "DisplayServer.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <xcb/xcb.h>

namespace {

// Whether the display that DISPLAY names is a local one whose socket is there.
bool LocalXSocketExists()
{
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, nullptr) == 0)
        return false;
    const bool local = *host == '\0' || std::strcmp(host, "unix") == 0;
    std::free(host);
    return local && ::access(("/tmp/.X11-unix/X" + std::to_string(display)).c_str(), F_OK) == 0;
}

// The standard error sent nowhere for its lifetime: libxcb writes a server's
// refusal of a connection there itself.
class QuietStandardError {
public:
    QuietStandardError() : saved(::dup(STDERR_FILENO))
    {
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(nowhere, STDERR_FILENO);
        ::close(nowhere);
    }
    ~QuietStandardError()
    {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved;
};

// An attempt to connect, as the thread that makes it and the caller share it.
struct Attempt {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
};

// A server that resets just as a connection comes may take it and never
// answer, and libxcb would wait for that answer for ever. An attempt with no
// answer within a few seconds counts as failed: its thread is left waiting,
// and closes the connection should the answer come after all.
xcb_connection_t* TryToConnect()
{
    constexpr std::chrono::seconds AnswerLimit{3};
    const auto attempt = std::make_shared<Attempt>();
    std::thread([attempt] {
        // A server in its reset may hang up before libxcb has written its
        // greeting, and the write would raise SIGPIPE, which ends the
        // program. Blocked in this thread, it leaves the write failing with
        // EPIPE, an attempt that failed, and goes with the thread.
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            xcb_disconnect(connection);
            connection = nullptr;
        }
        const std::lock_guard lock(attempt->mutex);
        if (attempt->abandoned) {
            if (connection != nullptr)
                xcb_disconnect(connection);
            return;
        }
        attempt->connection = connection;
        attempt->done = true;
        attempt->answered.notify_one();
    }).detach();
    std::unique_lock lock(attempt->mutex);
    if (!attempt->answered.wait_for(lock, AnswerLimit, [&attempt] { return attempt->done; })) {
        attempt->abandoned = true;
        return nullptr;
    }
    return attempt->connection;
}

// The open connection to the X server, or null where it cannot be reached.
// An X server resets itself when its last client leaves, and hangs up on the
// connections that it takes meanwhile; once it is back, it answers. A program
// started just as another client left would find no server, so where the
// server's socket is there, a failed connection is tried again a few times,
// a little later each time, as is one that had no answer: for most of a
// second in all, since a server that shares a busy machine may take some
// hundred milliseconds for its reset. Only the last attempt tells of a
// refusal.
xcb_connection_t* ConnectToXServer()
{
    constexpr int PausesInMilliseconds[] = {10, 40, 160, 640};
    xcb_connection_t* connection = nullptr;
    {
        const QuietStandardError quiet;
        connection = TryToConnect();
        for (const int pause : PausesInMilliseconds) {
            if (connection != nullptr || !LocalXSocketExists())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            connection = TryToConnect();
        }
    }
    return connection != nullptr ? connection : TryToConnect();
}

// Where libwayland-client looks: a socket handed over in WAYLAND_SOCKET, or
// WAYLAND_DISPLAY (wayland-0 by default) as a path or under XDG_RUNTIME_DIR.
bool WaylandCompositorReachable()
{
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
            reachable_ = !name.startsWith("wayland") || WaylandCompositorReachable();
        }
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
    xConnection_ = nullptr;
}
