#include "DisplayServer.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// The path of the socket of the display that DISPLAY names, where it is a
// local one; else empty.
std::string LocalXSocket()
{
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, nullptr) == 0)
        return {};
    const bool local = *host == '\0' || std::strcmp(host, "unix") == 0;
    std::free(host);
    return local ? "/tmp/.X11-unix/X" + std::to_string(display) : std::string();
}

// Whether a socket that takes connections is bound to the name: a path, or
// an abstract name, '@' and the path, which libxcb tries first. The kernel's
// table tells without a connection, which a server would count as a client.
bool Listening(const std::string& name)
{
    constexpr unsigned long TakesConnections = 0x10000;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, references, protocol, flags, type, state, inode, bound;
        if (fields >> number >> references >> protocol >> flags >> type >> state >> inode >> bound
            && (std::strtoul(flags.c_str(), nullptr, 16) & TakesConnections) != 0 && bound == name)
            return true;
    }
    return false;
}

// Whether the local X server that DISPLAY names may be there: its socket's
// file is, or its abstract socket takes connections. That one alone is left
// where another program looking for a free display has removed the file, as
// KWin does for its Xwayland on a display that has no lock file.
bool LocalXServerMayBeThere()
{
    const std::string socket = LocalXSocket();
    return !socket.empty() && (::access(socket.c_str(), F_OK) == 0 || Listening('@' + socket));
}

// The standard error kept in a file of its own for its lifetime: libxcb
// writes a server's refusal of a connection there itself, and the program
// tells it only where it gives up.
class CapturedStandardError {
public:
    CapturedStandardError() : saved(::dup(STDERR_FILENO)), captured(::memfd_create("saltino-stderr", MFD_CLOEXEC))
    {
        ::dup2(captured, STDERR_FILENO);
    }
    ~CapturedStandardError()
    {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        ::close(captured);
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // What was written since the last call, on one line, with no blank at
    // its end.
    std::string Take()
    {
        std::string text;
        char buffer[256];
        ssize_t count = 0;
        while ((count = ::pread(captured, buffer, sizeof buffer, taken)) > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
            taken += count;
        }
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0)
            text.pop_back();
        for (char& character : text)
            if (std::iscntrl(static_cast<unsigned char>(character)) != 0)
                character = ' ';
        return text;
    }

private:
    int saved;
    int captured;
    off_t taken = 0;
};

// An attempt to connect, as the thread that makes it and the caller share it.
struct Attempt {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
    int error = 0;
};

// What an attempt got: the connection, or libxcb's error, or no answer.
struct Answer {
    xcb_connection_t* connection = nullptr;
    int error = 0;
    bool given = true;
};

constexpr std::chrono::seconds AnswerLimit{3};

// A server that resets just as a connection comes may take it and never
// answer, and libxcb would wait for that answer for ever. An attempt with no
// answer within a few seconds counts as failed: its thread is left waiting,
// and closes the connection should the answer come after all.
Answer TryToConnect()
{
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
        const int error = xcb_connection_has_error(connection);
        if (error != 0) {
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
        attempt->error = error;
        attempt->done = true;
        attempt->answered.notify_one();
    }).detach();
    std::unique_lock lock(attempt->mutex);
    if (!attempt->answered.wait_for(lock, AnswerLimit, [&attempt] { return attempt->done; })) {
        attempt->abandoned = true;
        return {.given = false};
    }
    return {.connection = attempt->connection, .error = attempt->error};
}

// What a failed attempt met, in a few words. libxcb gives one error for a
// socket it could not connect to and for a connection that ended before the
// server's answer; where the server gave a reason, it refused, and the
// socket tells the rest as it is just after the attempt.
std::string WhatFailedAttemptMet(const Answer& answer, const std::string& reason)
{
    if (!answer.given)
        return "no answer within " + std::to_string(AnswerLimit.count()) + " s";
    switch (answer.error) {
    case XCB_CONN_ERROR: {
        if (!reason.empty())
            return "refused: " + reason;
        const std::string socket = LocalXSocket();
        if (socket.empty())
            return "could not connect, or hung up (XCB_CONN_ERROR)";
        if (Listening('@' + socket))
            return "hung up";
        if (::access(socket.c_str(), F_OK) != 0)
            return "no socket " + socket;
        return Listening(socket) ? "hung up" : "nothing listens on " + socket;
    }
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory (XCB_CONN_CLOSED_MEM_INSUFFICIENT)";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "DISPLAY not understood (XCB_CONN_CLOSED_PARSE_ERR)";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "no such screen (XCB_CONN_CLOSED_INVALID_SCREEN)";
    default:
        return "libxcb's error " + std::to_string(answer.error);
    }
}

long long Milliseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The open connection to the X server that DISPLAY names, or null where it
// names none or that one cannot be reached; what each failed attempt met goes
// into account, a line each.
// An X server resets itself when its last client leaves, and hangs up on the
// connections that it takes meanwhile; once it is back, it answers. A program
// started just as another client left would find no server, so where the
// server may be there, a failed connection is tried again a few times,
// a little later each time, as is one that had no answer: for most of a
// second in all, since a server that shares a busy machine may take some
// hundred milliseconds for its reset.
xcb_connection_t* ConnectToXServer(std::string& account)
{
    const char* const display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return nullptr;
    constexpr int PausesInMilliseconds[] = {0, 10, 40, 160, 640, 0};
    CapturedStandardError libxcbSays;
    const Clock::time_point first = Clock::now();
    int number = 0;
    for (const int pause : PausesInMilliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        const Clock::time_point start = Clock::now();
        const Answer answer = TryToConnect();
        if (answer.connection != nullptr)
            return answer.connection;
        const Clock::time_point end = Clock::now();
        account += "saltino: X server \"" + std::string(display) + "\", attempt " + std::to_string(++number) + " at "
                   + std::to_string(Milliseconds(start - first))
                   + " ms: " + WhatFailedAttemptMet(answer, libxcbSays.Take()) + ", after "
                   + std::to_string(Milliseconds(end - start)) + " ms\n";
        if (!LocalXServerMayBeThere())
            break;
    }
    return nullptr;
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
            xConnection_ = ConnectToXServer(attempts_);
            reachable_ = xConnection_ != nullptr;
        } else {
            reachable_ = !name.startsWith("wayland") || WaylandCompositorReachable();
        }
        if (reachable_)
            return;
    }
}

// Where no display server was reached, the program has said so, and what each
// attempt met follows that line.
DisplayServer::Probe::~Probe()
{
    if (!reachable_)
        std::fputs(attempts_.c_str(), stderr);
    Release();
}

void DisplayServer::Probe::Release()
{
    if (xConnection_ != nullptr)
        xcb_disconnect(xConnection_);
    xConnection_ = nullptr;
}
