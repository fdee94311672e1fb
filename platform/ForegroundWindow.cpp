/*
 * Asks the X server, over XCB, which window the desktop marks as active. It connects to the
 * default display and finds the root of the screen that connection chose. It then reads the root's
 * _NET_ACTIVE_WINDOW property and returns the first window id in it. Every failure along the way
 * leaves 0.
 */
#include "ForegroundWindow.h"

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace platform {

uint64_t ForegroundWindowId()
{
    const char* display = std::getenv("DISPLAY");
    // Without a DISPLAY there is no server to ask, so no connection is tried.
    if (!display || !*display)
        return 0;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    uint64_t id = 0;
    if (connection && !xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Steps to the screen number xcb_connect chose, for example 1 for ":0.1". It stops early
        // if fewer screens exist.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
        if (screens.rem > 0 && atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(connection,
                xcb_get_property(connection, 0, screens.data->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            // Only a 32-bit value of type WINDOW holding at least 4 bytes is read.
            if (property && property->type == XCB_ATOM_WINDOW && property->format == 32 &&
                xcb_get_property_value_length(property) >= 4) {
                xcb_window_t window = 0;
                std::memcpy(&window, xcb_get_property_value(property), sizeof window);
                id = window;
            }
            // Replies are allocated by XCB for the caller to free, and freeing null does nothing.
            std::free(property);
        }
        std::free(atom);
    }
    if (connection)
        xcb_disconnect(connection);
    return id;
}

} // namespace platform
