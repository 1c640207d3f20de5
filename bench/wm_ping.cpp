// The desktop's question "are you still there?" to a window, as window managers ask it: an
// _NET_WM_PING every INTERVAL ms for SECONDS, each answered by the window's program when it looks
// at its events. Prints the longest wait for an answer (a ping still unanswered at the end counts
// up to then) and how many were asked and answered.
//
//   bench_wm_ping WINDOW_ID [SECONDS [INTERVAL_MS]]        on the window's X display
//
// The window is the program's own (client) window: `xdotool search --name "Tembrik Quorbel"`.
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID [SECONDS [INTERVAL_MS]]\n", argv[0]);
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    const int interval = argc > 3 ? std::max(1, std::atoi(argv[3])) : 50;

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t protocols = atom(x, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(x, "_NET_WM_PING");
    // The answers go to the root window, to those who watch its structure.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    std::map<uint32_t, Clock::time_point> open; // asked, not yet answered
    uint32_t next = 1;
    int asked = 0, answered = 0;
    double longest = 0;
    auto nextPing = start;
    while (Clock::now() < end) {
        const auto now = Clock::now();
        if (now >= nextPing) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = next; // the time stamp, which the answer carries back
            event.data.data32[2] = window;
            xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
            xcb_flush(x);
            open[next++] = now;
            ++asked;
            nextPing += std::chrono::milliseconds(interval);
        }
        pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
        const int wait = std::max(0, static_cast<int>(msBetween(Clock::now(), nextPing)));
        poll(&fd, 1, std::min(wait, 5));
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type == protocols && m->data.data32[0] == ping) {
                    const auto it = open.find(m->data.data32[1]);
                    if (it != open.end()) {
                        longest = std::max(longest, msBetween(it->second, Clock::now()));
                        open.erase(it);
                        ++answered;
                    }
                }
            }
            std::free(e);
        }
        if (xcb_connection_has_error(x))
            break;
    }
    const auto stop = Clock::now();
    for (const auto& [stamp, asked_at] : open)
        longest = std::max(longest, msBetween(asked_at, stop));
    std::printf("pings %d, answered %d, longest wait %.1f ms\n", asked, answered, longest);
    xcb_disconnect(x);
    return 0;
}
