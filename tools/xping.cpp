// How promptly a window answers, as a window manager asks it: the _NET_WM_PING message of the
// window-manager protocols, sent every 10 ms, which Qt answers from its UI thread, between two
// events, by sending the message back to the root window. For the end-to-end tests.
//   xping WINDOW SECONDS
// Prints "LONGEST SENT ANSWERED": the longest any ping waited for its answer in milliseconds
// (one still unanswered at the end counts until then), how many were sent and how many
// answered. Fails when the display or the window's protocol atoms cannot be had.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

double msBetween(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xping WINDOW SECONDS\n");
        return 2;
    }
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const double seconds = std::atof(argv[2]);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "xping: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), ping = atom(c, "_NET_WM_PING");
    if (protocols == XCB_ATOM_NONE || ping == XCB_ATOM_NONE) {
        std::fprintf(stderr, "xping: no atoms for the window-manager protocols\n");
        return 1;
    }
    // The answers come to the root window, for those who listen to its structure there (Qt sends
    // them so; a window manager would listen for the redirection).
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::map<uint32_t, Clock::time_point> waiting; // by the ping's number, when it was sent
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    double longest = 0;
    uint32_t sent = 0, answered = 0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (msBetween(start, now) >= seconds * 1000)
            break;
        if (now >= next) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = ++sent; // the time field: here the ping's number
            event.data.data32[2] = window;
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            xcb_flush(c);
            waiting[sent] = now;
            next += std::chrono::milliseconds(10);
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, 2);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                const auto found = m->type == protocols && m->data.data32[0] == ping ? waiting.find(m->data.data32[1]) : waiting.end();
                if (found != waiting.end()) {
                    const double ms = msBetween(found->second, Clock::now());
                    longest = ms > longest ? ms : longest;
                    ++answered;
                    waiting.erase(found);
                }
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "xping: the display went away\n");
            return 1;
        }
    }
    const Clock::time_point end = Clock::now();
    for (const auto& [number, when] : waiting) {
        const double ms = msBetween(when, end);
        longest = ms > longest ? ms : longest;
    }
    std::printf("%.1f %u %u\n", longest, sent, answered);
    xcb_disconnect(c);
    return 0;
}
