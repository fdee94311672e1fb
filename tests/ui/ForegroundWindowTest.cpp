// The desktop's foreground window, asked of a real X server (Xvfb) whose root window names
// it in _NET_ACTIVE_WINDOW, as a window manager does.
#include "platform/ForegroundWindow.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

// Whether a server holds the display number, or left its lock file or socket behind.
bool DisplayTaken(int n)
{
    struct stat st{};
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    return stat(lock.c_str(), &st) == 0 || stat(socket.c_str(), &st) == 0;
}

// A display number nobody holds.
int FreeDisplay()
{
    for (int n = 90; n < 190; ++n) {
        if (!DisplayTaken(n))
            return n;
    }
    return -1;
}

class DisplayVariable final {
public:
    explicit DisplayVariable(const std::string& value)
    {
        if (const char* old = std::getenv("DISPLAY"))
            saved_ = old;
        setenv("DISPLAY", value.c_str(), 1);
    }
    ~DisplayVariable()
    {
        if (saved_)
            setenv("DISPLAY", saved_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> saved_;
};

TEST(ForegroundWindow, IsTheWindowTheRootNamesActive)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "no Xvfb";
    const int number = FreeDisplay();
    ASSERT_GE(number, 0);
    const std::string display = ":" + std::to_string(number);
    velmor::test::ChildProcess xvfb({"/usr/bin/Xvfb", display, "-nolisten", "tcp", "-screen", "0", "320x240x24"});
    // Xvfb removes its lock file and socket only when it ends of itself: it is asked to,
    // also when the test fails, never just killed.
    struct AskedToEnd {
        velmor::test::ChildProcess& server;
        ~AskedToEnd()
        {
            server.signal(SIGTERM);
            server.wait();
        }
    } asked{xvfb};
    DisplayVariable variable(display);

    xcb_connection_t* connection = nullptr;
    ASSERT_TRUE(velmor::test::WaitFor([&] {
        if (connection)
            xcb_disconnect(connection);
        connection = xcb_connect(display.c_str(), nullptr);
        return !xcb_connection_has_error(connection);
    }));
    // No window manager: nothing is active yet.
    EXPECT_EQ(platform::ForegroundWindowId(), 0u);

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const char name[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
    std::free(atom);
    // A round trip: the server has done all of the above.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    EXPECT_EQ(platform::ForegroundWindowId(), window);
    xcb_disconnect(connection);

    // The display is left free for the next run.
    xvfb.signal(SIGTERM);
    ASSERT_TRUE(xvfb.wait());
    EXPECT_FALSE(DisplayTaken(number));
}

} // namespace
