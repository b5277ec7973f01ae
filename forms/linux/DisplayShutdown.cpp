#include "DisplayShutdown.h"

#include <QGuiApplication>
#include <QLatin1StringView>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include <poll.h>

namespace {

// How long the compositor may take to answer: one that has stopped answering
// must not keep the program from ending.
constexpr std::chrono::milliseconds AnswerLimit{5000};

void Answered(void* data, wl_callback*, std::uint32_t)
{
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener AnswerListener = {Answered};

// Waits for the connection's file to have something to read, or for the
// deadline; false where it did not, within the time or at all.
bool WaitForInput(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd input{fd, POLLIN, 0};
        const int ready = poll(&input, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A round trip to the compositor that this thread reads itself, on a queue of
// its own: libwayland hands a read of the connection to its readers only once
// every thread that prepared to read has read, so when the answer comes,
// every read prepared before it has been made.
void RoundTrip(wl_display* display)
{
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_callback* answer = wl_display_sync(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    bool answered = false;
    wl_callback_add_listener(answer, &AnswerListener, &answered);
    const auto deadline = std::chrono::steady_clock::now() + AnswerLimit;
    while (!answered) {
        if (wl_display_prepare_read_queue(display, queue) != 0) {
            if (wl_display_dispatch_queue_pending(display, queue) < 0)
                break;
            continue;
        }
        wl_display_flush(display);
        if (!WaitForInput(wl_display_get_fd(display), deadline)) {
            wl_display_cancel_read(display);
            break;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_queue_pending(display, queue) < 0)
            break;
    }
    wl_callback_destroy(answer);
    wl_event_queue_destroy(queue);
}

}

// Qt's Wayland plugin reads the connection on a thread of its own, for which
// the main thread prepares each read. As the application object ends, that
// thread is told to stop; where it had not yet taken up the read last
// prepared for it, it stops without making it, and libwayland then keeps
// Qt's other reader, the thread of frame callbacks, waiting for it for ever,
// and the application object waits for that thread. After a round trip
// read here, no read is left prepared and not made, and the main thread
// prepares no other before Qt ends the connection.
DisplayShutdown::~DisplayShutdown()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")))
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = native != nullptr
        ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
        : nullptr;
    if (display != nullptr)
        RoundTrip(display);
}
